// Numbers in the hand-off files are written the way "%g" writes them (six significant
// digits, no trailing zeros), independent of the host's C locale.
#pragma once
#include <charconv>
#include <string>

namespace doccls {

inline void appendG(std::string& out, double value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    out.append(buffer, result.ptr);
}

inline void appendInt(std::string& out, long long value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace doccls
