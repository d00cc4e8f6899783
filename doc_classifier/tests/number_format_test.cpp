// The "%g" writer of the hand-off files against the C library's own "%g": fixed cases at
// the edges of its rounding and notation rules, and many generated numbers, ties at the
// seventh digit among them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "doc_classifier/number_format.h"

namespace doc_classifier {
namespace {

std::string written(double value) {
    std::string out;
    appendG(out, value);
    return out;
}

std::string printfG(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// The double nearest to a decimal text.
double parsed(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

TEST(NumberFormat, EdgesOfRoundingAndNotation) {
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[] = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.5,
        2.5,
        0.1,
        1e-5,
        1e-4,
        0.0001234565,
        9.999995e-05,
        9.9999949e-05,
        999999.5,
        999999.4,
        999999.0,
        1e6,
        1e15,
        123456789.0,
        1e-7,
        1234565.0,
        1234575.0,
        0.30000000000000004,
        0.0396879,
        0.707107,
        1.5e-300,
        1e100,
        1e-100,
        5e-324,
        DBL_MIN,
        DBL_MAX,
        -DBL_MAX,
        inf,
        -inf,
        parsed("0.1234565"),
        parsed("1.000005"),
        parsed("9.999995"),
        parsed("99999.95"),
    };
    for (double value : cases) {
        SCOPED_TRACE(printfG(value));
        EXPECT_EQ(written(value), printfG(value));
        EXPECT_EQ(written(std::nextafter(value, inf)), printfG(std::nextafter(value, inf)));
        EXPECT_EQ(written(std::nextafter(value, -inf)), printfG(std::nextafter(value, -inf)));
    }
}

TEST(NumberFormat, GeneratedNumbersMatchPrintf) {
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> digit(0, 9), exponent(-18, 28);
    int mismatches = 0;
    auto check = [&](double value) {
        if (std::isnan(value)) return;
        const std::string mine = written(value), theirs = printfG(value);
        if (mine != theirs && ++mismatches <= 10) ADD_FAILURE() << theirs << " written as " << mine;
    };
    for (int n = 0; n < 100000; ++n) {
        // Any bit pattern (every exponent, subnormals, infinities).
        const uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        check(any);
        // Weights and probabilities as the files hold them, and magnitudes around the
        // whole range of the scaled conversion (1e-16 to 1e27).
        check(unit(random));
        check(unit(random) * 1e-6);
        check(std::pow(10.0, unit(random) * 46 - 18));
        // Seven-digit decimals ending in 5 (ties of the six-digit rounding) and the
        // doubles on either side of them.
        std::string text = "1.";
        text[0] = char('1' + digit(random) % 9);
        for (int i = 0; i < 5; ++i) text += char('0' + digit(random));
        text += "5e" + std::to_string(exponent(random));
        const double tie = parsed(text);
        check(tie);
        check(std::nextafter(tie, 0.0));
        check(std::nextafter(tie, 1e300));
        check(-tie);
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace doc_classifier
