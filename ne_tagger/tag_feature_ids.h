// TagFeatureIds: the predicate ids the beam search reads from tables built once per model
// load instead of building and looking up feature strings.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ne_tagger/feature_lookup.h"
#include "ne_tagger/maxent/maxent_model.h"
#include "ne_tagger/maxent/name_table.h"
#include "ne_tagger/sentence.h"
#include "ne_tagger/templates.h"

namespace ne_tagger {

class Beam;

// Predicate ids the search reads from tables built once per model load instead of building
// and looking up feature strings: the templates made of T items only ("T-1", "T-2/T-1"),
// for every combination of tags; and, indexed by the values of the words, the templates of
// the previous tag and a value ("T-1/W0"), of a single word or part of speech ("W-1",
// "P0"), and of two parts of speech ("P-1/P0"). Built from the same feature code and the
// model's own names, so the ids are those of the strings a pass would build. Read-only
// once built: any number of recognisers share it.
class TagFeatureIds {
public:
    void build(const maxent::MaxentModel& model, const TemplateSet& templates);
    void clear();

    // True when slot t is taken from the table.
    bool has(int t) const { return !slots_[size_t(t - 1)].ids.empty(); }
    // The predicate id (or -1) of slot t for word i in pass j.
    int id(int t, size_t i, size_t j, const Beam& beam) const;

    // Slots of the previous word's tag and one value of the current word ("T-1/W0",
    // "P0/T-1"): their features differ between passes only in the tag. The model's
    // predicates of such a slot are indexed at load by the value, each with a row of ids
    // by tag, so a word looks its value up once and every pass reads its tag's id from the
    // row, instead of building and looking up one string per pass.
    bool hasValueRows(int t) const { return valueSlots_[size_t(t - 1)].active; }
    // The row of word i (i > 0) for slot t: an id (or -1) per outcome; nullptr when no
    // predicate of the slot has the word's value. `scratch` holds the value while it is
    // looked up.
    const int32_t* valueRow(int t, size_t i, const std::vector<WordRecord>& words, std::string& scratch) const;

    // Slots of one word or part-of-speech item ("W-1", "P0"): their feature is the slot
    // number and that value, so the model's predicates of all such slots are indexed at
    // load by value, with a row of ids per value (one per such slot). A sentence looks up
    // each word and each part of speech once (wordValueRows, as a pipeline) and every slot
    // of that code, at any offset, reads its id from the row.
    bool hasSingleValue(int t) const { return singleColumn_[size_t(t - 1)] >= 0; }
    // For every word of the sentence, the row of its value of each code the single-value
    // slots use (W, P): word i's row of code number c at i * (number of codes) + c; nullptr
    // when no such predicate has the value, and for an empty value a row that holds each
    // slot's "t_NULL". `lookups` is working storage.
    void wordValueRows(const std::vector<WordRecord>& words, std::vector<const int32_t*>& rows,
                       std::vector<FeatureLookup>& lookups) const;
    // The id (or -1) of single-value slot t for word i, from the rows of the sentence.
    int singleValueId(int t, size_t i, const std::vector<WordRecord>& words,
                      const std::vector<const int32_t*>& rows) const;

    // Slots of two part-of-speech items ("P-1/P0"): "t_A/B" for the two values, indexed at
    // load by the pair of their numbers in a small table of the parts of speech that occur
    // in such predicates.
    static constexpr int kUseString = -2;  // a part of speech holding '/': build the string
    bool hasPosPair(int t) const { return !posPairs_[size_t(t - 1)].table.empty(); }
    // The number of each word's part of speech in that table (-1 when no such predicate has
    // it, kUseString when it holds a '/').
    void posNumbers(const std::vector<WordRecord>& words, std::vector<int>& numbers) const;
    // The id (or -1) of pair slot t for word i, or kUseString.
    int posPairId(int t, size_t i, const std::vector<WordRecord>& words, const std::vector<int>& numbers) const;

private:
    struct SlotIds {
        std::vector<int32_t> offsets;  // of the T items, in template order
        int32_t nullId = -1;           // the id of "t_NULL"
        std::vector<int32_t> ids;      // by the items' tags, first item least significant
    };
    struct ValueSlot {
        bool active = false;
        char code = 0;              // the value item's code (its offset is 0)
        bool tagFirst = true;       // "t_TAG/VALUE" rather than "t_VALUE/TAG"
        maxent::NameTable values;   // value -> row number
        std::vector<int32_t> rows;  // row r at r * outcomes
    };
    void buildValueRows(const maxent::MaxentModel& model, const TemplateSet& templates);

    std::array<SlotIds, kTemplateCount> slots_;
    std::array<ValueSlot, kTemplateCount> valueSlots_;
    size_t outcomes_ = 0;
    // Single-value slots: the column of each (-1 for other slots), its item's code and
    // offset, the id of its "t_NULL", and the value index.
    std::array<int, kTemplateCount> singleColumn_{};
    std::array<TemplateItem, kTemplateCount> singleItem_{};
    std::array<int, kTemplateCount> singleCodeOf_{};  // the number of the slot's code
    std::string singleCodes_;                         // the codes in use, by number
    std::vector<int32_t> singleNullRow_;              // "t_NULL" of each column: the row of an empty value
    std::array<int32_t, kTemplateCount> singleNull_{};
    size_t singleColumns_ = 0;
    maxent::NameTable singleValues_;   // value -> row
    std::vector<int32_t> singleRows_;  // row r at r * singleColumns_
    // Part-of-speech pair slots: their items, the id of "t_NULL", and the ids by pair
    // (a * posCount_ + b); the parts of speech are numbered by posValues_.
    struct PosPairSlot {
        TemplateItem first, second;
        int32_t nullId = -1;
        std::vector<int32_t> table;
    };
    std::array<PosPairSlot, kTemplateCount> posPairs_;
    maxent::NameTable posValues_;
    size_t posCount_ = 0;
};

}  // namespace ne_tagger
