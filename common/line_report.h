// The one way the libraries print a message line: text and line end go out in a single
// write(2) on the stream's descriptor, so lines that several threads (or processes sharing
// the descriptor) report at the same time never merge. Each library's reporter calls it.
#pragma once
#include <cstdio>
#include <string_view>

namespace nlp {

// Writes head, detail and "\n" to `stream` as one write(2), after flushing what the stdio
// stream still buffers so earlier output stays ahead of the line. Never throws.
void writeLine(std::FILE* stream, std::string_view head, std::string_view detail = {}) noexcept;

}  // namespace nlp
