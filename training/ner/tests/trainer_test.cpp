// The trainer: events built with the tagger's feature code, the cutoff, the event dump, and
// a model trained on a tiny separable set that the library's reader loads and that tags
// the training sentences back through the beam search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ne_tagger/beam.h"
#include "ne_tagger/maxent/maxent_model.h"
#include "training/ner/maxent_writer.h"
#include "ne_tagger/search_order.h"
#include "training/ner/maxent_trainer.h"

namespace {

training::Sentence sentence(std::vector<std::pair<std::string, std::string>> wordPos, std::vector<std::string> tags) {
    training::Sentence s;
    for (auto& [w, p] : wordPos) s.words.push_back(ne_tagger::WordRecord{w, p});
    s.tags = std::move(tags);
    return s;
}

// A scratch file of the running test's own: ctest runs the tests of this program as
// processes of their own at the same time, so a shared name would let one test read
// another's model.
std::string scratchPath(const char* name) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + test->test_suite_name() + "." + test->name() + "." + name;
}

ne_tagger::TemplateSet templates(const char* text) {
    ne_tagger::TemplateSet t;
    const common::Status read = t.loadFromText(text);
    EXPECT_TRUE(read.ok()) << read.message();
    return t;
}

// "x" after "a" is a one-word A entity, "x" after "b" continues a B entity: only the
// previous tag (T-1) and the words tell them apart.
std::vector<training::Sentence> separable() {
    std::vector<training::Sentence> set;
    for (int k = 0; k < 3; ++k) {
        set.push_back(sentence({{"a", "n"}, {"x", "n"}}, {"B-Ns", "O"}));
        set.push_back(sentence({{"b", "n"}, {"x", "n"}}, {"B-Ni", "I-Ni"}));
        set.push_back(sentence({{"c", "v"}, {"b", "n"}, {"x", "n"}}, {"O", "B-Ni", "I-Ni"}));
        set.push_back(sentence({{"c", "v"}, {"a", "n"}}, {"O", "B-Ns"}));
    }
    return set;
}

// A model of separable() under the templates, with the given cutoff and prior.
maxent::ModelData trainSeparable(const ne_tagger::TemplateSet& tpl, int cutoff, double sigma2,
                                 training::TrainReport& report) {
    training::TrainOptions options;
    options.sigma2 = sigma2;
    return training::trainModel(training::buildEvents(separable(), tpl, cutoff), options, report);
}

TEST(EventBuilding, FeaturesComeFromTheTemplatesWithGoldPreviousTags) {
    const auto tpl = templates("W0\nP-1/W0\nT-1\n");
    const training::EventSet events =
        training::buildEvents({sentence({{"b", "n"}, {"x", "m"}}, {"B-Ni", "I-Ni"})}, tpl, 1);
    ASSERT_EQ(events.size(), 2u);
    std::vector<std::string> second;
    for (uint32_t k = events.offsets[1]; k < events.offsets[2]; ++k)
        second.push_back(events.predicateNames[size_t(events.predicateIds[k])]);
    // Slots 4 to 23 are empty templates: each gives its constant "t_NULL" feature.
    ASSERT_EQ(second.size(), 23u);
    EXPECT_EQ(second[0], "1_x");
    EXPECT_EQ(second[1], "2_n/x");
    EXPECT_EQ(second[2], "3_B-Ni");
    EXPECT_EQ(second[3], "4_NULL");
    EXPECT_EQ(events.outcomeNames[size_t(events.outcomes[1])], "I-Ni");
    // Outcomes follow the tagger's tag order, not the order of appearance.
    EXPECT_EQ(events.outcomeNames, (std::vector<std::string>{"B-Ni", "I-Ni"}));
}

TEST(EventBuilding, CutoffDropsRarePredicatesAndDumpListsTheRest) {
    const auto tpl = templates("W0\n");
    const std::vector<training::Sentence> set = {sentence({{"a", "n"}, {"a", "n"}, {"z", "n"}}, {"O", "O", "B-Ns"})};
    const training::EventSet all = training::buildEvents(set, tpl, 1);
    const training::EventSet cut = training::buildEvents(set, tpl, 2);
    EXPECT_EQ(all.predicateNames.size(), 1u + 1u + 22u);  // 1_a, 1_z, 2_NULL .. 23_NULL
    EXPECT_EQ(cut.predicateNames.size(), 1u + 22u);       // 1_z is seen once
    EXPECT_EQ(cut.offsets[3] - cut.offsets[2], 22u);

    const std::string path = scratchPath("events.txt");
    ASSERT_TRUE(training::writeEvents(cut, path));
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 9), "O\t1_a 2_N");
    EXPECT_EQ(lines[2].substr(0, 12), "B-Ns\t2_NULL ");
    std::remove(path.c_str());
}

// Sentences that are not counted (ner-train --extra) are trained on but decide neither the
// cutoff nor which predicates get every outcome.
TEST(EventBuilding, UncountedSentencesAddEventsButNoPredicates) {
    const auto tpl = templates("W0\nT-1\n");
    training::Sentence copy = sentence({{"a", "n"}, {"q", "n"}, {"z", "n"}}, {"O", "B-Nh", "B-Ns"});
    copy.counted = false;
    const std::vector<training::Sentence> set = {sentence({{"a", "n"}, {"a", "n"}, {"z", "n"}}, {"O", "O", "B-Ns"}),
                                                 copy};
    const training::EventSet events = training::buildEvents(set, tpl, 2);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events.extra, (std::vector<uint8_t>{0, 0, 0, 1, 1, 1}));
    auto has = [&](const std::string& name) {
        return std::find(events.predicateNames.begin(), events.predicateNames.end(), name) !=
               events.predicateNames.end();
    };
    EXPECT_TRUE(has("1_a"));   // twice in the counted sentence
    EXPECT_FALSE(has("1_z"));  // once counted, once more in the copy: still under the cutoff
    EXPECT_FALSE(has("1_q"));  // only in the copy
    EXPECT_FALSE(has("2_B-Nh"));
    // The copy's outcome B-Nh is an outcome of the model, and its events carry the counted
    // predicates they hold: "1_a" and the empty slots 3 to 23 ("2_NULL", the first word's
    // T-1, is in one counted event only).
    EXPECT_NE(std::find(events.outcomeNames.begin(), events.outcomeNames.end(), "B-Nh"), events.outcomeNames.end());
    EXPECT_EQ(events.offsets[4] - events.offsets[3], 1u + 21u);

    // "1_a" is in two counted events and one uncounted: a threshold of 3 does not give it
    // every outcome, a threshold of 2 does.
    training::TrainOptions options;
    options.sigma2 = 1.0;
    training::TrainReport report;
    auto outcomesOfA = [&](int from) {
        options.allOutcomesFrom = from;
        const maxent::ModelData model = training::trainModel(events, options, report);
        for (size_t p = 0; p < model.predicates.size(); ++p)
            if (model.predicates[p] == "1_a") return model.outcomeIds[p].size();
        return size_t(0);
    };
    const size_t outcomes = events.outcomeNames.size();
    EXPECT_LT(outcomesOfA(3), outcomes);
    EXPECT_EQ(outcomesOfA(2), outcomes);
}

TEST(Training, LearnsASeparableSetAndTheLibraryLoadsTheModel) {
    const auto tpl = templates("W0\nP0\nW-1\nT-1\n");
    training::TrainReport report;
    const maxent::ModelData data = trainSeparable(tpl, 1, 100.0, report);
    EXPECT_GE(report.iterations, 1);
    EXPECT_LT(report.uniqueEvents, training::buildEvents(separable(), tpl, 1).size());  // repeated sentences merge

    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary form" : "text form");
        const std::string path = scratchPath("MEneBIO");
        binary ? maxent::writeBinaryModel(path, data) : maxent::writeTextModel(path, data);
        maxent::MaxentModel model;
        ASSERT_TRUE(model.load(path).ok());
        std::remove(path.c_str());

        // Each training event is predicted, with a clear margin.
        maxent::MaxentModel::Result result;
        std::vector<std::string> context;
        for (const auto& s : separable()) {
            auto gold = [&](size_t p) { return std::string_view(s.tags[p]); };
            for (size_t i = 0; i < s.words.size(); ++i) {
                ne_tagger::buildContext(tpl, i, s.words, gold, context);
                model.evaluate(context, result, true);
                EXPECT_EQ(result[0].first, s.tags[i]);
                EXPECT_GT(result[0].second, 0.8);
            }
        }
        // The beam search, with candidate tags for the T item, tags both readings of "x".
        for (const auto& s : separable()) {
            ne_tagger::TagFeatureIds tagIds;
            tagIds.build(model, tpl);
            ne_tagger::Beam beam;
            beam.tagSentence(model, tpl, tagIds, s.words);
            std::vector<std::string> tags;
            beam.bestPath(model, tags);
            EXPECT_EQ(tags, s.tags);
        }
    }
}

// A model trained on the sentences read backwards (ner-train --right-to-left), searched
// right to left over the sentences as read, gives their tags back in reading order, the
// two-word organisation with its B- on its first word as read. Read backwards, "x" is told
// apart by the word after it (W1: "a" or "b"), "b" by the tag before it.
TEST(Training, ARightToLeftModelTagsTheSentencesBackInReadingOrder) {
    const auto tpl = templates("W0\nP0\nW1\nT-1\n");
    std::vector<training::Sentence> reversed = separable();
    for (training::Sentence& s : reversed) ne_tagger::reverseForTraining(s.words, s.tags);
    training::TrainReport report;
    training::TrainOptions options;
    options.sigma2 = 100.0;
    const std::string path = scratchPath("MEneBIO");
    maxent::writeBinaryModel(path, training::trainModel(training::buildEvents(reversed, tpl, 1), options, report));
    maxent::MaxentModel model;
    ASSERT_TRUE(model.load(path).ok());
    std::remove(path.c_str());
    ne_tagger::TagFeatureIds tagIds;
    tagIds.build(model, tpl);
    ne_tagger::Beam beam;
    ne_tagger::SearchSettings rightToLeft;
    rightToLeft.order = ne_tagger::SearchOrder::RightToLeft;
    std::vector<std::string> tags;
    for (const auto& s : separable()) {
        std::vector<ne_tagger::WordRecord> words = s.words;
        ne_tagger::searchBestPath(beam, model, tpl, tagIds, rightToLeft, words, tags);
        EXPECT_EQ(tags, s.tags);
        ASSERT_EQ(words.size(), s.words.size());
        for (size_t k = 0; k < words.size(); ++k) EXPECT_EQ(words[k].word, s.words[k].word);  // restored
    }
}

TEST(Training, IsDeterministicWhateverTheThreadsAndThePriorShrinksWeights) {
    const auto tpl = templates("W0\nP0\nW-1\nT-1\n");
    const training::EventSet events = training::buildEvents(separable(), tpl, 1);
    training::TrainReport report;
    training::TrainOptions loose, tight;
    loose.sigma2 = 100.0;
    tight.sigma2 = 0.1;
    const std::string a = maxent::binaryModelBytes(training::trainModel(events, loose, report));
    const std::string b = maxent::binaryModelBytes(training::trainModel(events, loose, report));
    EXPECT_EQ(a, b);
    for (int threads : {1, 3}) {
        training::TrainOptions other = loose;
        other.threads = threads;
        EXPECT_EQ(maxent::binaryModelBytes(training::trainModel(events, other, report)), a) << threads << " threads";
    }
    double looseMax = 0, tightMax = 0;
    for (double v : training::trainModel(events, loose, report).values) looseMax = std::max(looseMax, std::abs(v));
    for (double v : training::trainModel(events, tight, report).values) tightMax = std::max(tightMax, std::abs(v));
    EXPECT_LT(tightMax, looseMax);
}

TEST(Training, AllOutcomesGivesEveryPairAWeightAndReachesALowerObjective) {
    const auto tpl = templates("W0\nP0\nW-1\nT-1\n");
    const training::EventSet events = training::buildEvents(separable(), tpl, 1);
    training::TrainOptions seen, all;
    seen.sigma2 = all.sigma2 = 1.0;
    all.allOutcomesFrom = 1;
    training::TrainReport seenReport, allReport;
    const maxent::ModelData seenModel = training::trainModel(events, seen, seenReport);
    const maxent::ModelData dense = training::trainModel(events, all, allReport);
    const size_t outcomes = events.outcomeNames.size();
    ASSERT_EQ(outcomes, 4u);
    EXPECT_EQ(allReport.parameters, events.predicateNames.size() * outcomes);
    EXPECT_LT(seenReport.parameters, allReport.parameters);
    // "1_x" is never B-Ns; the dense model learns that as a negative weight.
    size_t x = 0;
    while (x < dense.predicates.size() && dense.predicates[x] != "1_x") ++x;
    ASSERT_LT(x, dense.predicates.size());
    EXPECT_EQ(dense.outcomeIds[x], (std::vector<int32_t>{0, 1, 2, 3}));
    const auto& names = dense.outcomes;
    const size_t bNs = size_t(std::find(names.begin(), names.end(), "B-Ns") - names.begin());
    EXPECT_LT(dense.values[x * outcomes + bNs], 0.0);
    // The seen pairs are a subset of the parameters: the optimum can only be lower.
    EXPECT_LT(allReport.objective, seenReport.objective);
    // With a threshold, only the predicates seen often enough get every outcome: "5_NULL"
    // (an empty slot) is in every event, "1_a" in six of them.
    training::TrainOptions some = seen;
    some.allOutcomesFrom = 7;
    training::TrainReport someReport;
    const maxent::ModelData partial = training::trainModel(events, some, someReport);
    for (size_t p = 0; p < partial.predicates.size(); ++p) {
        if (partial.predicates[p] == "5_NULL") {
            EXPECT_EQ(partial.outcomeIds[p].size(), outcomes);
        }
        if (partial.predicates[p] == "1_a") {
            EXPECT_EQ(partial.outcomeIds[p], seenModel.outcomeIds[p]);
            EXPECT_LT(partial.outcomeIds[p].size(), outcomes);
        }
    }
    EXPECT_GT(someReport.parameters, seenReport.parameters);
    EXPECT_LT(someReport.parameters, allReport.parameters);
    // The dense model is a valid model file too.
    const std::string path = scratchPath("MEneBIO-dense");
    maxent::writeBinaryModel(path, dense);
    maxent::MaxentModel model;
    EXPECT_TRUE(model.load(path).ok());
    std::remove(path.c_str());
}

}  // namespace

TEST(Training, OutcomeBiasShiftsTheScoreOfItsTagInEveryCallAndNothingElse) {
    const auto tpl = templates("W0\nP0\nT-1\n");
    // Cutoff 4: the rare previous tags lose their T-1 predicates, which the bias must add.
    training::TrainReport report;
    const maxent::ModelData plain = trainSeparable(tpl, 4, 1.0, report);
    std::vector<std::string> previousTags = plain.outcomes;
    previousTags.push_back("NULL");
    ASSERT_EQ(previousTags.size(), 5u);
    const std::string other = plain.outcomes[0] == "O" ? plain.outcomes[1] : plain.outcomes[0];

    // Biases applied in turn, as ner-train's --o-bias and --bias do: the second one must
    // find the predicates the first one added or changed.
    const std::vector<std::vector<std::pair<std::string, double>>> cases = {
        {{"O", -0.7}},
        {{"O", -0.7}, {other, 0.4}},
    };
    for (const auto& biases : cases) {
        maxent::ModelData biased = plain;
        for (const auto& [tag, bias] : biases) EXPECT_EQ(training::addOutcomeBias(biased, tpl, tag, bias), 3);
        auto biasOf = [&biases](const std::string& tag) {
            double sum = 0.0;
            for (const auto& [name, bias] : biases)
                if (name == tag) sum += bias;
            return sum;
        };

        maxent::MaxentModel before, after;
        const std::string path = scratchPath("MEneBIO");
        maxent::writeBinaryModel(path, plain);
        ASSERT_TRUE(before.load(path).ok());
        maxent::writeBinaryModel(path, biased);
        ASSERT_TRUE(after.load(path).ok());
        std::remove(path.c_str());

        // Every previous tag the model can give, and NULL at the first word, with known and
        // unknown words: the log-odds of each tag against O move by exactly the difference
        // of their biases.
        maxent::MaxentModel::Result a, b;
        for (const std::string& previous : previousTags) {
            for (const char* word : {"a", "x", "unseen"}) {
                const std::vector<std::string> context = {std::string("1_") + word, "2_n", "3_" + previous};
                before.evaluate(context, a, false);
                after.evaluate(context, b, false);
                ASSERT_EQ(a.size(), b.size());
                auto probability = [](const maxent::MaxentModel::Result& r, const std::string& tag) {
                    for (const auto& [name, p] : r)
                        if (name == tag) return p;
                    return -1.0;
                };
                const double o0 = probability(a, "O"), o1 = probability(b, "O");
                for (const auto& [tag, p] : a) {
                    if (tag == "O") continue;
                    EXPECT_NEAR(std::log(probability(b, tag) / o1) - std::log(p / o0), biasOf(tag) - biasOf("O"), 1e-9)
                        << previous << " " << word << " " << tag << " (" << biases.size() << " biases)";
                }
            }
        }
    }

    maxent::ModelData copy = plain;
    EXPECT_THROW(training::addOutcomeBias(copy, templates("W0\nT-1/W0\n"), "O", -0.5), std::runtime_error);
    EXPECT_THROW(training::addOutcomeBias(copy, tpl, "no such tag", -0.5), std::runtime_error);
}
