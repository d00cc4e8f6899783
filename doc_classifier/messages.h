// Every text the classifier prints or returns on its own, kept in one place so the wording
// stays byte for byte what hosts and scripts expect. A printed text is one line; the
// reporter (report.h) adds its line end.
#pragma once

namespace doc_classifier::messages {

// Returned by Classification when no word of the document is a known term (GBK):
// 文本内容太短或无效，不能确定类别
inline constexpr const char kTooShort[] =
    "\xCE\xC4\xB1\xBE\xC4\xDA\xC8\xDD\xCC\xAB\xB6\xCC\xBB\xF2\xCE\xDE\xD0\xA7"
    "\xA3\xAC\xB2\xBB\xC4\xDC\xC8\xB7\xB6\xA8\xC0\xE0\xB1\xF0";

// Source.dat (standard output).
inline constexpr const char kOpenFileFail[] = "open file fail.";
// A Source.dat that opens but cannot be read as a whole: printf format with the path and
// the reason.
inline constexpr const char kSourceDamaged[] = "Source.dat damaged: %s (%s); nothing loaded.";

// The hand-off files cannot be written (standard error): the test file's path, the reason.
inline constexpr const char kHandOffUnwritable[] = "cannot write the hand-off file %s: %s";

// Prediction step (standard error); each printf format takes the path.
inline constexpr const char kCantOpenInput[] = "can't open input file %s";
inline constexpr const char kCantOpenOutput[] = "can't open output file %s";
inline constexpr const char kCantOpenModel[] = "can't open model file %s";
// A model file LIBSVM must not read: takes the path and the problem.
inline constexpr const char kDamagedModel[] = "damaged model file %s: %s";
inline constexpr const char kNoProbability[] = "model does not support probabiliy estimates";
// A test line whose pairs cannot be read; takes the path and the line number.
inline constexpr const char kBadTestLine[] = "wrong input format in %s at line %d";

// Label decision (standard error).
inline constexpr const char kCantOpenResult[] = "Can not open filr'ResultFile.txt'.";
inline constexpr const char kClassAbove36[] = "There is an error:'class1 > 36 || class2 > 36'.";

}  // namespace doc_classifier::messages
