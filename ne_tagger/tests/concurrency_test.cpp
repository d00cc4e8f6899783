// Several recognisers tagging at once on different threads against one loaded model and
// rule base must give exactly the single-threaded results.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/gbk.h"
#include "training/ner/maxent_writer.h"
#include "ne_tagger/recogniser.h"
#include "ne_tagger/tests/rule_files.h"

namespace {

// Tags the same 300 random sentences in three output formats, first on the main thread and then on
// four threads at once, and requires the texts to be identical. The rule files, a random model and
// the sentences are all finished before a second thread starts. From then on the threads only read
// the loaded resources and the sentences; each run of tagAll builds its own recogniser and writes
// to its own result vector.
TEST(Concurrency, FourThreadsGiveTheSingleThreadedResults) {
    ne_tagger_test::RuleDir dir;
    dir.write("Template.dic", "W0\nP0\nW-1/W0\nT-1\nT-1/P0\n");
    dir.write("rulefilelist.txt", "/patterns.txt 0\n/ns_end.txt 1\n");
    dir.write("patterns.txt", "zz zz #1 *1\nns n #1 *1\n");
    dir.write("ns_end.txt", "市\n");
    const char* const words[] = {"李明", "上海", "市", "参加", "会议", "北京", "公司"};
    const char* const pos[] = {"nh", "ns", "n", "v", "n", "ns", "n"};
    const char* const outcomes[] = {"O", "B-Nh", "I-Nh", "B-Ns", "I-Ns", "B-Ni", "I-Ni"};
    // A model with weights on every word, part of speech and previous tag.
    std::mt19937 rng(4);
    std::normal_distribution<double> weight(0.0, 1.5);
    maxent::ModelData model;
    model.outcomes.assign(std::begin(outcomes), std::end(outcomes));
    // Keeps the three model tables in step: each predicate lists all seven outcome ids and adds
    // seven values in that order. The 18 predicates (7 words, 4 parts of speech, 7 tags) therefore
    // need 126 values.
    auto addPredicate = [&](const std::string& name) {
        model.predicates.push_back(name);
        model.outcomeIds.push_back({0, 1, 2, 3, 4, 5, 6});
        for (int o = 0; o < 7; ++o) model.values.push_back(weight(rng));
    };
    for (const char* w : words) addPredicate(common::toGbk(std::string("1_") + w));
    for (const char* p : {"nh", "ns", "n", "v"}) addPredicate(std::string("2_") + p);
    for (const char* o : outcomes) addPredicate(std::string("4_") + o);
    maxent::writeBinaryModel(dir.path() + "/MEneBIO", model);

    ne_tagger::TaggerResources resources;
    testing::internal::CaptureStderr();
    ASSERT_EQ(resources.load(dir.path()), 1) << testing::internal::GetCapturedStderr();
    // The capture is still open after a successful load, because the assertion's message is
    // evaluated only on failure.
    testing::internal::GetCapturedStderr();

    std::vector<std::string> sentences;
    std::uniform_int_distribution<int> pick(0, 6), length(1, 30);
    for (int s = 0; s < 300; ++s) {
        std::string text;
        for (int n = length(rng); n > 0; --n) {
            // One index picks both word and part of speech, so a word keeps the same part of
            // speech throughout.
            const int k = pick(rng);
            text += std::string(words[k]) + "/" + pos[k] + " ";
        }
        sentences.push_back(common::toGbk(text));
    }
    auto tagAll = [&](std::vector<std::string>& out) {
        ne_tagger::NErecoger recogniser(resources);
        out.resize(sentences.size() * 3);
        // The second round runs the same recogniser again, with whatever state the first round
        // left in it.
        for (int round = 0; round < 2; ++round)
            for (size_t s = 0; s < sentences.size(); ++s)
                for (int format = 1; format <= 3; ++format)
                    recogniser.recognise(sentences[s], ne_tagger::TagOptions{}, format,
                                         out[s * 3 + size_t(format - 1)]);
    };
    std::vector<std::string> expected;
    tagAll(expected);
    // A model that marked nothing would make the comparison pass trivially, so more than 75 of the
    // 900 texts must contain a bracket.
    size_t marked = 0;
    for (const std::string& text : expected) marked += text.find('[') != std::string::npos;
    ASSERT_GT(marked, sentences.size() / 4) << "the fixture should mark entities";
    std::vector<std::vector<std::string>> results(4);
    std::vector<std::thread> threads;
    // std::thread copies its arguments, so std::ref is needed for the thread to fill the vector in
    // results itself.
    for (auto& result : results) threads.emplace_back(tagAll, std::ref(result));
    for (std::thread& t : threads) t.join();
    for (const auto& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
