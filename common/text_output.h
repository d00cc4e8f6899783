// Copying a result text into a caller's buffer the way snprintf does.
#pragma once
#include <cstddef>
#include <string_view>

namespace common {

// Writes at most outSize bytes (always NUL-terminated when outSize > 0) and returns the
// length of the full text, clamped to INT_MAX, so a caller can size its buffer.
int copyBounded(std::string_view text, char* out, size_t outSize);

}  // namespace common
