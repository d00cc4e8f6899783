// ne_tagger's reporter: every message line through common::writeMessage (printed, or
// kept by the calling thread's MessageCollector).
#include "ne_tagger/report.h"

#include "common/line_report.h"

namespace ne_tagger {

void report(const common::Status& failure, std::FILE* stream) {
    if (!failure.ok() && !failure.message().empty()) common::writeMessage(stream, failure.message());
}

void reportNotice(std::FILE* stream, std::string_view text) { common::writeMessage(stream, text); }

}  // namespace ne_tagger
