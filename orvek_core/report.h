// The one place the orvek_core stand-in reports: a message of messages.h and its detail as
// one whole line on standard error (common::writeLine). The stages and main2 own their
// messages and report each failure once, here. The last line a thread reported is also
// kept for the host (OrvekCoreLastMessage), and a host that shows the messages itself can
// turn the printing off (OrvekCoreSetQuiet).
#pragma once
#include <string_view>

#include "common/line_report.h"

namespace orvek_core {

void report(const char* message, std::string_view detail);

// Forgets the calling thread's last message: called when an exported call starts.
void clearLastMessage();
// The calling thread's last message ("" when none since the last clear).
const char* lastMessage();

}  // namespace orvek_core
