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

namespace ner {

class NErecoger {
public:
    explicit NErecoger(const TaggerResources& shared) : assembler(shared.rules, shared.switches), shared_(shared) {}

    // Tags one sentence and writes the text of the given format into `out`.
    void recognise(std::string_view text, const TagOptions& options, int format, std::string& out);

    const TaggerResources& shared() const { return shared_; }

    Beam beam;                  // candidate lists and the buffers of each model call
    EntityAssembler assembler;  // the rule pass, over the shared rule base
    std::vector<WordRecord> words;
    std::vector<std::string> tags;  // one per word, last word first
    TagOptions options;

private:
    const TaggerResources& shared_;
};

}  // namespace ner
