// LineJob: the conversions of the orvek-nlp program on raw UTF-8 text, one input line to
// one output line, byte for byte what the program writes (json as Python's json.dumps
// writes it, bracketed text, plain categories), for many lines at once on several
// threads with the output in input order. The program, the bulk runs and the C interface
// (orvek_lines_*) all convert raw text through it.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/text_classifier.h"
#include "client/text_tagger.h"

namespace client {

enum class LineFormat { Json = 0, Bracketed = 1, Plain = 2 };

class LineJob {
public:
    // Tagging raw text into json or bracketed lines.
    static std::unique_ptr<LineJob> openTag(const std::string& dir, const ne_tagger::TagOptions& groups,
                                            LineFormat format, LoadOutcome& outcome, std::string& message);
    // Classifying raw text into json (with the `top` most probable classes, 0: none) or
    // plain lines.
    static std::unique_ptr<LineJob> openClassify(const std::string& dir, LineFormat format, int top,
                                                 LoadOutcome& outcome, std::string& message);

    // Converts `lines` (each ended by '\n') on `threads` threads (at least 1): `output` gets
    // one line per input line, each ended by '\n'; `problems` a line "INDEX\tMESSAGE\n" for
    // each line that could not be converted (not UTF-8, a NUL byte), whose place holds the
    // stand-in. Fails when the work itself fails (a resource file damaged meanwhile).
    common::Status convert(std::string_view lines, int threads, std::string& output, std::string& problems) const;
    // One line, without its end.
    common::Status convertLine(std::string_view line, std::string& output, std::string& problem) const;

private:
    LineJob() = default;
    void standIn(std::string_view line, const char* why, std::string& output, std::string& problem) const;

    LineFormat format_ = LineFormat::Json;
    int top_ = 0;
    std::unique_ptr<TextTagger> tagger_;
    std::unique_ptr<TextClassifier> classifier_;
};

// JSON pieces as Python's json.dumps(ensure_ascii=False) writes them.
void appendJsonString(std::string_view utf8, std::string& out);
// Python's repr of round(value, 6).
std::string roundedProbability(double value);

}  // namespace client
