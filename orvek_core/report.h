// The one place the orvek_core stand-in prints: a message of messages.h and its detail as
// one whole line on standard error (nlp::writeLine). The stages and main2 own their
// messages and report each failure once, here.
#pragma once
#include <string_view>

#include "common/line_report.h"

namespace orvek {

inline void report(const char* message, std::string_view detail) { nlp::writeLine(stderr, message, detail); }

}  // namespace orvek
