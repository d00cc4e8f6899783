// The one place orvek_pybridge prints: a size message of messages.h as one whole line on
// standard error (nlp::writeLine), so two threads failing at once never merge lines.
#pragma once
#include "common/line_report.h"

namespace pybridge {

inline void report(const char* message) { nlp::writeLine(stderr, message); }

}  // namespace pybridge
