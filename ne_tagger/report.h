// The one place ne_tagger prints. Steps return common::Status; the layer that owns a message
// (loading the resources, the rule pass's loader for its notices) hands it here, and it
// goes out as one whole line (common::writeLine), so lines of threads failing at once never
// merge. The texts themselves are in messages.h.
#pragma once
#include <cstdio>
#include <string_view>

#include "common/status.h"

namespace ne_tagger {

// A failure's message on `stream`; a failure without a message prints nothing.
void report(const common::Status& failure, std::FILE* stream = stderr);

// A line of a step that goes on (a skipped rule entry, a full pattern table), on `stream`.
void reportNotice(std::FILE* stream, std::string_view text);

}  // namespace ne_tagger
