// doc_classifier's reporter: every message line through nlp::writeLine.
#include "doc_classifier/report.h"

#include "common/line_report.h"

namespace doccls {

void report(const nlp::Status& failure, std::FILE* stream) {
    if (!failure.ok() && !failure.message().empty()) nlp::writeLine(stream, failure.message());
}

void reportNotice(std::FILE* stream, std::string_view text) { nlp::writeLine(stream, text); }

}  // namespace doccls
