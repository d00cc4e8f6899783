// Tests of the shared helpers: the lenient number rules every resource reader relies on,
// the line rule (CR LF, missing last line end), GBK conversion and bounded copying.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "common/gbk.h"
#include "common/lenient_number.h"
#include "common/line_reader.h"
#include "common/text_output.h"

namespace {

TEST(LenientNumber, Integers) {
    struct Case { const char* text; int32_t want; } cases[] = {
        {"12", 12}, {"  -7x", -7}, {"+3", 3}, {"\t42 tail", 42}, {"abc", 0}, {"", 0},
        {"-", 0}, {"99999999999999", INT32_MAX}, {"-99999999999999", INT32_MIN}, {"0012", 12},
    };
    for (const auto& c : cases) EXPECT_EQ(nlp::parseLenientInt(c.text), c.want) << c.text;
}

TEST(LenientNumber, Doubles) {
    struct Case { const char* text; double want; } cases[] = {
        {"1.5", 1.5}, {" -2.25e1x", -22.5}, {"+.5", 0.5}, {"3.", 3.0}, {"1e", 1.0},
        {"1e+", 1.0}, {"abc", 0.0}, {"", 0.0}, {".", 0.0}, {"inf", 0.0}, {"0x10", 0.0},
        {"1e-400", 0.0}, {"7E2", 700.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(nlp::parseLenientDouble(c.text), c.want) << c.text;
    EXPECT_TRUE(std::isinf(nlp::parseLenientDouble("1e400")));
}

TEST(LineReader, CrLfAndMissingLastLineEnd) {
    std::string lines[] = {"a\r\nb\n\nc", "a\nb\r\n\r\nc"};
    for (const auto& text : lines) {
        nlp::LineCursor cursor(text);
        std::string_view line;
        std::string got;
        while (cursor.next(line)) got += std::string(line) + "|";
        EXPECT_EQ(got, "a|b||c|");
    }
    std::FILE* f = std::tmpfile();
    std::fputs("x\r\n\ny\rz", f);
    std::rewind(f);
    std::string line, got;
    while (nlp::readLine(f, line)) got += line + "|";
    std::fclose(f);
    EXPECT_EQ(got, "x||y\rz|");  // only a CR right before LF is dropped
}

TEST(Gbk, RoundTripAndInvalidInput) {
    std::string gbk = nlp::toGbk("上海");
    EXPECT_EQ(gbk, "\xC9\xCF\xBA\xA3");
    EXPECT_EQ(nlp::toUtf8(gbk), "上海");
    std::string out;
    EXPECT_FALSE(nlp::gbkToUtf8("\x81", out));       // truncated double-byte character
    EXPECT_FALSE(nlp::utf8ToGbk("\xE4\xB8", out));   // truncated UTF-8
}

TEST(TextOutput, BehavesLikeSnprintf) {
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(nlp::copyBounded("hello", buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "hel");
    EXPECT_EQ(nlp::copyBounded("hello", nullptr, 0), 5);
    char one[1] = {'x'};
    EXPECT_EQ(nlp::copyBounded("hi", one, 1), 2);
    EXPECT_EQ(one[0], '\0');
}

}  // namespace
