// The programs' input: lines from the named files in turn, read in bounded memory, with
// their numbers and what keeps a line from going to a library as it is.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace tools {

// Input lines from the named files in turn (standard input when there are none or for
// "-"). Line ends are LF, with a CR before it dropped. Counts lines across files. A file
// that cannot be opened or read (a directory, say) is reported with the reason and skipped.
class InputLines {
public:
    InputLines(const char* program, std::vector<std::string> files);
    ~InputLines();
    // Skip a UTF-8 byte-order mark at the start of each file (for UTF-8 input only: in GBK
    // those three bytes are text).
    void setSkipUtf8Bom(bool skip) { skipUtf8Bom_ = skip; }
    // Lines longer than this many bytes get a problem() and are not kept (dropped() is
    // true, the line given back is empty): reading one takes bounded memory however long
    // it is. 0 sets no limit.
    void setMaxLineBytes(size_t bytes) { maxLineBytes_ = bytes; }
    // Next line and its number within its file; false when all input is read.
    bool next(std::string& line, size_t& number);
    // Why the line just read cannot go to a library as it is, or empty: a NUL byte (the
    // libraries take C strings, so they would see only the text before it) or a length
    // over the limit. The caller reports it and passes the line through, or, when it was
    // dropped, writes an empty line in its place.
    const std::string& problem() const { return problem_; }
    bool dropped() const { return dropped_; }
    const std::string& currentName() const { return currentName_; }
    bool failed() const { return failed_; }  // a file could not be opened or read
    bool interactive() const;                // reading from a terminal

private:
    bool open();
    const char* program_;
    std::vector<std::string> files_;
    size_t nextFile_ = 0;
    std::FILE* current_ = nullptr;
    std::string currentName_;
    size_t lineNumber_ = 0;
    bool failed_ = false;
    bool skipUtf8Bom_ = false;
    size_t maxLineBytes_ = 0;
    std::string problem_;
    bool dropped_ = false;
};

}  // namespace tools
