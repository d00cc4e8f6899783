// The one way the libraries print a message line: text and line end go out in a single
// write, so lines that several threads report at the same time never merge.
#pragma once
#include <cstdio>
#include <string_view>

namespace nlp {

// Writes head, detail and "\n" to `stream` as one write and flushes it (so the line is not
// lost if the host dies). Never throws.
void writeLine(std::FILE* stream, std::string_view head, std::string_view detail = {}) noexcept;

}  // namespace nlp
