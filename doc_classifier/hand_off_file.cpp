// HandOffFile: open(2) without O_TRUNC, write(2) from offset 0, ftruncate(2) to the length.
#include "doc_classifier/hand_off_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace doccls {

HandOffFile::~HandOffFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool HandOffFile::open(const char* path) {
    do {
        fd_ = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
    return fd_ >= 0;
}

void HandOffFile::replace(std::string_view content) {
    if (fd_ < 0) return;
    // Not seekable (a pipe, say): the bytes simply go out, as they would through stdio.
    ::lseek(fd_, 0, SEEK_SET);
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= size_t(n);
    }
    [[maybe_unused]] const int cut = ::ftruncate(fd_, off_t(content.size()));
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool HandOffFile::isFileOf(int fd) const {
    struct stat mine, other;
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::fstat(fd, &other) == 0 && sameFile(mine, other);
}

bool HandOffFile::isFileAt(const char* path) const {
    struct stat mine, other;
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::stat(path, &other) == 0 && sameFile(mine, other);
}

}  // namespace doccls
