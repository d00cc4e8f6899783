// GBK <-> UTF-8 conversion for the tools, the tests and the Python-facing edges; the
// libraries themselves work on GBK bytes throughout.
#pragma once
#include <string>
#include <string_view>

namespace nlp {

// Convert; returns false (leaving `out` unspecified) when the input is not valid in the
// source encoding.
bool utf8ToGbk(std::string_view utf8, std::string& out);
bool gbkToUtf8(std::string_view gbk, std::string& out);

// True when `gbk` holds the single byte 0x80 as a character of its own: code page 936's
// euro sign, which GBK proper lacks and which the libraries, reading every byte from 0x80
// up as the lead byte of a two-byte character, would join with the byte after it. The
// conversions above refuse text that converts to it, as text with no GBK form.
bool hasLoneEuroByte(std::string_view gbk);

// Convenience forms that throw std::runtime_error on invalid input.
std::string toGbk(std::string_view utf8);
std::string toUtf8(std::string_view gbk);

}  // namespace nlp
