// ne_tagger's reporter: every message line through nlp::writeMessage (printed, or
// kept by the calling thread's MessageCollector).
#include "ne_tagger/report.h"

#include "common/line_report.h"

namespace ner {

void report(const nlp::Status& failure, std::FILE* stream) {
    if (!failure.ok() && !failure.message().empty()) nlp::writeMessage(stream, failure.message());
}

void reportNotice(std::FILE* stream, std::string_view text) { nlp::writeMessage(stream, text); }

}  // namespace ner
