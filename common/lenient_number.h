// Lenient number reading, as the resource files are read: leading blanks skipped, an
// optional sign, then the longest valid numeric prefix; anything after it is ignored and
// text without a leading number reads as 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace common {

// Decimal integer with optional sign. Values beyond the 32-bit range are clamped to it.
int32_t parseLenientInt(std::string_view text);

// Decimal floating point: sign, digits with optional point and fraction, optional exponent.
// No hexadecimal, no "inf"/"nan". Independent of the C locale.
double parseLenientDouble(std::string_view text);

// Length of the numeric prefix parseLenientDouble would read (after blanks), 0 when none.
size_t lenientDoublePrefix(std::string_view text);

// Both at once, scanning the text once: sets `value` to parseLenientDouble(text) and
// returns lenientDoublePrefix(text).
size_t readLenientDouble(std::string_view text, double& value);

}  // namespace common
