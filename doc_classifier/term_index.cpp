// Building the term index in one ordered walk over the three tables (their keys share one
// order), and the lookup: open addressing with linear probing in a table at most half full;
// a slot keeps 32 bits of the hash, so a lookup compares bytes only with a likely match.
#include "doc_classifier/term_index.h"

#include "common/byte_hash.h"
#include "common/prefetch.h"

namespace doc_classifier {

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
        terms_.push_back(term);
    }

    // At most two thirds full.
    size_t capacity = 16;
    while (2 * capacity < 3 * terms_.size()) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (uint32_t n = 0; n < terms_.size(); ++n) {
        const std::string& text = *terms_[n].text;
        const uint64_t h = common::hashBytes(text);
        uint64_t at = h & mask_;
        while (slots_[at].numberPlusOne != 0) at = (at + 1) & mask_;
        slots_[at] = Slot{uint32_t(h >> 32), n + 1, uint32_t(keys_.size()), uint32_t(text.size())};
        keys_ += text;
    }
    stamps_[0] = vocabulary.stamp();
    stamps_[1] = mergeTable.stamp();
    stamps_[2] = weightTable.stamp();
}

bool TermIndex::matches(const Slot& slot, std::string_view text) const {
    return slot.keyLength == text.size() && common::sameBytes(keys_.data() + slot.keyStart, text.data(), text.size());
}

int32_t TermIndex::find(std::string_view text) const {
    if (slots_.empty()) return -1;
    const uint64_t h = common::hashBytes(text);
    const uint32_t tag = uint32_t(h >> 32);
    for (uint64_t at = h & mask_;; at = (at + 1) & mask_) {
        const Slot& slot = slots_[at];
        if (slot.numberPlusOne == 0) return -1;
        if (slot.tag == tag && matches(slot, text)) return int32_t(slot.numberPlusOne - 1);
    }
}

void TermIndex::findAll(const std::vector<std::string>& words, std::vector<uint32_t>& numbers,
                        std::vector<uint64_t>& hashes) const {
    if (slots_.empty()) return;
    hashes.resize(words.size());
    for (size_t w = 0; w < words.size(); ++w) {
        hashes[w] = common::hashBytes(words[w]);
        common::prefetchLine(&slots_[hashes[w] & mask_]);
    }
    for (size_t w = 0; w < words.size(); ++w) {
        const Slot& home = slots_[hashes[w] & mask_];
        if (home.numberPlusOne != 0 && home.tag == uint32_t(hashes[w] >> 32))
            common::prefetchLine(keys_.data() + home.keyStart);
    }
    for (size_t w = 0; w < words.size(); ++w) {
        const std::string_view text = words[w];
        const uint32_t tag = uint32_t(hashes[w] >> 32);
        for (uint64_t at = hashes[w] & mask_;; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.numberPlusOne == 0) break;
            if (slot.tag == tag && matches(slot, text)) {
                numbers.push_back(slot.numberPlusOne - 1);
                break;
            }
        }
    }
}

}  // namespace doc_classifier
