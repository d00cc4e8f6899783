// writeLine: the whole line is assembled first and handed to the stream in one call; the
// stream's own lock then keeps it in one piece against other threads' writes.
#include "common/line_report.h"

#include <cstring>
#include <memory>
#include <new>

namespace nlp {

void writeLine(std::FILE* stream, std::string_view head, std::string_view detail) noexcept {
    const size_t length = head.size() + detail.size() + 1;
    char small[512];
    std::unique_ptr<char[]> large;
    char* line = small;
    if (length > sizeof small) {
        large.reset(new (std::nothrow) char[length]);
        if (!large) {  // no memory for the line: write it in parts, still under one lock
            flockfile(stream);
            std::fwrite(head.data(), 1, head.size(), stream);
            std::fwrite(detail.data(), 1, detail.size(), stream);
            std::fputc('\n', stream);
            funlockfile(stream);
            std::fflush(stream);
            return;
        }
        line = large.get();
    }
    if (!head.empty()) std::memcpy(line, head.data(), head.size());
    if (!detail.empty()) std::memcpy(line + head.size(), detail.data(), detail.size());
    line[length - 1] = '\n';
    std::fwrite(line, 1, length, stream);
    std::fflush(stream);
}

}  // namespace nlp
