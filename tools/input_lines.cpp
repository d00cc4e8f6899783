// Reading the programs' input lines; see input_lines.h.
#include "tools/input_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/line_reader.h"
#include "tools/cli.h"

namespace tools {

InputLines::InputLines(const char* program, std::vector<std::string> files)
    : program_(program), files_(std::move(files)) {
    // With "-" put in for an empty list, open() and interactive() need no separate case for
    // standard input.
    if (files_.empty()) files_.push_back("-");
}

InputLines::~InputLines() {
    // A file is still open here only when the caller stopped before the end of input. Standard
    // input is not this object's to close.
    if (current_ && current_ != stdin) std::fclose(current_);
}

// Tries the remaining names until one opens; on true, current_ is set and line numbers restart.
bool InputLines::open() {
    while (nextFile_ < files_.size()) {
        currentName_ = files_[nextFile_++];
        lineNumber_ = 0;
        if (currentName_ == "-") {
            current_ = stdin;
            currentName_ = "standard input";
            return true;
        }
        current_ = std::fopen(currentName_.c_str(), "rb");
        struct stat info;
        // Opening a directory for reading can succeed, with only the reads failing, so it is
        // turned away here. errno is set after fclose, which may change it.
        if (current_ && ::fstat(::fileno(current_), &info) == 0 && S_ISDIR(info.st_mode)) {
            std::fclose(current_);
            current_ = nullptr;
            errno = EISDIR;
        }
        if (current_) return true;
        complain(program_, "cannot read " + currentName_ + ": " + std::strerror(errno));
        failed_ = true;
    }
    return false;
}

bool InputLines::next(std::string& line, size_t& number) {
    for (;;) {
        if (!current_ && !open()) return false;
        // Cleared so that a reason is printed below only if this read set one.
        errno = 0;
        size_t length = 0;
        // Three bytes more than the limit, for a byte-order mark that does not count.
        if (common::readLineBounded(current_, line, maxLineBytes_ ? maxLineBytes_ + 3 : 0, length)) {
            number = ++lineNumber_;
            // The UTF-8 byte-order mark (U+FEFF), EF BB BF.
            if (number == 1 && skipUtf8Bom_ && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
                line.erase(0, 3);
                length -= 3;
            }
            problem_.clear();
            dropped_ = false;
            const size_t nul = line.find('\0');
            // With a limit of 10, a byte-order mark plus 10 bytes counts 13 - 3 = 10 and passes;
            // 11 bytes without a mark are dropped. This test precedes the NUL one, so a line with
            // both problems is reported as too long.
            if (maxLineBytes_ > 0 && length > maxLineBytes_) {
                problem_ = std::to_string(length) + " bytes long, over the limit of " + std::to_string(maxLineBytes_) +
                           " bytes";
                dropped_ = true;
                line.clear();
            } else if (nul != std::string::npos)
                problem_ = "holds a NUL byte (at byte " + std::to_string(nul + 1) + ")";
            return true;
        }
        if (std::ferror(current_)) {
            const int error = errno;
            complain(program_,
                     "error while reading " + currentName_ + (error ? std::string(": ") + std::strerror(error) : ""));
            failed_ = true;
        }
        if (current_ != stdin) std::fclose(current_);
        // A null current_ makes the next turn open the following file, after an error as after a
        // normal end.
        current_ = nullptr;
    }
}

// Looks at the whole list, not the current file, so the answer is the same before the first next()
// and throughout the run.
bool InputLines::interactive() const {
    for (const std::string& name : files_)
        if (name == "-" && ::isatty(0)) return true;
    return false;
}

}  // namespace tools
