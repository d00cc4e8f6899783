// The per-sentence pipeline.
#include "ne_tagger/recogniser.h"

#include "ne_tagger/writers.h"

namespace ner {

void NErecoger::recognise(std::string_view text, const TagOptions& callOptions, int format, std::string& out) {
    options = callOptions;
    out.clear();
    parseSentence(text, ' ', words);
    tags.clear();
    // Without a loaded model there is no best path: the output stays empty.
    const TaggerModel& tagger = shared_.model;
    if (words.empty() || tagger.model.empty()) return;

    tagSentence(tagger.model, tagger.templates, tagger.tagFeatureIds, words, beam);
    bestPath(tagger.model, beam, tags);
    if (tags.size() != words.size()) return;  // a model without outcomes proposes nothing

    // The rule pass over words and tags runs here, before formatting.
    assembler.assembleEntities(words, tags);
    writeOutput(format, words, tags, options, out);
}

}  // namespace ner
