// What the two C interfaces of the client layer (exports.cpp, text_exports.cpp) share: the
// message buffer and the body of an open. Internal: no host includes it.
#pragma once
#include <string>
#include <utility>

#include "client/orvek_client.h"
#include "client/tagger_engine.h"
#include "common/text_output.h"

namespace client {

// Writes `text` into a host's message buffer (NUL-terminated, cut at `size`); a NULL buffer
// or size 0 takes nothing.
inline void putMessage(const std::string& text, char* message, size_t size) {
    if (message && size > 0) common::copyBounded(text, message, size);
}

// The body of every open: `open(dir, outcome, why)` gives what the handle holds, `*handle`
// becomes a new Handle holding it; the result code and the message as orvek_client.h
// describes them. No exception leaves it.
template <class Handle, class Open>
int openHandle(const char* dir, Handle** handle, char* message, size_t message_size, Open open) {
    putMessage("", message, message_size);
    if (!handle) return ORVEK_ERROR;
    *handle = nullptr;
    if (!dir) {
        putMessage("no resource directory given", message, message_size);
        return ORVEK_ERROR;
    }
    try {
        LoadOutcome outcome = LoadOutcome::Loaded;
        std::string why;
        auto held = open(dir, outcome, why);
        putMessage(why, message, message_size);
        if (!held) return int(outcome);
        *handle = new Handle{std::move(held)};
        return ORVEK_OK;
    } catch (...) {
        putMessage("out of memory", message, message_size);
        return ORVEK_ERROR;
    }
}

}  // namespace client
