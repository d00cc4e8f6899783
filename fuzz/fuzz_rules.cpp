// The rule list with its rule files and the pattern file. The input holds up to twelve
// files separated by "\n----\n" lines: "rulefilelist.txt", then "f1", "f2" ... (which the
// list names as "/f1 0" and so on). The last part is also read as a sentence; its words
// get tags from their bytes, and the rule pass and the writers run over it with the
// loaded rules, again after the pattern texts are released.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ne_tagger/rules/entity_assembler.h"
#include "ne_tagger/rules/rule_base.h"
#include "ne_tagger/sentence.h"
#include "ne_tagger/tagger_resources.h"
#include "ne_tagger/writers.h"

namespace {

constexpr size_t kMaxFiles = 12;
const std::string_view kTags[] = {"O",    "B-Nh", "I-Nh", "B-Ni", "I-Ni", "B-Ns", "I-Ns", "B-Nz",
                                  "I-Nz", "B-Nt", "I-Nt", "B-Nr", "I-Nr", "B-Nm", "I-Nm", "X"};

void runPass(const ne_tagger::RuleBase& rules, const ne_tagger::Switches& switches,
             const std::vector<ne_tagger::WordRecord>& words) {
    std::vector<std::string> tags(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        unsigned sum = 0;
        for (unsigned char c : words[i].word) sum += c;
        tags[i].assign(kTags[sum % 16]);
    }
    ne_tagger::EntityAssembler assembler(rules, switches);
    assembler.assembleEntities(words, tags);
    std::string out;
    for (int format : {1, 2, 3}) ne_tagger::writeOutput(format, words, tags, ne_tagger::TagOptions{}, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::scratchDir();
    const std::vector<std::string_view> parts =
        fuzz::splitParts(std::string_view(reinterpret_cast<const char*>(data), size), kMaxFiles);
    // Files of the previous input must not be found by this one.
    std::remove((dir + "/rulefilelist.txt").c_str());
    for (size_t k = 1; k < kMaxFiles; ++k) std::remove((dir + "/f" + std::to_string(k)).c_str());
    fuzz::writeFile(dir + "/rulefilelist.txt", parts[0]);
    for (size_t k = 1; k < parts.size(); ++k) fuzz::writeFile(dir + "/f" + std::to_string(k), parts[k]);

    static ne_tagger::RuleBase rules;  // allocated once, like the library's
    static ne_tagger::Switches switches;
    rules.clear();
    (void)rules.loadRules(dir);  // a failed load keeps what it read: tag with that

    std::vector<ne_tagger::WordRecord> words;
    ne_tagger::parseSentence(parts.back(), ' ', words);
    runPass(rules, switches, words);
    switches.set(1, 0, 1);
    runPass(rules, switches, words);
    switches.set(1, 1, 1);
    rules.releasePatterns();
    runPass(rules, switches, words);
    return 0;
}
