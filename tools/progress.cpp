// The progress line; see progress.h.
#include "tools/progress.h"

#include <unistd.h>

#include <cstdio>

namespace tools {

namespace {
bool gProgressLineOpen = false;
}  // namespace

bool progressLineOpen() { return gProgressLineOpen; }
void setProgressLineOpen(bool open) { gProgressLineOpen = open; }

Progress::Progress(const char* program) : program_(program), enabled_(::isatty(2) == 1) {}

void Progress::advance(size_t lines) {
    lines_ += lines;
    // The first report comes at 1000 lines. If a batch takes the count from 900 to 3100, one line
    // is printed and the next report moves to 4000.
    if (!enabled_ || lines_ < nextReport_) return;
    while (nextReport_ <= lines_) nextReport_ += kStep;
    std::fprintf(stderr, "\r%s: %zu lines", program_, lines_);
    std::fflush(stderr);
    shown_ = true;
    setProgressLineOpen(true);
}

void Progress::finish() {
    // Nothing is printed when no progress line was shown, as in a run under 1000 lines.
    if (!shown_) return;
    std::fprintf(stderr, "\r%s: %zu lines, done\n", program_, lines_);
    std::fflush(stderr);
    shown_ = false;
    setProgressLineOpen(false);
}

}  // namespace tools
