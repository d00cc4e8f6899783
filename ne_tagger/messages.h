// Every text ne_tagger prints or raises, in one place. Each is the system's own wording and
// is used byte for byte; GBK texts are written as byte escapes with the characters beside
// them; the "Malformed model file" texts describe content the reader refuses rather than
// read outside its tables.
#pragma once

namespace ne_tagger::messages {

// Template loading ("Template.dic"), written to standard error.
inline constexpr const char* kTemplateOpen = "Can not open Template file!";
inline constexpr const char* kTemplateEmptyItem =
    "Template file has an empty item (a line starting with \"/\" or holding \"//\")";

// The search settings file ("Search.txt"), written to standard error.
inline constexpr const char* kSearchOpen = "Can not read search file %s";
inline constexpr const char* kSearchLine =
    "Search file %s: line %ld is not \"direction left-to-right|right-to-left\", \"end-chars Ns|Ni|Nz FILE\" or "
    "\"input segmented|raw-text\"";
// An end-character file that "Search.txt" names and that cannot be read.
inline constexpr const char* kEndCharsOpen = "Search file %s names an end-character file that can not be read: %s";

// Rule loading. The number message goes to standard output, the load message to standard
// error, each followed by a line end.
inline constexpr const char* kRuleKindInvalid =
    "\xB9\xE6\xD4\xF2\xCE\xC4\xBC\xFE\xB5\xC4\xB1\xE0\xBA\xC5\xD3\xD0\xCE\xF3!";  // 规则文件的编号有误!
inline constexpr const char* kRuleLoadFailed =
    "\xBC\xD3\xD4\xD8\xB9\xE6\xD4\xF2\xCE\xC4\xBC\xFE\xD3\xD0\xCE\xF3!";  // 加载规则文件有误!
// A pattern file longer than the fixed table: said once per file on standard error.
inline constexpr const char* kPatternTableFull =
    "Pattern file holds more than 3570 patterns; the further lines are ignored";

}  // namespace ne_tagger::messages

namespace maxent::messages {

// Model reader exceptions (std::runtime_error), raised before any table is replaced.
inline constexpr const char* kOpenToRead = "Unable to open model file to read";
inline constexpr const char* kUnknownFormat = "Unable to detect model file format";
inline constexpr const char* kRandomField =
    "Trying to load a previously saved RandomField modelin MaxentModelFile::load().";
inline constexpr const char* kTextOpen = "fail to open model file";
inline constexpr const char* kBinaryOpen = "Fail to open model file to read";
inline constexpr const char* kNoModel = "No model loaded";

// Malformed content: the prefix, then what is wrong.
inline constexpr const char* kMalformed = "Malformed model file: ";
inline constexpr const char* kNoPredicateCount = "it ends before the predicate count";
inline constexpr const char* kNegativeCount = "a count is negative";
inline constexpr const char* kEndsInPredicates = "it ends inside the predicate names";
inline constexpr const char* kEndsInOutcomes = "it ends inside the outcome names";
inline constexpr const char* kEndsInParameters = "it ends inside the parameter lists";
inline constexpr const char* kEndsBeforeValueCount = "it ends before the parameter count";
inline constexpr const char* kTooFewValues = "it holds fewer parameter values than its parameter count";
inline constexpr const char* kOutcomeOutOfRange = "an outcome id lies outside the outcome table";
inline constexpr const char* kTooManyPairs = "it holds more parameter pairs than parameter values";
inline constexpr const char* kNameTooLong = "a name is longer than 4096 bytes";
inline constexpr const char* kValueNotFinite = "a parameter value is not a finite number";
inline constexpr const char* kTooLarge = "a table is too large";

}  // namespace maxent::messages
