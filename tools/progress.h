// The progress line of the programs on a terminal.
#pragma once
#include <cstddef>

namespace tools {

// "PROGRAM: N lines" on standard error, rewritten in place, only when standard error is a
// terminal; updated every kStep lines; finish() ends the line.
class Progress {
public:
    static constexpr size_t kStep = 1000;
    explicit Progress(const char* program);
    void advance(size_t lines);
    void finish();

private:
    const char* program_;
    bool enabled_;
    bool shown_ = false;
    size_t lines_ = 0;
    size_t nextReport_ = kStep;
};

// True while a progress line stands unfinished on the terminal: a message then starts on
// a line of its own (complain), and the next update writes a fresh progress line below it.
bool progressLineOpen();
void setProgressLineOpen(bool open);

}  // namespace tools
