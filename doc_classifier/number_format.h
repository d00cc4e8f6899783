// Numbers in the hand-off files are written the way "%g" writes them (six significant
// digits, no trailing zeros), independent of the host's C locale.
//
// "%g" rounds the exact binary value. std::to_chars with a precision does the same but is
// slow (about 500 instructions a number). For the numbers the files hold (magnitudes from
// 1e-16 to 1e27), formatG scales the value by a power of ten that a double holds exactly
// into [1e5, 1e6) and takes the rounding error of that one operation exactly with a fused
// multiply-add, which is all the six-digit rounding needs to decide as the exact value
// would: the same digits, ties to even included. Other values take the exact conversion.
#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/powers_of_ten.h"

namespace doc_classifier {

namespace detail {

// "%g" of `value` through the exact conversion.
inline char* formatGExact(char* first, char* last, double value) {
    return std::to_chars(first, last, value, std::chars_format::general, 6).ptr;
}

// "%g" of `value` into [first, first + 32).
inline char* formatG(char* first, double value) {
    char* const last = first + 32;
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-16 && magnitude < 1e27)) return formatGExact(first, last, value);

    // The decimal exponent x with 10^x <= magnitude < 10^(x+1): estimated from the binary
    // exponent (never too high), then corrected. s = magnitude * 10^(5-x) rounded, and
    // error is the exact value minus s, or a number of the same sign.
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    int x = int(std::floor(double(int((bits >> 52) & 0x7FF) - 1023) * 0.30102999566398120));
    double s = 0, error = 0;
    for (int step = 0;; ++step) {
        const int k = 5 - x;
        if (step == 3 || k > common::kMaxExactPowerOfTen || k < -common::kMaxExactPowerOfTen)
            return formatGExact(first, last, value);
        if (k >= 0) {
            s = magnitude * common::kExactPowersOfTen[k];
            error = std::fma(magnitude, common::kExactPowersOfTen[k], -s);  // exact: the product's rounding error
        } else {
            s = magnitude / common::kExactPowersOfTen[-k];
            error = std::fma(-s, common::kExactPowersOfTen[-k], magnitude);  // exact remainder, sign of the error
        }
        if (s > 1e6 || (s == 1e6 && error >= 0)) {
            ++x;
        } else if (s < 1e5 || (s == 1e5 && error < 0)) {
            --x;
        } else {
            break;
        }
    }
    // Round to an integer, ties to even. s - floor(s) is exact and a multiple of s's unit
    // in the last place, and the error is below half of that unit, so only a fraction of
    // exactly one half needs the error's sign.
    const double whole = std::floor(s);
    const double fraction = s - whole;
    uint32_t n = uint32_t(whole);
    if (fraction > 0.5 || (fraction == 0.5 && (error > 0 || (error == 0 && (n & 1) != 0)))) ++n;
    if (n == 1000000) {  // 999999.5 -> 1.00000e+06
        n = 100000;
        ++x;
    }
    char digits[6];
    for (int i = 5; i >= 0; --i, n /= 10) digits[i] = char('0' + n % 10);
    int count = 6;
    while (count > 1 && digits[count - 1] == '0') --count;
    const int exponent = x;

    char* out = first;
    if (value < 0) *out++ = '-';
    if (exponent >= -4 && exponent < 6) {
        if (exponent < 0) {
            *out++ = '0';
            *out++ = '.';
            for (int z = -1; z > exponent; --z) *out++ = '0';
            for (int i = 0; i < count; ++i) *out++ = digits[i];
        } else {
            for (int i = 0; i <= exponent; ++i) *out++ = i < count ? digits[i] : '0';
            if (count > exponent + 1) {
                *out++ = '.';
                for (int i = exponent + 1; i < count; ++i) *out++ = digits[i];
            }
        }
        return out;
    }
    *out++ = digits[0];
    if (count > 1) {
        *out++ = '.';
        for (int i = 1; i < count; ++i) *out++ = digits[i];
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;
    if (e >= 100) *out++ = char('0' + e / 100);
    *out++ = char('0' + e / 10 % 10);
    *out++ = char('0' + e % 10);
    return out;
}

}  // namespace detail

inline void appendG(std::string& out, double value) {
    char buffer[32];
    out.append(buffer, detail::formatG(buffer, value));
}

inline void appendInt(std::string& out, long long value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace doc_classifier
