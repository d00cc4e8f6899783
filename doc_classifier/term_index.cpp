// Building the term index in one ordered walk over the three tables (their keys share one
// order), and the lookup: open addressing with linear probing in a table at most half full;
// a slot keeps 32 bits of the hash, so a lookup compares bytes only with a likely match.
#include "doc_classifier/term_index.h"

#include <cstring>

namespace doccls {
namespace {

uint64_t mix(uint64_t x) {
    x ^= x >> 31;
    x *= 0x7fb5d329728ea185ull;
    x ^= x >> 27;
    x *= 0x81dadef4bc2dd44dull;
    x ^= x >> 33;
    return x;
}

// Eight bytes at a time; the length goes into the seed so "a" and "a\0" differ.
uint64_t hashTerm(std::string_view text) {
    const char* p = text.data();
    size_t left = text.size();
    uint64_t h = 0x9e3779b97f4a7c15ull * (uint64_t(left) + 1);
    while (left > 8) {
        uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        h = (h ^ chunk) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 29;
        p += 8;
        left -= 8;
    }
    uint64_t chunk = 0;
    if (left > 0) std::memcpy(&chunk, p, left);
    return mix(h ^ chunk);
}

}  // namespace

void TermIndex::clear() {
    terms_.clear();
    terms_.shrink_to_fit();
    keys_.clear();
    keys_.shrink_to_fit();
    slots_.clear();
    slots_.shrink_to_fit();
    mask_ = 0;
    stamps_[0] = stamps_[1] = stamps_[2] = 0;
}

void TermIndex::build(const Vocabulary& vocabulary, const MergeTable& mergeTable, const WeightTable& weightTable) {
    clear();
    size_t bytes = 0;
    for (const auto& entry : vocabulary) bytes += entry.first.size();
    terms_.reserve(vocabulary.size());
    keys_.reserve(bytes);

    // The merge and weight tables are walked beside the vocabulary: all three are in the
    // same byte order, so a term's record is found by stepping forward, not by a lookup.
    auto merge = mergeTable.begin();
    auto weight = weightTable.begin();
    const std::less<> before;
    for (const auto& [text, number] : vocabulary) {
        Term term;
        term.text = &text;
        while (weight != weightTable.end() && before(weight->first, text)) ++weight;
        if (weight != weightTable.end() && weight->first == text) term.weight = weight->second;
        while (merge != mergeTable.end() && before(merge->first, text)) ++merge;
        if (merge != mergeTable.end() && merge->first == text) {
            if (merge->second.empty()) {
                term.use = Use::OwnNumber;
                term.feature = number;
            } else if (auto key = vocabulary.find(merge->second); key != vocabulary.end()) {
                term.use = Use::Merged;
                term.feature = key->second;
            }
        }
        term.keyStart = uint32_t(keys_.size());
        term.keyLength = uint32_t(text.size());
        keys_ += text;
        terms_.push_back(term);
    }

    size_t capacity = 16;
    while (capacity < 2 * terms_.size()) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (uint32_t n = 0; n < terms_.size(); ++n) {
        const uint64_t h = hashTerm(*terms_[n].text);
        uint64_t at = h & mask_;
        while (slots_[at].numberPlusOne != 0) at = (at + 1) & mask_;
        slots_[at] = Slot{uint32_t(h >> 32), n + 1};
    }
    stamps_[0] = vocabulary.stamp();
    stamps_[1] = mergeTable.stamp();
    stamps_[2] = weightTable.stamp();
}

int32_t TermIndex::find(std::string_view text) const {
    if (slots_.empty()) return -1;
    const uint64_t h = hashTerm(text);
    const uint32_t tag = uint32_t(h >> 32);
    for (uint64_t at = h & mask_;; at = (at + 1) & mask_) {
        const Slot slot = slots_[at];
        if (slot.numberPlusOne == 0) return -1;
        if (slot.tag != tag) continue;
        const Term& term = terms_[slot.numberPlusOne - 1];
        if (term.keyLength == text.size() &&
            (text.empty() || std::memcmp(keys_.data() + term.keyStart, text.data(), text.size()) == 0))
            return int32_t(slot.numberPlusOne - 1);
    }
}

}  // namespace doccls
