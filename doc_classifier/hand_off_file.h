// The hand-off files (the test file and the result file), written and read on every
// classification with as few system calls as the steps allow: each content is built in
// memory and goes out in one write, and is read back in one read.
//
// A file is overwritten in place and then cut to its new length, only when it was longer,
// instead of being emptied first (fopen's "w"): ext4 flushes a file that was emptied by
// truncation and written again to disk when it is closed (its guard for files replaced
// that way), which costs milliseconds of waiting per call on a busy disk. The content
// afterwards is the same, byte for byte.
#pragma once
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace doc_classifier {

// Whether two stat results name the same file.
inline bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An open hand-off file with the stat result taken at opening: what the writer and the
// reader share.
class OpenHandOff {
public:
    OpenHandOff(const OpenHandOff&) = delete;
    OpenHandOff& operator=(const OpenHandOff&) = delete;
    // The file's identity and size when it was opened (nullptr when unknown).
    const struct stat* info() const { return known_ ? &info_ : nullptr; }

protected:
    OpenHandOff() = default;
    ~OpenHandOff();
    // open(2) with `flags` (retried on EINTR), then fstat(2). False when the open fails.
    bool openWith(const char* path, int flags, unsigned mode = 0);
    bool regular() const { return known_ && S_ISREG(info_.st_mode); }

    int fd_ = -1;
    bool known_ = false;
    struct stat info_ {};
};

// A hand-off file opened for writing, and for reading back where the file allows it: a
// classification writes a file and reads it again in its next step, and reading it
// through the descriptor it was written with saves opening it a second time.
class HandOffFile : public OpenHandOff {
public:
    // Opens `path` for writing, creating it (mode 0666 less the umask) when missing, as
    // fopen(path, "w") would but without emptying it. Also for reading when the file's
    // permissions allow that. False when opening for writing fails.
    bool open(const char* path);
    // Makes the file hold exactly `content`: written from the start over the old bytes in
    // one write, then cut to its length if it was longer. Write errors are not reported
    // (nor were they by the stdio writes this replaces).
    void replace(std::string_view content);
    // Replaces `text` with the file's content, read from its start in one read. False
    // (leaving the reading to a fresh open of the path) when the file is not open for
    // reading or is not a regular file of known size.
    bool readBack(std::string& text) const;

private:
    bool readable_ = false;
};

// A hand-off file opened for reading.
class HandOffInput : public OpenHandOff {
public:
    // Opens `path` for reading. False when that fails.
    bool open(const char* path);
    // Replaces `text` with the rest of the file: one read for a regular file whose size
    // is known (a shorter read than asked for is its end), chunks otherwise. False on a
    // read error (a directory, say).
    bool readAll(std::string& text);
};

}  // namespace doc_classifier
