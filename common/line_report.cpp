// writeLine. The line is assembled first (on the stack when short) and
// handed to the descriptor in one system call, under the stdio stream's lock so that this
// library's own lines and the stream's buffered text keep their order.
#include "common/line_report.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace common {

namespace {

// Writes the iovecs completely: one call unless the descriptor takes only part of it (a
// full pipe, a signal), in which case the rest follows.
void writeAll(int fd, iovec* iov, int count) noexcept {
    while (count > 0) {
        const ssize_t n = ::writev(fd, iov, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        size_t done = size_t(n);
        while (count > 0 && done >= iov->iov_len) {
            done -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + done;
            iov->iov_len -= done;
        }
    }
}

}  // namespace

void writeLine(std::FILE* stream, std::string_view head, std::string_view detail) noexcept {
    const size_t length = head.size() + detail.size() + 1;
    char small[1024];
    std::unique_ptr<char[]> large;
    char* line = small;
    if (length > sizeof small) {
        large.reset(new (std::nothrow) char[length]);
        line = large.get();
    }
    iovec parts[3];
    int count = 0;
    if (line) {
        if (!head.empty()) std::memcpy(line, head.data(), head.size());
        if (!detail.empty()) std::memcpy(line + head.size(), detail.data(), detail.size());
        line[length - 1] = '\n';
        parts[count++] = iovec{line, length};
    } else {  // no memory to assemble it: the parts, still in one call
        static char newline = '\n';
        parts[count++] = iovec{const_cast<char*>(head.data()), head.size()};
        parts[count++] = iovec{const_cast<char*>(detail.data()), detail.size()};
        parts[count++] = iovec{&newline, 1};
    }
    flockfile(stream);
    std::fflush(stream);
    writeAll(fileno(stream), parts, count);
    funlockfile(stream);
}

namespace {
thread_local MessageCollector* currentCollector = nullptr;
}  // namespace

MessageCollector::MessageCollector() : outer_(currentCollector) { currentCollector = this; }

MessageCollector::~MessageCollector() { currentCollector = outer_; }

std::string MessageCollector::joined() const {
    std::string text;
    for (const std::string& line : lines_) {
        if (!text.empty()) text += "; ";
        text += line;
    }
    return text;
}

void writeMessage(std::FILE* stream, std::string_view text) noexcept {
    if (MessageCollector* collector = currentCollector) {
        try {
            collector->lines_.emplace_back(text);
            return;
        } catch (...) {
            // No memory to keep it: print it after all.
        }
    }
    writeLine(stream, text);
}

}  // namespace common
