// common::Status: what a step inside a library that can fail returns, the one failure
// convention of every library here. A step never prints: it returns ok, or a failure
// carrying the message line that says why (without its line end). The layer that owns a
// message (the one carrying out the export's steps) hands it to its library's reporter,
// which prints it once as a whole line (common/line_report.h).
#pragma once
#include <string>
#include <utility>

namespace common {

class [[nodiscard]] Status {
public:
    Status() = default;  // ok
    // A failure with its message; an empty message is a failure that prints nothing.
    static Status failure(std::string message) { return Status(std::move(message)); }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& message() const { return message_; }

private:
    explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}

    bool failed_ = false;
    std::string message_;
};

// printf-style formatting into a message (for the texts that take a path or a number).
std::string formatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace common
