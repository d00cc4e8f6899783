// Checks a LIBSVM model file before LIBSVM's own reader sees it. That reader trusts its
// input: a truncated file or an edited count makes it read through null pointers or
// allocate gigabytes. The check accepts exactly the files the reader handles safely.
#pragma once
#include <string>
#include <string_view>

#include "common/status.h"

namespace doc_classifier {

// Ok when LIBSVM can read the model text safely, otherwise a failure whose message is the
// first problem ("line 12: ..."). Safe means: a known svm_type and kernel (no precomputed kernel), each header key
// once and with the count of numbers it needs (nr_class before the keys sized by it), the
// kernel parameters the kernel uses, total_sv support-vector lines after "SV" and nothing
// else, every line nr_class-1 coefficients and then index:value pairs with rising
// positive indices, finite numbers throughout; for classification the labels distinct and
// the nr_sv counts summing to total_sv; no NUL byte.
common::Status checkSvmModelText(std::string_view text);

// Reads the file at `path` into `text` and checks it. Fails, with the reason only (not the
// path) as its message, when the file cannot be read or is damaged.
common::Status checkSvmModelFile(const char* path, std::string& text);

}  // namespace doc_classifier
