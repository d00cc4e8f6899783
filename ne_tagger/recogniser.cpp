// The per-sentence pipeline.
#include "ne_tagger/recogniser.h"

#include "ne_tagger/writers.h"

namespace ne_tagger {

bool NErecoger::tagWords(std::string_view text) {
    parseSentence(text, ' ', words_);
    tags_.clear();
    // Without a loaded model there is no best path: nothing is tagged.
    const TaggerModel& tagger = shared_.model;
    if (words_.empty() || tagger.model.empty()) return false;

    searchBestPath(beam_, tagger.model, tagger.templates, tagger.tagFeatureIds, tagger.search, words_, tags_);
    if (tags_.size() != words_.size()) return false;  // a model without outcomes proposes nothing

    // The rule pass over words and tags runs here, before formatting.
    assembler_.assembleEntities(words_, tags_);
    return true;
}

void NErecoger::recognise(std::string_view text, const TagOptions& options, int format, std::string& out,
                          ShownPos shown) {
    out.clear();
    if (!tagWords(text)) return;
    if (shown)
        for (WordRecord& w : words_) {
            const std::string_view name = shown(w.pos);
            if (name.size() <= w.pos.size()) w.pos.assign(name.data(), name.size());
        }
    writeOutput(format, words_, tags_, options, out);
}

void NErecoger::recogniseTags(std::string_view text, const TagOptions& options, std::vector<std::string>& tags) {
    tags.clear();
    if (tagWords(text)) taggedFormTags(tags_, options, tags);
}

}  // namespace ne_tagger
