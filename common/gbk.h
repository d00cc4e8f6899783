// GBK <-> UTF-8 conversion for the tools, the tests and the Python-facing edges; the
// libraries themselves work on GBK bytes throughout.
#pragma once
#include <iconv.h>

#include <string>
#include <string_view>

namespace common {

// One direction of conversion ("GBK" from "UTF-8", say) with a kept iconv descriptor,
// for converting line after line; not shared between threads.
class GbkConverter {
public:
    GbkConverter(const char* to, const char* from);
    ~GbkConverter();
    GbkConverter(const GbkConverter&) = delete;
    GbkConverter& operator=(const GbkConverter&) = delete;
    // False when `in` is not valid in the source encoding or has no form in the target.
    bool convert(std::string_view in, std::string& out);

private:
    iconv_t cd_;
};

// Convert; returns false (leaving `out` unspecified) when the input is not valid in the
// source encoding.
bool utf8ToGbk(std::string_view utf8, std::string& out);
bool gbkToUtf8(std::string_view gbk, std::string& out);

// True when `gbk` holds the single byte 0x80 as a character of its own: code page 936's
// euro sign, which GBK proper lacks and which the libraries, reading every byte from 0x80
// up as the lead byte of a two-byte character, would join with the byte after it. The
// conversions above refuse text that converts to it, as text with no GBK form.
bool hasLoneEuroByte(std::string_view gbk);

// Replaces in UTF-8 text the look-alikes of GBK characters that GBK lacks by the GBK
// character they stand for, one character for one, so character offsets stay: the middle
// dots of Japanese and of typesetting (U+30FB, U+FF65, U+2027, U+22C5, U+2219) by GBK's
// U+00B7, as in 比尔・盖茨. Returns whether anything was replaced.
bool foldGbkLookAlikes(std::string& utf8);

// True when `utf8` is well-formed UTF-8 (then a failed conversion means a character with
// no GBK form).
bool isValidUtf8(std::string_view utf8);

// Convenience forms that throw std::runtime_error on invalid input.
std::string toGbk(std::string_view utf8);
std::string toUtf8(std::string_view gbk);

}  // namespace common
