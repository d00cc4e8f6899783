// doc_classifier's reporter: every message line through common::writeMessage (printed, or
// kept by the calling thread's MessageCollector).
#include "doc_classifier/report.h"

#include "common/line_report.h"

namespace doc_classifier {

void report(const common::Status& failure, std::FILE* stream) {
    if (!failure.ok() && !failure.message().empty()) common::writeMessage(stream, failure.message());
}

void reportNotice(std::FILE* stream, std::string_view text) { common::writeMessage(stream, text); }

}  // namespace doc_classifier
