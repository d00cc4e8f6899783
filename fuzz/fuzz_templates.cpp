// "Template.dic": every input either loads or is refused with the empty-item message; the
// loaded slots then build the features of every word of a few sentences, with and without
// tags for the T items. The sentences hold the words the character items must take apart
// safely: two-byte characters (one with a trail byte below 0x80), one-byte words, an empty
// word and words ending in a lone lead byte; the character helpers' results are checked to
// be a prefix, a suffix and a count of the word.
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
    ne_tagger::TemplateSet templates;
    if (common::Status read = templates.load(path); !read) {
        if (read.message().empty()) __builtin_trap();
        return 0;
    }
    static const char* const kSentences[] = {
        "\xC4\xB3\xA1\xF9\xA1\xF9\xC8\xCB/nh a/v b/ns",  // 某※※人/nh a/v b/ns
        "x/n", "a/b c d/ e/f/g",
        "\xD6\xD0\xB9\xFA/ns \x81\x40@/n /w \xD6/x 7/m \xA3\xB7\xA3\xC1/nz a\xB9/n \xA3/w",  // 中国 丂@ ７Ａ
    };
    std::vector<ne_tagger::WordRecord> words;
    std::vector<std::string> context;
    const std::vector<std::string_view> tags = {"O", "B-Ns", "I-Ns", "B-Nh"};
    auto tagAt = [&](size_t p) { return tags[p % tags.size()]; };
    auto noTag = [](size_t) { return std::string_view(); };
    for (const char* sentence : kSentences) {
        ne_tagger::parseSentence(sentence, ' ', words);
        for (const ne_tagger::WordRecord& w : words) {
            const std::string_view word = w.word;
            for (size_t count = 0; count <= 4; ++count) {
                const std::string_view first = ne_tagger::gbkFirstChars(word, count),
                                       last = ne_tagger::gbkLastChars(word, count);
                if (word.substr(0, first.size()) != first) __builtin_trap();
                if (last.size() > word.size() || word.substr(word.size() - last.size()) != last) __builtin_trap();
                if (count >= ne_tagger::gbkCharCount(word) && (first != word || last != word)) __builtin_trap();
            }
            if ((ne_tagger::gbkShape(word) == 0) != word.empty()) __builtin_trap();
        }
        for (size_t i = 0; i < words.size(); ++i) {
            ne_tagger::buildContext(templates, i, words, tagAt, context);
            ne_tagger::buildContext(templates, i, words, noTag, context);
        }
    }
    if (templates.firstTagSlot() < 1 || templates.firstTagSlot() > ne_tagger::kTemplateCount + 1) __builtin_trap();
    return 0;
}
