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

#include "ne_tagger/feature_lookup.h"
#include "ne_tagger/feature_text.h"
#include "ne_tagger/maxent/maxent_model.h"
#include "ne_tagger/sentence.h"
#include "ne_tagger/tag_feature_ids.h"
#include "ne_tagger/templates.h"

namespace ne_tagger {

constexpr int kBeamWidth = 5;

// One entry of a word's candidate list. The tag is held as the model's outcome id: two
// outcome ids are equal exactly when their names are byte for byte equal.
struct Candidate {
    int32_t back;  // index in the previous word's list; -1 for the first word
    int32_t tag;   // outcome id
    double cost;   // sum of -ln p over the path ending here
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

    // Fills `tags` from the complete candidate lists, one per word in the order of the
    // words searched (tag k is word k's). Leaves it empty when the sentence has no words
    // or the last list is empty (no model).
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

}  // namespace ne_tagger
