// WordMap: words (runs of code points) to small numbers, for the per-token lookups of the
// raw-text path (the part-of-speech lexicon). The words live back to back in one array and
// the slots are open-addressed, so a lookup hashes the token's own code points in place:
// no key is built and no list of nodes is walked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/byte_hash.h"

namespace segmenter {

class WordMap {
public:
    static constexpr uint32_t kAbsent = UINT32_MAX;

    // Sets the value of a word (a later value of the same word replaces the earlier one).
    void set(const char32_t* word, size_t length, uint32_t value);
    // The value of a word, or kAbsent.
    uint32_t find(const char32_t* word, size_t length) const;
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        uint32_t start, length, value;
    };
    static uint64_t hash(const char32_t* word, size_t length) {
        return common::hashBytes(std::string_view(reinterpret_cast<const char*>(word), length * sizeof(char32_t)));
    }
    bool same(const Entry& e, const char32_t* word, size_t length) const;
    void rehash(size_t capacity);

    std::vector<char32_t> text_;   // every word, back to back
    std::vector<Entry> entries_;   // in order of first appearance
    std::vector<uint32_t> slots_;  // entry index + 1; 0 is empty; power-of-two size
};

}  // namespace segmenter
