// Reporting with the last message kept per thread, and its two exports.
#include "orvek_core/report.h"

#include <atomic>
#include <string>

#include "orvek_core/core_messages.h"

namespace orvek_core {

namespace {
// One flag for the whole process, unlike the message kept per thread. Relaxed order is enough
// because no other data is published through it.
std::atomic<bool> gQuiet{false};
thread_local std::string gLastMessage;
}  // namespace

void report(const char* message, std::string_view detail) {
    try {
        gLastMessage.assign(message).append(detail);
    } catch (...) {
        // Running out of memory may leave half a line, so it is dropped; the line below still
        // prints.
        gLastMessage.clear();
    }
    if (!gQuiet.load(std::memory_order_relaxed)) common::writeLine(stderr, message, detail);
}

void clearLastMessage() { gLastMessage.clear(); }

// The pointer goes stale at the thread's next report or clear.
const char* lastMessage() { return gLastMessage.c_str(); }

}  // namespace orvek_core

extern "C" __attribute__((visibility("default"))) const char* OrvekCoreLastMessage(void) {
    return orvek_core::lastMessage();
}

extern "C" __attribute__((visibility("default"))) void OrvekCoreSetQuiet(int quiet) {
    orvek_core::gQuiet.store(quiet != 0, std::memory_order_relaxed);
}
