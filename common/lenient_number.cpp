// Lenient number reading shared by every resource reader.
#include "common/lenient_number.h"

#include <charconv>
#include <limits>

#include "common/powers_of_ten.h"

namespace common {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t skipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    return i;
}

}  // namespace

int32_t parseLenientInt(std::string_view text) {
    size_t i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    const int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit) value = limit;  // keep scanning, but never overflow
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

size_t lenientDoublePrefix(std::string_view text) {
    size_t i = skipBlanks(text);
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    // An exponent counts only when at least one digit follows it.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            i = j;
        }
    }
    return i;
}

size_t readLenientDouble(std::string_view text, double& value) {
    value = 0.0;
    // The scan of lenientDoublePrefix, gathering the significant digits (up to 15) and the
    // power of ten on the way.
    size_t i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t numberStart = i;
    uint64_t significand = 0;
    int significant = 0, scale = 0;
    bool exact = true;  // every digit went into the significand (else from_chars decides)
    size_t digits = 0;
    auto take = [&](int digit) {
        if (significand == 0 && digit == 0) return;  // leading zero
        if (significant == 15) {
            exact = false;
            return;
        }
        significand = significand * 10 + uint64_t(digit);
        ++significant;
    };
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits) take(text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i, ++digits) {
            take(text[i] - '0');
            --scale;
        }
    }
    if (digits == 0) return 0;
    // An exponent counts only when at least one digit follows it.
    int exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) negativeExponent = text[j++] == '-';
        if (j < text.size() && isDigit(text[j])) {
            for (; j < text.size() && isDigit(text[j]); ++j)
                if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
            if (negativeExponent) exponent = -exponent;
            i = j;
        }
    }
    const size_t end = i;

    // At most 15 digits make an exact double, as does 10^k for k <= 22: then one
    // multiplication or division, correctly rounded, is the correctly rounded value.
    const int power = scale + exponent;
    if (exact && power >= -kMaxExactPowerOfTen && power <= kMaxExactPowerOfTen) {
        value = power >= 0 ? double(significand) * kExactPowersOfTen[power]
                           : double(significand) / kExactPowersOfTen[-power];
    } else {
        // from_chars rejects a leading '+' and a bare ".5"-style mantissa is fine for it.
        auto res = std::from_chars(text.data() + numberStart, text.data() + end, value, std::chars_format::general);
        if (res.ec == std::errc::result_out_of_range) {
            // Too large gives infinity and too small gives zero, as strtod would.
            std::string_view number = text.substr(numberStart, end - numberStart);
            size_t e = number.find_first_of("eE");
            bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
            value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        } else if (res.ec != std::errc()) {
            value = 0.0;
        }
    }
    if (negative) value = -value;
    return end;
}

double parseLenientDouble(std::string_view text) {
    double value;
    readLenientDouble(text, value);
    return value;
}

}  // namespace common
