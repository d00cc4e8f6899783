// The hand-off files (the test file and the result file) are rewritten on every
// classification. They are overwritten in place and then cut to their new length instead
// of being emptied first (fopen's "w"): ext4 flushes a file that was emptied by truncation
// and written again to disk when it is closed (its guard for files replaced that way),
// which costs milliseconds of waiting per call on a busy disk. The content afterwards is
// the same, byte for byte.
#pragma once
#include <string_view>

namespace doccls {

class HandOffFile {
public:
    HandOffFile() = default;
    HandOffFile(const HandOffFile&) = delete;
    HandOffFile& operator=(const HandOffFile&) = delete;
    ~HandOffFile();

    // Opens `path` for writing, creating it (mode 0666 less the umask) when missing, as
    // fopen(path, "w") would but without emptying it. False when that fails.
    bool open(const char* path);
    // Makes the file hold exactly `content`: written from the start over the old bytes,
    // then cut to its length. Write errors are not reported (nor were they by the stdio
    // writes this replaces).
    void replace(std::string_view content);
    // Whether the open file is the file open as `fd`, or the file at `path`.
    bool isFileOf(int fd) const;
    bool isFileAt(const char* path) const;

private:
    int fd_ = -1;
};

}  // namespace doccls
