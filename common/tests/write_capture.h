// WriteCapture: sends one file descriptor (1 or 2) into a datagram socket for a while and
// keeps every write(2) made to it as one datagram, so a test sees exactly how the text was
// split into system calls: a line written in two parts shows as two datagrams.
#pragma once
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace common_test {

class WriteCapture {
public:
    explicit WriteCapture(int fd) : fd_(fd) {
        std::fflush(nullptr);
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_DGRAM, 0, pair) != 0) return;
        reader_ = pair[0];
        writer_ = pair[1];
        saved_ = ::dup(fd_);
        ::dup2(writer_, fd_);
        thread_ = std::thread([this] {
            std::vector<char> buffer(1 << 20);
            for (;;) {
                const ssize_t n = ::recv(reader_, buffer.data(), buffer.size(), 0);
                if (n <= 0) return;  // the empty datagram stop() sends
                std::lock_guard<std::mutex> lock(mutex_);
                writes_.emplace_back(buffer.data(), size_t(n));
            }
        });
    }
    ~WriteCapture() { stop(); }
    WriteCapture(const WriteCapture&) = delete;
    WriteCapture& operator=(const WriteCapture&) = delete;

    bool ok() const { return saved_ >= 0; }

    // Puts the descriptor back and returns the writes made meanwhile, in order.
    std::vector<std::string> stop() {
        if (saved_ < 0) return writes_;
        std::fflush(nullptr);
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
        ::send(writer_, "", 0, 0);
        thread_.join();
        ::close(reader_);
        ::close(writer_);
        return writes_;
    }

private:
    int fd_;
    int reader_ = -1, writer_ = -1, saved_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> writes_;
};

}  // namespace common_test
