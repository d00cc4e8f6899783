// Files as the libraries use them: an owning FILE* handle that closes itself, and whole-file
// reading into any byte container (std::string, or the model reader's large-page vector).
#pragma once
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

namespace common {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Closes its file when it goes out of scope; `std::fclose(handle.release())` where the
// result of the close matters (a file written).
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

inline FileHandle openFile(const std::string& path, const char* mode) {
    return FileHandle(std::fopen(path.c_str(), mode));
}

// Whether `path` names a directory, or a regular file (links followed).
inline bool isDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
inline bool isFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Appends the rest of an open stream to `out`. False on a read error.
template <class Bytes>
bool appendAll(std::FILE* file, Bytes& out) {
    char buffer[1 << 14];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.insert(out.end(), buffer, buffer + got);
    return !std::ferror(file);
}

// Reads a whole file into `out`: one read of the file's size for a regular file (the model
// files are large), in chunks otherwise (a pipe). False when it cannot be opened or read
// (a directory, say).
template <class Bytes>
bool readWholeFile(const std::string& path, Bytes& out) {
    FileHandle file = openFile(path, "rb");
    if (!file) return false;
    out.clear();
    struct stat info;
    if (::fstat(::fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode)) {
        out.resize(size_t(info.st_size));
        out.resize(std::fread(out.data(), 1, out.size(), file.get()));
        if (std::ferror(file.get())) return false;
    }
    return appendAll(file.get(), out);  // the rest: all of a pipe, or what a file grew by
}

}  // namespace common
