/*
 * Stores words in insertion order and finds them through a table of slots probed linearly from the
 * word's hash. A slot leads to an entry, and the entry to its characters in the shared text array.
 * Growth rebuilds only the slots, so entries and text stay put.
 */
#include "segmenter/word_map.h"

#include <algorithm>

namespace segmenter {

bool WordMap::same(const Entry& e, const char32_t* word, size_t length) const {
    return e.length == length && std::equal(word, word + length, text_.begin() + e.start);
}

uint32_t WordMap::find(const char32_t* word, size_t length) const {
    if (slots_.empty()) return kAbsent;
    const size_t mask = slots_.size() - 1;
    // Ends because set keeps at least half the slots empty; the mask wraps the probe to slot 0.
    for (size_t s = size_t(hash(word, length)) & mask;; s = (s + 1) & mask) {
        const uint32_t k = slots_[s];
        if (k == 0) return kAbsent;
        const Entry& e = entries_[k - 1];
        if (same(e, word, length)) return e.value;
    }
}

void WordMap::set(const char32_t* word, size_t length, uint32_t value) {
    // At most half full, so a probe for an absent word ends within a few slots.
    if ((entries_.size() + 1) * 2 > slots_.size()) rehash(std::max<size_t>(16, slots_.size() * 2));
    // Taken after any rehash, since growth changes the mask. With 16 slots, the ninth word doubles
    // them to 32.
    const size_t mask = slots_.size() - 1;
    size_t s = size_t(hash(word, length)) & mask;
    for (; slots_[s] != 0; s = (s + 1) & mask) {
        Entry& e = entries_[slots_[s] - 1];
        if (same(e, word, length)) {
            e.value = value;
            return;
        }
    }
    // The start is the text's length before the word is appended.
    entries_.push_back({uint32_t(text_.size()), uint32_t(length), value});
    text_.insert(text_.end(), word, word + length);
    slots_[s] = uint32_t(entries_.size());
}

void WordMap::rehash(size_t capacity) {
    slots_.assign(capacity, 0);
    const size_t mask = capacity - 1;
    for (size_t k = 0; k < entries_.size(); ++k) {
        const Entry& e = entries_[k];
        // Entries are distinct already, so any free slot will do without comparing words.
        size_t s = size_t(hash(text_.data() + e.start, e.length)) & mask;
        while (slots_[s] != 0) s = (s + 1) & mask;
        slots_[s] = uint32_t(k + 1);
    }
}

}  // namespace segmenter
