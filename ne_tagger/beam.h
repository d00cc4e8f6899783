// The beam search over B-/I-/O tags: Beam::tagSentence keeps at most 5 candidates per word,
// scored by the model on the word's 23 template features for each candidate of the
// previous word; Beam::bestPath traces the cheapest path back into the tag list. All
// working storage lives privately in a Beam that the recogniser reuses, so tagging a word
// allocates nothing.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ne_tagger/maxent/maxent_model.h"
#include "ne_tagger/sentence.h"
#include "ne_tagger/templates.h"

namespace ner {

constexpr int kBeamWidth = 5;

// One entry of a word's candidate list. The tag is held as the model's outcome id: two
// outcome ids are equal exactly when their names are byte for byte equal.
struct Candidate {
    int32_t back;  // index in the previous word's list; -1 for the first word
    int32_t tag;   // outcome id
    double cost;   // sum of -ln p over the path ending here
};

class Beam;

// One lookup of a name (a feature string, a word's value) in a name table, carried through
// the steps of its staged lookup.
struct FeatureLookup {
    std::string_view name;
    uint64_t hash = 0;
    maxent::NameTable::Probe probe;
    int id = -1;
};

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

// The search over one sentence at a time. Its working storage (candidate lists, feature
// strings, lookups, sums) is private and kept from sentence to sentence, so tagging a word
// allocates nothing once the buffers have grown; from outside, a sentence goes in through
// tagSentence and the lists are only read.
class Beam {
public:
    // Tags `words`: empties the lists, prepares the tag-free features of every word, then
    // fills the candidate lists first word to last. Without outcomes the lists stay empty.
    // `tagIds` is built for this model and these templates (or cleared).
    void tagSentence(const maxent::MaxentModel& model, const TemplateSet& templates, const TagFeatureIds& tagIds,
                     const std::vector<WordRecord>& words);

    // Fills `tags` from the complete candidate lists, last word first. Leaves it empty when
    // the sentence has no words or the last list is empty (no model).
    void bestPath(const maxent::MaxentModel& model, std::vector<std::string>& tags) const;

    // The lists of the last sentence: one per word, at most kBeamWidth candidates each.
    size_t wordCount() const { return sizes_.size(); }
    size_t listSize(size_t i) const { return sizes_[i]; }
    const Candidate& candidate(size_t i, size_t j) const { return lists_[i * kBeamWidth + j]; }

private:
    // Empties the candidate lists and makes room for a sentence of `wordCount` words.
    void start(size_t wordCount);
    // Builds and looks up the features of every word that read no tag, and sums those of
    // the slots before the first tag-reading one: the part of every pass that does not
    // depend on the path. Run once per sentence, after start() and before tagWord.
    void prepareWords(const maxent::MaxentModel& model, const TemplateSet& templates, const TagFeatureIds& tagIds,
                      const std::vector<WordRecord>& words);
    // Fills candidate list i; lists 0 to i-1 must be complete and prepareWords must have
    // run for this sentence.
    void tagWord(const maxent::MaxentModel& model, const TemplateSet& templates, const TagFeatureIds& tagIds,
                 const std::vector<WordRecord>& words, size_t i);

    Candidate& entry(size_t i, size_t j) { return lists_[i * kBeamWidth + j]; }
    void append(size_t i, const Candidate& c) { lists_[i * kBeamWidth + sizes_[i]++] = c; }

    std::vector<Candidate> lists_;  // kBeamWidth entries reserved per word
    std::vector<uint8_t> sizes_;

    // The tag-free features of the whole sentence (prepareWords): their strings back to
    // back, their lookups, and per word the sums of the slots before the first
    // tag-reading one and the ids of the tag-free slots after it.
    FeatureText featureText_;
    std::vector<uint32_t> featureEnds_;
    std::vector<FeatureLookup> lookups_;
    std::vector<double> bases_;                             // word i at i * outcome count
    std::array<size_t, kTemplateCount> featureRoom_{};      // the longest feature per slot
    std::vector<std::array<int, kTemplateCount>> wordIds_;  // -1 where unknown or not tag-free
    // The tag-reading features of the passes over one word, and every pass's ids from the
    // first tag-reading slot on.
    FeatureText passText_;
    std::array<uint32_t, kBeamWidth * kTemplateCount> passEnds_{};
    std::array<FeatureLookup, kBeamWidth * kTemplateCount> passLookups_;
    std::array<std::array<int, kTemplateCount>, kBeamWidth> passIds_{};
    std::array<const int32_t*, kTemplateCount> valueRows_{};  // TagFeatureIds::valueRow per slot
    std::vector<const int32_t*> wordValueRows_;               // TagFeatureIds::wordValueRows
    std::vector<FeatureLookup> valueLookups_;                 // its lookups
    std::vector<int> posNumbers_;                             // TagFeatureIds::posNumbers
    std::vector<uint32_t> lookupTargets_;                     // word * kTemplateCount + slot - 1 of each lookup
    std::string valueText_;
    std::vector<double> accumulator_;     // sums, then probabilities, of one pass
    std::array<int, kBeamWidth> best_{};  // the most probable outcome ids of one pass
    std::vector<int> order_;              // all outcome ids ranked (more than 32 outcomes)
};

// The k most probable of up to 32 outcomes, most probable first, equal probabilities in id
// order: exactly the first k entries of MaxentModel::rankOutcomes, found without ranking
// the rest.
void topOutcomes(const double* probabilities, size_t count, size_t k, int* best);

}  // namespace ner
