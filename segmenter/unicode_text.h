// UTF-8 in and out for the segmenter: text as code points with the byte offset of each.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace segmenter {

// Decodes well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) into
// `out`; with `byteOffsets`, the offset of each code point and then the text's length.
// False at the first bad byte, whose offset is then in `badAt`.
bool decodeUtf8(std::string_view text, std::vector<char32_t>& out, std::vector<uint32_t>* byteOffsets, size_t& badAt);
void appendUtf8(char32_t cp, std::string& out);

// Whether a line of text ends after this character, as Python's str.splitlines has it
// (\n, \r, \v, \f, \x1c-\x1e, \x85, U+2028, U+2029; \r\n counts once).
inline bool isLineBreak(char32_t cp) {
    return cp == '\n' || cp == '\r' || cp == 0x0B || cp == 0x0C || (cp >= 0x1C && cp <= 0x1E) || cp == 0x85 ||
           cp == 0x2028 || cp == 0x2029;
}

}  // namespace segmenter

namespace segmenter {

// Python's str.isspace (the same in every version the package runs on).
inline bool isPythonSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The fields of a line split at runs of isPythonSpace characters (Python's str.split()).
void splitFields(const std::u32string& line, std::vector<std::u32string>& fields);
std::string toUtf8(const char32_t* text, size_t n);

}  // namespace segmenter
