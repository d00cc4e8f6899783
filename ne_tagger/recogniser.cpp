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
    if (words.empty() || shared_.model.model.empty()) return;

    writeOutput(format, words, tags, options, out);
}

}  // namespace ner
