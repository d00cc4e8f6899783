// The one place doc_classifier prints. Steps return common::Status; the function that carries
// out an export's steps (loadSourceFile for LoadSource, classifyDocument for
// Classification) hands each failure here, and it goes out as one whole line
// (common::writeLine). The texts themselves are in messages.h.
#pragma once
#include <cstdio>
#include <string_view>

#include "common/status.h"

namespace doc_classifier {

// A failure's message on `stream`; a failure without a message prints nothing.
void report(const common::Status& failure, std::FILE* stream = stderr);

// A line of a step that goes on (a model without probabilities), on `stream`.
void reportNotice(std::FILE* stream, std::string_view text);

}  // namespace doc_classifier
