// "Template.dic": every input either loads or is refused with the empty-item message; the
// loaded slots then build the features of every word of a few sentences, with and without
// tags for the T items.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ne_tagger/sentence.h"
#include "ne_tagger/templates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::scratchDir() + "/Template.dic";
    fuzz::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    ner::TemplateSet templates;
    std::string error;
    if (!templates.load(path, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    static const char* const kSentences[] = {
        "\xC4\xB3\xA1\xF9\xA1\xF9\xC8\xCB/nh a/v b/ns",  // 某※※人/nh a/v b/ns
        "x/n",
        "a/b c d/ e/f/g",
    };
    std::vector<ner::WordRecord> words;
    std::vector<std::string> context;
    const std::vector<std::string_view> tags = {"O", "B-Ns", "I-Ns", "B-Nh"};
    auto tagAt = [&](size_t p) { return tags[p % tags.size()]; };
    auto noTag = [](size_t) { return std::string_view(); };
    for (const char* sentence : kSentences) {
        ner::parseSentence(sentence, ' ', words);
        for (size_t i = 0; i < words.size(); ++i) {
            ner::buildContext(templates, i, words, tagAt, context);
            ner::buildContext(templates, i, words, noTag, context);
        }
    }
    if (templates.firstTagSlot() < 1 || templates.firstTagSlot() > ner::kTemplateCount + 1) __builtin_trap();
    return 0;
}
