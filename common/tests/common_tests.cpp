// Tests of the shared helpers: the lenient number rules every resource reader relies on,
// the line rule (CR LF, missing last line end), GBK conversion, bounded copying, whole-file
// reading and whole-line reports from many threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/byte_order.h"
#include "common/file_io.h"
#include "common/line_report.h"
#include "common/status.h"
#include "common/tests/write_capture.h"

#include "common/gbk.h"
#include "common/lenient_number.h"
#include "common/line_reader.h"
#include "common/text_output.h"

namespace {

TEST(LenientNumber, Integers) {
    struct Case {
        const char* text;
        int32_t want;
    } cases[] = {
        {"12", 12},
        {"  -7x", -7},
        {"+3", 3},
        {"\t42 tail", 42},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"99999999999999", INT32_MAX},
        {"-99999999999999", INT32_MIN},
        {"0012", 12},
    };
    for (const auto& c : cases) EXPECT_EQ(common::parseLenientInt(c.text), c.want) << c.text;
}

TEST(LenientNumber, Doubles) {
    struct Case {
        const char* text;
        double want;
    } cases[] = {
        {"1.5", 1.5}, {" -2.25e1x", -22.5}, {"+.5", 0.5}, {"3.", 3.0},   {"1e", 1.0},     {"1e+", 1.0},   {"abc", 0.0},
        {"", 0.0},    {".", 0.0},           {"inf", 0.0}, {"0x10", 0.0}, {"1e-400", 0.0}, {"7E2", 700.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(common::parseLenientDouble(c.text), c.want) << c.text;
    EXPECT_TRUE(std::isinf(common::parseLenientDouble("1e400")));
}

// The one-pass reader takes short decimals itself and longer ones through from_chars: both
// must give the correctly rounded double (strtod's) and the prefix length of the scan.
TEST(LenientNumber, OnePassReadingIsCorrectlyRounded) {
    std::mt19937_64 random(7);
    auto pick = [&](int n) { return int(random() % uint64_t(n)); };
    int mismatches = 0;
    for (int n = 0; n < 200000; ++n) {
        std::string text = pick(4) == 0 ? " " : "";
        if (pick(3) == 0) text += pick(2) ? "-" : "+";
        const int intDigits = pick(4) == 0 ? 0 : 1 + pick(pick(3) == 0 ? 22 : 4);
        for (int i = 0; i < intDigits; ++i) text += char('0' + pick(10));
        if (intDigits == 0 || pick(2)) {
            text += '.';
            const int fraction = pick(pick(3) == 0 ? 25 : 9);
            for (int i = 0; i < fraction; ++i) text += char('0' + pick(10));
        }
        if (pick(3) == 0) text += std::string(pick(2) ? "e" : "E") + (pick(2) ? "-" : "") + std::to_string(pick(40));
        if (pick(4) == 0) text += "z1";
        double value = -1;
        const size_t length = common::readLenientDouble(text, value);
        const bool numeric = text.find_first_of("0123456789") < text.find_first_of("eEz");
        const double want = numeric ? std::strtod(text.c_str(), nullptr) : 0.0;
        if ((std::memcmp(&value, &want, sizeof value) != 0 || length != common::lenientDoublePrefix(text)) &&
            ++mismatches <= 10)
            ADD_FAILURE() << "'" << text << "': " << value << " (length " << length << "), want " << want;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(LineReader, CrLfAndMissingLastLineEnd) {
    std::string lines[] = {"a\r\nb\n\nc", "a\nb\r\n\r\nc"};
    for (const auto& text : lines) {
        common::LineCursor cursor(text);
        std::string_view line;
        std::string got;
        while (cursor.next(line)) got += std::string(line) + "|";
        EXPECT_EQ(got, "a|b||c|");
    }
    std::FILE* f = std::tmpfile();
    std::fputs("x\r\n\ny\rz", f);
    std::rewind(f);
    std::string line, got;
    while (common::readLine(f, line)) got += line + "|";
    std::fclose(f);
    EXPECT_EQ(got, "x||y\rz|");  // only a CR right before LF is dropped
}

TEST(FileIo, WholeFileReadsEveryByteOrFailsOnAMissingFile) {
    char path[] = "/tmp/common_file_io_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Empty, shorter than one chunk, and longer than several (with NUL bytes inside).
    for (size_t size : {size_t(0), size_t(5), size_t(3 * 16384 + 7)}) {
        std::string want;
        for (size_t k = 0; k < size; ++k) want.push_back(char(k * 7));
        {
            common::FileHandle out = common::openFile(path, "wb");
            ASSERT_TRUE(out);
            std::fwrite(want.data(), 1, want.size(), out.get());
        }
        std::string got = "stale";
        EXPECT_TRUE(common::readWholeFile(path, got));
        EXPECT_EQ(got, want) << size;
        std::vector<char> asVector;
        EXPECT_TRUE(common::readWholeFile(path, asVector));
        EXPECT_EQ(std::string(asVector.begin(), asVector.end()), want);
    }
    std::remove(path);
    std::string got;
    EXPECT_FALSE(common::readWholeFile(path, got));
}

TEST(ByteOrder, LittleEndianU32) {
    EXPECT_EQ(common::decodeLittleU32("\x01\x02\x03\x04"), 0x04030201u);
    EXPECT_EQ(common::decodeLittleU32("\xFF\xFF\xFF\xFF"), 0xFFFFFFFFu);
}

// Threads reporting at once, on an unbuffered stream as standard error is: every line must
// come out whole. A report written in two parts (text, then line end) fails this.
TEST(LineReport, ConcurrentLinesNeverMerge) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::string heads[] = {"first.size() != arr_size in A()", "second message: ", "third"};
    const std::string details[] = {"", "/some/dir/", "x"};
    constexpr int kPerThread = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kPerThread; ++k) common::writeLine(f, heads[t], details[t]);
        });
    for (auto& thread : threads) thread.join();
    // And one line longer than the assembling buffer on the stack.
    const std::string longDetail(2000, 'd');
    common::writeLine(f, "long: ", longDetail);
    std::rewind(f);
    std::string line;
    int counts[3] = {0, 0, 0};
    int longLines = 0;
    while (common::readLine(f, line)) {
        bool known = false;
        for (int t = 0; t < 3; ++t)
            if (line == heads[t] + details[t]) ++counts[t], known = true;
        if (line == "long: " + longDetail) ++longLines, known = true;
        ASSERT_TRUE(known) << "merged line: " << line.substr(0, 80);
    }
    std::fclose(f);
    for (int count : counts) EXPECT_EQ(count, kPerThread);
    EXPECT_EQ(longLines, 1);
}

// Each line is exactly one write(2), whatever the threads do at the same time, and text the
// stdio stream still buffered goes out first.
TEST(LineReport, OneSystemCallPerLine) {
    constexpr int kThreads = 4, kPerThread = 500;
    common_test::WriteCapture capture(2);
    ASSERT_TRUE(capture.ok());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            const std::string head = "thread " + std::to_string(t) + ": ";
            for (int k = 0; k < kPerThread; ++k) common::writeLine(stderr, head, std::string(size_t(k % 40), 'x'));
        });
    for (auto& thread : threads) thread.join();
    common::writeLine(stderr, "long: ", std::string(3000, 'y'));
    const std::vector<std::string> writes = capture.stop();
    ASSERT_EQ(writes.size(), size_t(kThreads * kPerThread + 1));
    for (const std::string& w : writes) {
        ASSERT_EQ(w.find('\n'), w.size() - 1) << "not one whole line: " << w.substr(0, 80);
        ASSERT_TRUE(w.rfind("thread ", 0) == 0 || w.rfind("long: ", 0) == 0) << w.substr(0, 80);
    }
    EXPECT_EQ(writes.back(), "long: " + std::string(3000, 'y') + "\n");

    common_test::WriteCapture out(1);
    ASSERT_TRUE(out.ok());
    std::FILE* buffered = fdopen(::dup(1), "w");  // fully buffered, as standard output on a pipe
    ASSERT_NE(buffered, nullptr);
    std::fputs("pending text", buffered);
    common::writeLine(buffered, "the line");
    std::fclose(buffered);
    const std::vector<std::string> outWrites = out.stop();
    EXPECT_EQ(outWrites, (std::vector<std::string>{"pending text", "the line\n"}));
}

TEST(Status, OkOrAFailureWithItsMessage) {
    const common::Status ok;
    EXPECT_TRUE(ok.ok());
    EXPECT_TRUE(ok.message().empty());
    const common::Status failed = common::Status::failure(common::formatMessage("can't open %s at line %d", "a b", 7));
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.message(), "can't open a b at line 7");
    EXPECT_FALSE(common::Status::failure(""));  // a failure with nothing to say is still a failure
}

TEST(Gbk, RoundTripAndInvalidInput) {
    std::string gbk = common::toGbk("上海");
    EXPECT_EQ(gbk, "\xC9\xCF\xBA\xA3");
    EXPECT_EQ(common::toUtf8(gbk), "上海");
    std::string out;
    EXPECT_FALSE(common::gbkToUtf8("\x81", out));      // truncated double-byte character
    EXPECT_FALSE(common::utf8ToGbk("\xE4\xB8", out));  // truncated UTF-8
    // The euro sign: code page 936's lone byte 0x80, no GBK character, either way round;
    // 0x80 as a trail byte is part of a character (丂 is 0x81 0x40, 亐 0x81 0x80).
    EXPECT_FALSE(common::utf8ToGbk("5\xE2\x82\xAC", out));
    EXPECT_FALSE(common::gbkToUtf8("5\x80", out));
    EXPECT_TRUE(common::gbkToUtf8("\x81\x80", out));
    EXPECT_FALSE(common::hasLoneEuroByte("\x81\x80\x41"));
}

TEST(Gbk, LookAlikesAndWellFormedUtf8) {
    std::string text = "比尔・盖茨 a･b ·";  // U+30FB, U+FF65 and GBK's own U+00B7
    EXPECT_TRUE(common::foldGbkLookAlikes(text));
    EXPECT_EQ(text, "比尔·盖茨 a·b ·");
    std::string out;
    EXPECT_TRUE(common::utf8ToGbk(text, out));
    std::string plain = "李明";
    EXPECT_FALSE(common::foldGbkLookAlikes(plain));
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},
        {"abc", true},
        {"李明😀\xEF\xBF\xBD", true},
        {"\xFF", false},
        {"\xE6\x9D", false},
        {"\xC0\xAF", false},          // overlong "/"
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(common::isValidUtf8(c.text), c.valid) << c.text;
}

TEST(TextOutput, BehavesLikeSnprintf) {
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(common::copyBounded("hello", buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "hel");
    EXPECT_EQ(common::copyBounded("hello", nullptr, 0), 5);
    char one[1] = {'x'};
    EXPECT_EQ(common::copyBounded("hi", one, 1), 2);
    EXPECT_EQ(one[0], '\0');
}

}  // namespace
