// FeatureText: the feature strings of a sentence, written back to back without checks.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace ne_tagger {

// The feature strings of a sentence, back to back. appendFeature writes through a Writer,
// a bare pointer into room reserved beforehand for the longest string the feature can
// be, so the appends have no checks and no calls.
class FeatureText {
public:
    class Writer {
    public:
        Writer(char* base, size_t size) : base_(base), end_(base + size) {}
        size_t size() const { return size_t(end_ - base_); }
        void resize(size_t n) { end_ = base_ + n; }  // only ever shrinks
        void push_back(char c) { *end_++ = c; }
        void append(const char* s, size_t n) {
            if (n > 16) {
                std::memcpy(end_, s, n);
                end_ += n;
                return;
            }
            // Words are short: copy without a library call.
            for (; n >= 4; n -= 4, s += 4, end_ += 4) std::memcpy(end_, s, 4);
            for (; n > 0; --n) *end_++ = *s++;
        }

    private:
        char* base_;
        char* end_;
    };

    size_t size() const { return size_; }
    std::string_view view(size_t begin, size_t end) const {
        return std::string_view(bytes_.data() + begin, end - begin);
    }
    void clear() { size_ = 0; }
    // A writer with room for `room` more bytes; commit() keeps what it wrote.
    Writer writer(size_t room) {
        if (bytes_.size() - size_ < room) bytes_.resize(std::max(2 * bytes_.size(), size_ + room + 1024));
        return Writer(bytes_.data(), size_);
    }
    void commit(const Writer& w) { size_ = w.size(); }

private:
    std::vector<char> bytes_;
    size_t size_ = 0;
};

}  // namespace ne_tagger
