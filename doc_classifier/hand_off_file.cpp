// HandOffFile: open(2) without O_TRUNC and fstat(2), pwrite(2) at offset 0, ftruncate(2)
// when the old content was longer, pread(2) from offset 0 to read it back. HandOffInput:
// open(2), fstat(2), read(2) of the size.
#include "doc_classifier/hand_off_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace doc_classifier {

OpenHandOff::~OpenHandOff() {
    if (fd_ >= 0) ::close(fd_);
}

bool OpenHandOff::openWith(const char* path, int flags, unsigned mode) {
    do {
        fd_ = ::open(path, flags, mode_t(mode));
    } while (fd_ < 0 && errno == EINTR);
    known_ = fd_ >= 0 && ::fstat(fd_, &info_) == 0;
    return fd_ >= 0;
}

bool HandOffFile::open(const char* path) {
    // Read and write where the permissions allow, else write only (a file the caller
    // made write-only still takes its content, as with fopen's "w").
    readable_ = openWith(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return readable_ || openWith(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

bool HandOffFile::readBack(std::string& text) const {
    if (fd_ < 0 || !readable_ || !regular()) return false;
    // One byte more than the size, so the whole file comes back short: its end.
    const size_t want = size_t(info_.st_size) + 1;
    text.resize(want);
    ssize_t n;
    do {
        n = ::pread(fd_, text.data(), want, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 || size_t(n) == want) return false;  // an error, or grown by someone else
    text.resize(size_t(n));
    return true;
}

void HandOffFile::replace(std::string_view content) {
    if (fd_ < 0) return;
    const char* p = content.data();
    size_t left = content.size();
    off_t offset = 0;
    bool seekable = true;
    while (left > 0) {
        // Not seekable (a pipe, say): the bytes simply go out, as they would through stdio.
        ssize_t n = seekable ? ::pwrite(fd_, p, left, offset) : ::write(fd_, p, left);
        if (n < 0 && errno == ESPIPE && seekable) {
            seekable = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        offset += off_t(n);
        left -= size_t(n);
    }
    // Cut what is left of longer old content. When the size is not known, always cut (a
    // file that is not regular refuses it, as it did before).
    const off_t length = off_t(content.size());
    if (!regular() || info_.st_size > length) {
        [[maybe_unused]] const int cut = ::ftruncate(fd_, length);
    }
    if (regular()) info_.st_size = length;
}

bool HandOffInput::open(const char* path) { return openWith(path, O_RDONLY | O_CLOEXEC); }

bool HandOffInput::readAll(std::string& text) {
    text.clear();
    if (fd_ < 0) return false;
    // One byte more than the size, so a file read whole comes back short: its end.
    const bool sized = regular();
    size_t want = sized ? size_t(info_.st_size) + 1 : 4096;
    size_t used = 0;
    for (;;) {
        text.resize(used + want);
        const ssize_t n = ::read(fd_, text.data() + used, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            text.resize(used);
            return false;
        }
        used += size_t(n);
        if (n == 0 || (sized && size_t(n) < want)) break;
        want = 1 << 14;
    }
    text.resize(used);
    return true;
}

}  // namespace doc_classifier
