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

// Convenience forms that throw std::runtime_error on invalid input.
std::string toGbk(std::string_view utf8);
std::string toUtf8(std::string_view gbk);

}  // namespace nlp
