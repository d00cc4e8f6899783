// The programs' bounded line reader (common::readLineBounded) over any bytes, at a limit taken
// from the first input byte: every line it gives back holds at most the limit and no LF,
// its reported length is never below what it kept, and when no line was cut the lines
// with an LF after each are the input itself, less the CR before each LF.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/line_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t limit = data[0] % 17;  // 0: no limit
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::FILE* file = ::fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
    if (!file) return 0;
    std::string line, joined;
    size_t length = 0, lines = 0;
    bool cut = false;
    while (common::readLineBounded(file, line, limit, length)) {
        ++lines;
        if (limit != 0 && line.size() > limit) __builtin_trap();
        if (line.find('\n') != std::string::npos) __builtin_trap();
        if (length < line.size()) __builtin_trap();
        if (length > line.size()) cut = true;
        joined += line;
        joined += '\n';
    }
    std::fclose(file);
    if (!cut) {
        std::string expected;
        for (size_t k = 0; k < input.size(); ++k) {
            if (input[k] == '\r' && k + 1 < input.size() && input[k + 1] == '\n') continue;
            expected += input[k];
        }
        if (!expected.empty() && expected.back() != '\n') expected += '\n';
        if (joined != expected) __builtin_trap();
    }
    if (lines > input.size() + 1) __builtin_trap();
    return 0;
}
