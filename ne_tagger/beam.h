// The beam search over B-/I-/O tags: tagWord keeps at most 5 candidates per word, scored
// by the model on the word's 23 template features for each candidate of the previous word;
// bestPath traces the cheapest path back into the tag list. All working storage lives in a
// Beam that the recogniser reuses, so tagging a word allocates nothing.
#pragma once
#include <array>
#include <cstdint>
#include <string>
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

class Beam {
public:
    // Empties the candidate lists and makes room for a sentence of `wordCount` words.
    void start(size_t wordCount);

    size_t wordCount() const { return sizes_.size(); }
    size_t listSize(size_t i) const { return sizes_[i]; }
    const Candidate& candidate(size_t i, size_t j) const { return lists_[i * kBeamWidth + j]; }
    Candidate& candidate(size_t i, size_t j) { return lists_[i * kBeamWidth + j]; }
    void append(size_t i, const Candidate& c) { lists_[i * kBeamWidth + sizes_[i]++] = c; }

    // Working storage of one model call, kept from call to call.
    std::array<std::string, 23> context;       // the feature strings, slot order
    std::array<int, 23> featureIds{};          // their predicate ids (or -1)
    std::vector<double> base;                  // sums of the features every pass shares
    std::vector<double> accumulator;           // sums, then probabilities, of one pass
    std::vector<int> order;                    // outcome ids, most probable first

private:
    std::vector<Candidate> lists_;  // kBeamWidth entries reserved per word
    std::vector<uint8_t> sizes_;
};

// Fills candidate list i; lists 0 to i-1 must be complete. Without outcomes the list stays
// empty.
void tagWord(const maxent::MaxentModel& model, const TemplateSet& templates, const std::vector<WordRecord>& words,
             size_t i, Beam& beam);

// Fills `tags` from the complete candidate lists, last word first. Leaves it empty when
// the sentence has no words or the last list is empty (no model).
void bestPath(const maxent::MaxentModel& model, const Beam& beam, std::vector<std::string>& tags);

}  // namespace ner
