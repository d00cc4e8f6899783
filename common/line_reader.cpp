// Line reading shared by the resource readers.
#include "common/line_reader.h"

namespace common {

// Splits a stream or a text in memory into lines: the stream readers copy byte by byte up to LF or
// end of file, while the cursor hands out views that last only as long as its text.
bool readLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(char(c));
    }
    if (!any) return false;
    if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool readLineBounded(std::FILE* file, std::string& line, size_t maxBytes, size_t& length) {
    line.clear();
    length = 0;
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (maxBytes == 0 || length < maxBytes) line.push_back(char(c));
        ++length;
    }
    if (!any) return false;
    // A cut line fails the length test, as its last kept byte is not its end: "ab\rcd" bounded to
    // 3 keeps "ab\r" with length 5.
    if (c == '\n' && length == line.size() && !line.empty() && line.back() == '\r') {
        line.pop_back();
        --length;
    }
    return true;
}

bool LineCursor::next(std::string_view& line) {
    // After a final LF pos_ equals the size, so no extra empty line follows.
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) {
        line = text_.substr(pos_);
        pos_ = text_.size();
        return true;
    }
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    return true;
}

}  // namespace common
