// TermIndex: the vocabulary's terms in a hash table over their bytes, each with what a
// document needs of it (its rank in byte order, its weight, the feature number its weight
// goes to), so that a document costs one hash lookup per word instead of ordered-map
// lookups in three tables. Built once per loaded set of tables.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doc_classifier/source_tables.h"

namespace doc_classifier {

class TermIndex {
public:
    // What a term's weight does in the feature vector (the merge table's record for it).
    enum class Use : uint8_t {
        None,       // no merge record, or a counting key that is not a vocabulary term
        OwnNumber,  // empty counting key: the term's own number, unless already taken
        Merged,     // counting key naming a vocabulary term: added onto that term's number
    };
    struct Term {
        const std::string* text = nullptr;  // the vocabulary's own key
        double weight = 0;                  // the weight table's value, 0 without one
        int32_t feature = 0;                // the feature number the weight goes to (Use != None)
        Use use = Use::None;
    };

    // Indexes the terms of `vocabulary` (numbered in its byte order) with their records in
    // the other two tables, and remembers the tables' stamps. The tables must outlive the
    // index's use and stay unchanged while it is used (builtFrom tells).
    void build(const Vocabulary& vocabulary, const MergeTable& mergeTable, const WeightTable& weightTable);
    void clear();
    // Whether the index was built from exactly these tables as they are now.
    bool builtFrom(const Vocabulary& vocabulary, const MergeTable& mergeTable, const WeightTable& weightTable) const {
        return stamps_[0] == vocabulary.stamp() && stamps_[1] == mergeTable.stamp() &&
               stamps_[2] == weightTable.stamp();
    }

    // The number of `term` (its rank among the vocabulary's terms in byte order), or -1
    // when it is not a vocabulary term. Numbers ascend with the terms' byte order.
    int32_t find(std::string_view term) const;
    // find for every word, appending the numbers of those that are terms to `numbers` in
    // word order. The lookups go in passes (hashes, slots, key bytes) that ask for the
    // memory of all words before using any of it, so their cache misses overlap.
    // `hashes` is scratch space.
    void findAll(const std::vector<std::string>& words, std::vector<uint32_t>& numbers,
                 std::vector<uint64_t>& hashes) const;
    const Term& term(uint32_t number) const { return terms_[number]; }
    size_t size() const { return terms_.size(); }

private:
    // An occupied slot holds a term's number + 1, 32 bits of its hash and where its bytes
    // are in keys_, so a lookup reads the slot and the key bytes only.
    struct Slot {
        uint32_t tag = 0;
        uint32_t numberPlusOne = 0;
        uint32_t keyStart = 0;
        uint32_t keyLength = 0;
    };
    bool matches(const Slot& slot, std::string_view text) const;

    std::vector<Term> terms_;
    std::string keys_;  // every term's bytes, in number order
    std::vector<Slot> slots_;
    uint64_t mask_ = 0;
    uint64_t stamps_[3] = {0, 0, 0};  // no table has stamp 0
};

}  // namespace doc_classifier
