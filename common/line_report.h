// The one way the libraries print a message line: text and line end go out in a single
// write(2) on the stream's descriptor, so lines that several threads (or processes sharing
// the descriptor) report at the same time never merge. Each library's reporter calls it.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Writes head, detail and "\n" to `stream` as one write(2), after flushing what the stdio
// stream still buffers so earlier output stays ahead of the line. Never throws.
void writeLine(std::FILE* stream, std::string_view head, std::string_view detail = {}) noexcept;

// A library's message line: written as writeLine writes it, or, while a MessageCollector
// lives on the calling thread, kept in that collector instead of printed. The libraries'
// reporters send every message through here; the exports never collect, so what they
// print is unchanged.
void writeMessage(std::FILE* stream, std::string_view text) noexcept;

// Collects the message lines of the libraries that the calling thread reports while it
// lives (writeMessage), so that a host learns a failure's message as a value instead of
// from a terminal or a redirected descriptor. Collectors nest: the innermost collects.
class MessageCollector {
public:
    MessageCollector();
    ~MessageCollector();
    MessageCollector(const MessageCollector&) = delete;
    MessageCollector& operator=(const MessageCollector&) = delete;

    // The lines in the order they came, without their line ends.
    const std::vector<std::string>& lines() const { return lines_; }
    // The lines joined by "; " (empty when there were none).
    std::string joined() const;

private:
    friend void writeMessage(std::FILE*, std::string_view) noexcept;
    std::vector<std::string> lines_;
    MessageCollector* outer_;
};

}  // namespace common
