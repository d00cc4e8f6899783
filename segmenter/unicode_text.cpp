/*
 * Converts between UTF-8 bytes and code points, and cuts a line of code points into fields at
 * whitespace. Decoding checks each sequence as it goes and stops at the first malformed one, while
 * encoding takes its code points as given. The functions share no state; results go into
 * containers the caller owns, which decoding and splitting clear first and appendUtf8 extends.
 */
#include "segmenter/unicode_text.h"

namespace segmenter {

bool decodeUtf8(std::string_view text, std::vector<char32_t>& out, std::vector<uint32_t>* byteOffsets, size_t& badAt) {
    out.clear();
    if (byteOffsets != nullptr) byteOffsets->clear();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t k = 0;
    while (k < n) {
        const unsigned char c = s[k];
        char32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1F;
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0F;
            len = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07;
            len = 4;
        } else {
            badAt = k;
            return false;
        }
        if (n - k < len) {
            badAt = k;
            return false;
        }
        for (size_t j = 1; j < len; ++j) {
            // badAt names the lead byte even when a later byte is wrong, and out keeps the code
            // points decoded before it.
            if ((s[k + j] & 0xC0) != 0x80) {
                badAt = k;
                return false;
            }
            cp = cp << 6 | (s[k + j] & 0x3F);
        }
        // The bit pattern alone admits E0 80 80, which decodes to 0, and F4 90 80 80, which
        // decodes to 0x110000.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
            badAt = k;
            return false;
        }
        if (byteOffsets != nullptr) byteOffsets->push_back(uint32_t(k));
        out.push_back(cp);
        k += len;
    }
    // The closing offset lets code point i span offsets i to i + 1, the last one included.
    if (byteOffsets != nullptr) byteOffsets->push_back(uint32_t(n));
    return true;
}

void appendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+4E2D becomes E4 B8 AD: the top 4 bits, then two groups of 6.
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

}  // namespace segmenter

namespace segmenter {

void splitFields(const std::u32string& line, std::vector<std::u32string>& fields) {
    fields.clear();
    size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && isPythonSpace(line[k])) ++k;
        size_t e = k;
        while (e < line.size() && !isPythonSpace(line[e])) ++e;
        // Trailing whitespace leaves e equal to k at the end of the line, so no empty field is
        // added.
        if (e > k) fields.push_back(line.substr(k, e - k));
        k = e;
    }
}

std::string toUtf8(const char32_t* text, size_t n) {
    std::string out;
    for (size_t k = 0; k < n; ++k) appendUtf8(text[k], out);
    return out;
}

}  // namespace segmenter
