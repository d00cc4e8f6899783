// NErecoger: one caller's working storage for tagging sentences, and `recognise`, the
// per-sentence pipeline (parse, beam search, rule pass, formatting). The lists keep their
// storage from call to call; the shared resources are only read.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ne_tagger/beam.h"
#include "ne_tagger/rules/entity_assembler.h"
#include "ne_tagger/sentence.h"
#include "ne_tagger/tag_set.h"
#include "ne_tagger/tagger_resources.h"

namespace ne_tagger {

class NErecoger {
public:
    explicit NErecoger(const TaggerResources& shared) : shared_(shared), assembler_(shared.rules, shared.switches) {}

    // How a host shows a word's part of speech in the output, when it is not as the model
    // read it (the marks of raw-text resources); a name longer than the word's own is not
    // taken, so the output stays within the room callers allocate.
    using ShownPos = std::string_view (*)(std::string_view pos);

    // Tags one sentence and writes the text of the given format into `out`, each word with
    // its part of speech as `shown` gives it (null: as in the sentence).
    void recognise(std::string_view text, const TagOptions& options, int format, std::string& out,
                   ShownPos shown = nullptr);
    // Tags one sentence and gives the tag the tagged format writes after each of its words,
    // in sentence order (writers.h: taggedFormTags); empty without a loaded model.
    void recogniseTags(std::string_view text, const TagOptions& options, std::vector<std::string>& tags);

private:
    // Parses, searches and runs the rule pass over one sentence into words_ and tags_;
    // false when there is nothing to write (no words, no model).
    bool tagWords(std::string_view text);

    const TaggerResources& shared_;
    Beam beam_;                  // candidate lists and the buffers of each model call
    EntityAssembler assembler_;  // the rule pass, over the shared rule base
    std::vector<WordRecord> words_;
    std::vector<std::string> tags_;  // one per word, in sentence order
};

}  // namespace ne_tagger
