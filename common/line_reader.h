// Line reading for resource files: a line ends at LF, a CR directly before the LF is not
// part of it, and the last line needs no line end.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "common/file_io.h"  // readWholeFile, which the resource readers use beside readLine

namespace common {

// Reads the next line from an open stream into `line` (without its line end).
// Returns false at end of file when nothing was read.
bool readLine(std::FILE* file, std::string& line);

// readLine that keeps at most `maxBytes` bytes of the line (0: no bound): the rest of a
// longer line is read and dropped, so a line of any length (a file without line ends,
// /dev/zero) takes bounded memory. `length` is the whole line's length in bytes (without
// its LF); it is more than `maxBytes` exactly when bytes were dropped.
bool readLineBounded(std::FILE* file, std::string& line, size_t maxBytes, size_t& length);

// Walks the lines of text held in memory, with the same line rule as readLine.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}
    bool next(std::string_view& line);
    bool atEnd() const { return pos_ >= text_.size(); }
    size_t position() const { return pos_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace common
