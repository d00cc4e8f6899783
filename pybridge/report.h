// The one place orvek_pybridge prints: a size message of messages.h as one whole line on
// standard error (common::writeLine), so two threads failing at once never merge lines.
#pragma once
#include "common/line_report.h"

namespace pybridge {

inline void report(const char* message) { common::writeLine(stderr, message); }

}  // namespace pybridge
