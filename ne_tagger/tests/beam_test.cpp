// The beam search. A plain reference search, written the slow way (all 23 features built as
// strings for every pass, the model asked through evaluate, tags compared as strings), must
// give the very same candidate lists and costs as the library's beam on generated models
// whose weights come from a small set, so that equal probabilities and equal costs are
// common and the tie rules are exercised. The library's beam shares the tag-free features
// between passes, takes tag-only features from a table, pipelines its lookups and selects
// the top five without a full sort; the comparison covers each of those on a table of
// sentences and template files as well. A few hand-made cases pin the rules themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "ne_tagger/beam.h"
#include "ne_tagger/sentence.h"
#include "training/ner/maxent_writer.h"
#include "ne_tagger/tests/rule_files.h"

namespace {

struct RefCandidate {
    int back;
    std::string tag;
    double cost;
};

// The search as stated: every pass builds all features, evaluates the full context, and
// merges its proposals into the word's list, a new tag overwriting the costliest entry
// whatever it costs.
class ReferenceBeam {
public:
    ReferenceBeam(const maxent::MaxentModel& model, const ne_tagger::TemplateSet& templates,
                  const std::vector<ne_tagger::WordRecord>& words)
        : model_(model), templates_(templates), words_(words), lists_(words.size()) {}

    void run() {
        for (size_t i = 0; i < words_.size(); ++i) tagWord(i);
    }
    const std::vector<std::vector<RefCandidate>>& lists() const { return lists_; }

    // Tags in sentence order.
    std::vector<std::string> bestPath() const {
        std::vector<std::string> tags(words_.size());
        if (words_.empty() || lists_.back().empty()) return {};
        size_t best = 0;
        const auto& last = lists_.back();
        for (size_t m = 0; m < last.size(); ++m)
            if (last[m].cost <= last[best].cost) best = m;
        for (size_t w = words_.size(); w-- > 0;) {
            tags[w] = lists_[w][best].tag;
            best = size_t(lists_[w][best].back);
        }
        return tags;
    }

private:
    void tagWord(size_t i) {
        const size_t passes = i == 0 ? 1 : lists_[i - 1].size();
        for (size_t j = 0; j < passes; ++j) {
            std::vector<std::string> context(ne_tagger::kTemplateCount);
            auto tagAt = [&](size_t p) { return std::string_view(lists_[p][j].tag); };
            for (int t = 1; t <= ne_tagger::kTemplateCount; ++t)
                ne_tagger::buildFeature(t, templates_.slot(t), i, words_, tagAt, context[size_t(t - 1)]);
            maxent::MaxentModel::Result outcomes;
            model_.evaluate(context, outcomes, true);
            const size_t k = std::min<size_t>(5, outcomes.size());
            std::vector<RefCandidate>& list = lists_[i];
            // The first word's cost is -ln p itself (-0.0 for p = 1, where 0.0 - ln p is +0.0).
            const bool first = i == 0;
            auto cost = [first](double base, double p) { return first ? -std::log(p) : base - std::log(p); };
            const double base = first ? 0.0 : lists_[i - 1][j].cost;
            const int back = i == 0 ? -1 : int(j);
            if (list.empty()) {
                for (size_t r = 0; r < k; ++r)
                    list.push_back({back, outcomes[r].first, cost(base, outcomes[r].second)});
                continue;
            }
            for (size_t r = 0; r < k; ++r) {
                const double e = cost(base, outcomes[r].second);
                bool found = false;
                for (RefCandidate& c : list) {
                    if (c.tag != outcomes[r].first) continue;
                    found = true;
                    if (e < c.cost) c = {back, c.tag, e};
                    break;
                }
                if (found) continue;
                size_t worst = 0;
                for (size_t m = 0; m < list.size(); ++m)
                    if (list[m].cost >= list[worst].cost) worst = m;
                list[worst] = {back, outcomes[r].first, e};
            }
        }
    }

    const maxent::MaxentModel& model_;
    const ne_tagger::TemplateSet& templates_;
    const std::vector<ne_tagger::WordRecord>& words_;
    std::vector<std::vector<RefCandidate>> lists_;
};

// The library's search over the same sentence; tags in sentence order.
std::vector<std::string> runBeam(const maxent::MaxentModel& model, const ne_tagger::TemplateSet& templates,
                                 const std::vector<ne_tagger::WordRecord>& words, ne_tagger::Beam& beam) {
    ne_tagger::TagFeatureIds tagIds;
    tagIds.build(model, templates);
    beam.tagSentence(model, templates, tagIds, words);
    std::vector<std::string> tags;
    beam.bestPath(model, tags);
    return tags;
}

maxent::MaxentModel loadModel(const maxent::ModelData& data) {
    ne_tagger_test::RuleDir dir;
    maxent::writeBinaryModel(dir.path() + "/MEneBIO", data);
    maxent::MaxentModel model;
    EXPECT_TRUE(model.load(dir.path() + "/MEneBIO").ok());
    return model;
}

ne_tagger::TemplateSet templatesOf(const std::string& text) {
    ne_tagger::TemplateSet set;
    const common::Status read = set.loadFromText(text);
    EXPECT_TRUE(read.ok()) << read.message();
    return set;
}

// A model over every feature the templates can produce for sentences drawn from a small
// vocabulary, with weights from {0, 0.5, 1, 2} (many predicates carry none).
maxent::ModelData generatedModel(const ne_tagger::TemplateSet& templates, const std::vector<std::string>& outcomes,
                                 const std::vector<std::vector<ne_tagger::WordRecord>>& sentences, std::mt19937& rng) {
    std::set<std::string> names;
    std::uniform_int_distribution<size_t> pickTag(0, outcomes.size() - 1);
    for (const auto& words : sentences)
        for (size_t i = 0; i < words.size(); ++i)
            for (int round = 0; round < 8; ++round) {
                std::vector<size_t> tags(words.size());
                for (size_t& t : tags) t = pickTag(rng);
                auto tagAt = [&](size_t p) { return std::string_view(outcomes[tags[p]]); };
                std::string feature;
                for (int t = 1; t <= ne_tagger::kTemplateCount; ++t) {
                    ne_tagger::buildFeature(t, templates.slot(t), i, words, tagAt, feature);
                    names.insert(feature);
                }
            }
    const double weights[] = {0.0, 0.5, 1.0, 2.0};
    std::uniform_int_distribution<int> pickWeight(0, 3), coin(0, 2);
    maxent::ModelData data;
    data.outcomes = outcomes;
    for (const std::string& name : names) {
        std::vector<int32_t> ids;
        for (size_t o = 0; o < outcomes.size(); ++o) {
            if (coin(rng) != 0) continue;
            ids.push_back(int32_t(o));
            data.values.push_back(weights[pickWeight(rng)]);
        }
        if (ids.empty()) continue;
        data.predicates.push_back(name);
        data.outcomeIds.push_back(ids);
    }
    return data;
}

std::vector<std::vector<ne_tagger::WordRecord>> generatedSentences(std::mt19937& rng, int count) {
    const char* const words[] = {"甲", "乙", "丙", "丁", "某※※地"};
    const char* const pos[] = {"n", "v", "ns"};
    std::uniform_int_distribution<int> pickWord(0, 4), pickPos(0, 2), pickLength(1, 9);
    std::vector<std::vector<ne_tagger::WordRecord>> sentences;
    for (int s = 0; s < count; ++s) {
        std::string text;
        for (int w = pickLength(rng); w > 0; --w)
            text += std::string(words[pickWord(rng)]) + "/" + pos[pickPos(rng)] + " ";
        std::vector<ne_tagger::WordRecord> parsed;
        ne_tagger::parseSentence(common::toGbk(text), ' ', parsed);
        sentences.push_back(parsed);
    }
    return sentences;
}

TEST(Beam, SameListsAndCostsAsTheReferenceSearch) {
    struct Shape {
        const char* templates;
        std::vector<std::string> outcomes;
    } shapes[] = {
        // Tag-reading templates last, as a tuned file has them.
        {"W0\nP0\nW-1/W0\nN0\nS\nE\nT-1\nT-2/W0\nT-1/P0\n", {"O", "B-Nh", "I-Nh", "B-Ns", "I-Ns", "B-Ni", "I-Ni"}},
        // Tag-reading templates between others, and fewer outcomes than the beam width.
        {"T-1\nW0\nT-1/T-2\nP-1/P0\n", {"O", "B-Ns", "I-Ns"}},
        // Exactly five outcomes, no tag-reading template.
        {"W0\nP0\nW1\n", {"O", "B-Nh", "I-Nh", "B-Ns", "I-Ns"}},
    };
    std::mt19937 rng(20261216);
    for (const Shape& shape : shapes) {
        const ne_tagger::TemplateSet templates = templatesOf(shape.templates);
        const auto sentences = generatedSentences(rng, 60);
        const maxent::MaxentModel model = loadModel(generatedModel(templates, shape.outcomes, sentences, rng));
        ne_tagger::Beam beam;
        for (const auto& words : sentences) {
            ReferenceBeam reference(model, templates, words);
            reference.run();
            const std::vector<std::string> tags = runBeam(model, templates, words, beam);
            ASSERT_EQ(tags, reference.bestPath()) << shape.templates;
            const size_t width = std::min<size_t>(5, shape.outcomes.size());
            for (size_t i = 0; i < words.size(); ++i) {
                ASSERT_EQ(beam.listSize(i), width);
                for (size_t m = 0; m < width; ++m) {
                    const ne_tagger::Candidate& got = beam.candidate(i, m);
                    const RefCandidate& want = reference.lists()[i][m];
                    EXPECT_EQ(got.back, want.back) << "word " << i << " entry " << m;
                    EXPECT_EQ(model.outcomeName(got.tag), want.tag) << "word " << i << " entry " << m;
                    EXPECT_EQ(got.cost, want.cost) << "word " << i << " entry " << m;  // bit for bit
                }
            }
        }
    }
}

TEST(Beam, OneWordTieGoesToTheTagSortedSecond) {
    maxent::ModelData data;
    data.predicates = {common::toGbk("1_甲")};
    data.outcomes = {"O", "B-Nh", "B-Ns"};
    data.outcomeIds = {{1, 2}};
    data.values = {3.0, 3.0};
    const maxent::MaxentModel model = loadModel(data);
    const ne_tagger::TemplateSet templates = templatesOf("W0\n");
    std::vector<ne_tagger::WordRecord> words;
    ne_tagger::parseSentence(common::toGbk("甲/n"), ' ', words);
    ne_tagger::Beam beam;
    EXPECT_EQ(runBeam(model, templates, words, beam), std::vector<std::string>{"B-Ns"});
}

// A tag new to a full list takes the place of its costliest entry (the last of equals)
// whatever it costs. Six outcomes; word 0 has no evidence, so its list is a..e at equal
// cost. The pass over entry 0 (tag "a") gives word 1 the list a..e, all at one cost. The
// pass over entry 1 (tag "b") then proposes f first: a little ahead of the rest (dearer than
// every entry), or far ahead (cheaper). The passes over c, d and e know nothing: all six
// outcomes are equally likely there, dearer than a..d, and their proposals a..e bring back
// the tags that f or each other pushed out, each over the costliest entry of its turn.
struct NewTagCase {
    const char* name;
    double fWeight;                                   // the weight of f in the pass over "b"
    std::vector<std::pair<std::string, int>> second;  // word 1's list: tag and back index
};

void PrintTo(const NewTagCase& c, std::ostream* os) { *os << c.name; }

class NewTagEntry : public testing::TestWithParam<NewTagCase> {};

TEST_P(NewTagEntry, ListOfTheSecondWord) {
    const NewTagCase& c = GetParam();
    maxent::ModelData data;
    data.outcomes = {"a", "b", "c", "d", "e", "f"};
    data.predicates = {"1_a", "1_b"};
    data.outcomeIds = {{0, 1, 2, 3, 4}, {5, 1, 2, 3}};
    data.values = {1.0, 1.0, 1.0, 1.0, 1.0, c.fWeight, 0.05, 0.05, 0.05};
    const maxent::MaxentModel model = loadModel(data);
    const ne_tagger::TemplateSet templates = templatesOf("T-1\n");
    std::vector<ne_tagger::WordRecord> words;
    ne_tagger::parseSentence("x/n y/n", ' ', words);
    ne_tagger::Beam beam;
    runBeam(model, templates, words, beam);
    ReferenceBeam reference(model, templates, words);
    reference.run();
    ASSERT_EQ(beam.listSize(1), 5u);
    for (size_t m = 0; m < 5; ++m) {
        EXPECT_EQ(model.outcomeName(beam.candidate(1, m).tag), c.second[m].first) << m;
        EXPECT_EQ(beam.candidate(1, m).back, c.second[m].second) << m;
        EXPECT_EQ(model.outcomeName(beam.candidate(1, m).tag), reference.lists()[1][m].tag);
        EXPECT_EQ(beam.candidate(1, m).back, reference.lists()[1][m].back);
        EXPECT_EQ(beam.candidate(1, m).cost, reference.lists()[1][m].cost);
    }
}

const NewTagCase kNewTagCases[] = {
    // f overwrites e although dearer; the pass over c brings e back over f, the costliest.
    {"DearerEntersAnyway", 0.1, {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}, {"e", 2}}},
    // f, cheap, stays; e, d and e again each overwrite the costliest of the rest in turn.
    {"CheaperEnters", 3.0, {{"a", 0}, {"b", 0}, {"c", 0}, {"e", 4}, {"f", 1}}},
};

INSTANTIATE_TEST_SUITE_P(Beam, NewTagEntry, testing::ValuesIn(kNewTagCases),
                         [](const testing::TestParamInfo<NewTagCase>& info) { return std::string(info.param.name); });

TEST(Beam, NoModelLeavesNoPath) {
    const maxent::MaxentModel model;
    const ne_tagger::TemplateSet templates = templatesOf("W0\n");
    std::vector<ne_tagger::WordRecord> words;
    ne_tagger::parseSentence("x/n y/n", ' ', words);
    ne_tagger::Beam beam;
    EXPECT_TRUE(runBeam(model, templates, words, beam).empty());
}

uint64_t bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Words from "w/p w/p" in UTF-8.
std::vector<ne_tagger::WordRecord> sentence(const std::string& utf8) {
    std::vector<ne_tagger::WordRecord> words;
    ne_tagger::parseSentence(common::toGbk(utf8), ' ', words);
    return words;
}

const char* const kSentences[] = {
    "上海/ns",
    "他/r 说/v",
    "新华社/ni 北京/ns 一月/nt 五日/nt 电/n",
    "某※※地/ns 的/u 某※※人/nh 说/v ，/w 某※※数/m 人/n 到/v 上海/ns 。/w",
    "中国/ns 国际/n 广播/vn 电台/n 记者/n 江/nh 泽民/nh 在/p 北京/ns 人民/n 大会堂/n 发表/v "
    "１９９８年/nt 新年/nt 讲话/n 《/w 迈向/v 充满/v 希望/n 的/u 新/a 世纪/n 》/w 。/w",
    "的/u 的/u 的/u 的/u 的/u 的/u",
    "无词性 /x 上海/ns",              // a token without a slash, and one with an empty word
    "比例/n 1/2/m 的/u 1/2/m 3/4/m",  // words holding a '/'
    "NULL/n 说/NULL NULL/NULL",       // values that read like the absent value
};

// The fixture sentences parsed, and one the parser cannot give: parts of speech holding a
// '/' (a host may build words itself), which the part-of-speech pair index leaves to the
// string path, and words that end in a lead byte.
std::vector<std::vector<ne_tagger::WordRecord>> fixtureSentences() {
    std::vector<std::vector<ne_tagger::WordRecord>> all;
    for (const char* text : kSentences) all.push_back(sentence(text));
    std::vector<ne_tagger::WordRecord> odd = sentence("他/r 说/v 上海/ns 的/u 事/n");
    odd[1].pos = "v/x";
    odd[3].pos = "u/";
    odd[2].word = "\xC9\xCF\xBA";  // 上 and a lead byte that ends the word
    odd[4].word = "\x81";          // a word of one lead byte
    all.push_back(odd);
    return all;
}

struct Variant {
    const char* name;
    const char* templates;   // Template.dic
    int outcomes;            // 15 = the real tags; other counts get made-up names
    bool hugeWeights;        // sums that overflow: infinities and ties
    bool slashTags = false;  // outcome names holding a '/' (no index by value then)
    bool fullLists = false;  // half the predicates weigh every outcome, in id order (vector adds)
};

const Variant kVariants[] = {
    // Tag items further back than any sentence: no made-up sentence of that many words.
    {"TagItemsFarBack", "T-200000000\nW0\nT-1\nT-3/T-200000000\n", 15, false},
    // Tag templates last, as shipped: pure tag templates from the table, a mixed one built.
    {"TagsLast", "W-2\nW-1\nW0\nW1\nW2\nP-1\nP0\nP1\nW0/P0\nN0\nS\nE\nP-1/P0\nT-1\nT-2/T-1\nT-1/W0\n", 15, false},
    // Tag templates between others, deep and failing T items, an empty line, an unknown code.
    {"TagsBetween", "W0\nT-1\nP0\nT-1/P0\n\nT-3/T-1\nW-1/W0\nT0\nT-2\nE\nS0\nX1\nT-1/T-1\nT1/W0\n", 15, false},
    {"NoTags", "W0\nP0\nW-1/P0\nN0\n", 15, false},
    {"OnlyTags", "T-1\nT-1/T-2\n", 15, false},
    {"ThreeOutcomes", "W0\nP0\nT-1\nT-1/W0\n", 3, false},
    {"FortyOutcomes", "W-1\nW0\nP0\nT-1\nT-2/T-1\nT-1/P0\n", 40, false},
    {"OverflowingSums", "W0\nP0\nP-1/P0\nT-1\nT-1/W0\n", 15, true},
    // Tag-and-value slots in either order and with character items, read from the index
    // by value; and the same with outcome names that hold a '/', which the index refuses.
    {"TagAndValue", "W0\nP0\nP0/T-1\nT-1/L0\nT-1/C0\nW0/T-1\nT-1/Y0\nT-1/W1\nT-2/W0\n", 15, false},
    {"TagAndValueSlashTags", "W0\nT-1/P0\nW0/T-1\nT-1/B0\n", 6, false, true},
    // Single-item slots of every code that reads only its own word, at several offsets:
    // the word and part-of-speech ones read from the index by value, the character ones
    // built as strings.
    {"WordValues", "F0\nL0\nL1\nL-2\nB0\nR1\nR-1\nC0\nC1\nY0\nY-1\nW0\nP1\nT-1\nT-1/W0\n", 15, false},
    {"PosPairs", "P0\nP-1/P0\nP0/P1\nP-2/P-1\nP1/P2\nP0/P0\nP-1/W0\nT-1/P0\n", 15, false},
    {"FullLists", "W-1\nW0\nP0\nW0/P0\nT-1\nT-1/P0\nT-1/W0\n", 15, false, false, true},
    {"FullListsHugeWeights", "W0\nP0\nP-1/P0\nT-1\nT-1/W0\n", 15, true, false, true},
};

const char* const kTags[] = {"O",    "B-Nh", "I-Nh", "B-Ns", "I-Ns", "B-Ni", "I-Ni", "B-Nz",
                             "I-Nz", "B-Nt", "I-Nt", "B-Nr", "I-Nr", "B-Nm", "I-Nm"};

// A model over the features the fixture sentences produce (with random tags for the T
// items), most of them known, with weights on a coarse grid so that equal sums and equal
// probabilities occur.
maxent::ModelData makeModel(const Variant& v, const ne_tagger::TemplateSet& templates) {
    maxent::ModelData data;
    for (int o = 0; o < v.outcomes; ++o)
        data.outcomes.push_back(v.slashTags        ? "X/" + std::to_string(o)
                                : v.outcomes == 15 ? kTags[o]
                                                   : "X" + std::to_string(o));
    std::mt19937 rng(12345);
    std::set<std::string> seen;
    std::string feature;
    for (const std::vector<ne_tagger::WordRecord>& words : fixtureSentences()) {
        for (int round = 0; round < 4; ++round) {
            std::vector<int> tags(words.size());
            for (int& t : tags) t = int(rng() % unsigned(v.outcomes));
            auto tagAt = [&](size_t p) { return std::string_view(data.outcomes[size_t(tags[p])]); };
            for (size_t i = 0; i < words.size(); ++i)
                for (int t = 1; t <= ne_tagger::kTemplateCount; ++t) {
                    ne_tagger::buildFeature(t, templates.slot(t), i, words, tagAt, feature);
                    if (seen.insert(feature).second && rng() % 5 != 0) data.predicates.push_back(feature);
                }
        }
    }
    for (size_t p = 0; p < data.predicates.size(); ++p) {
        std::vector<int32_t> ids;
        const bool full = v.fullLists && p % 2 == 0;
        for (int o = 0; o < v.outcomes; ++o)
            if (full || rng() % 3 == 0) ids.push_back(o);
        for (size_t k = 0; k < ids.size(); ++k) {
            double w = double(int(rng() % 17) - 8) * 0.25;
            if (v.hugeWeights && p % 7 == 0) w = (k % 2 ? -1.0 : 1.0) * 1e308;
            data.values.push_back(w);
        }
        data.outcomeIds.push_back(std::move(ids));
    }
    return data;
}

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class BeamMatchesPlainEvaluation : public testing::TestWithParam<Variant> {};

TEST_P(BeamMatchesPlainEvaluation, OnEverySentence) {
    const Variant& v = GetParam();
    const ne_tagger::TemplateSet templates = templatesOf(v.templates);
    const maxent::MaxentModel model = loadModel(makeModel(v, templates));
    ne_tagger::Beam beam;  // one beam for all sentences: storage kept between them must not leak results
    const auto sentences = fixtureSentences();
    for (size_t s = 0; s < sentences.size(); ++s) {
        SCOPED_TRACE("sentence " + std::to_string(s));
        const std::vector<ne_tagger::WordRecord>& words = sentences[s];
        ReferenceBeam reference(model, templates, words);
        reference.run();
        EXPECT_EQ(runBeam(model, templates, words, beam), reference.bestPath());
        ASSERT_EQ(beam.wordCount(), words.size());
        for (size_t i = 0; i < words.size(); ++i) {
            ASSERT_EQ(beam.listSize(i), reference.lists()[i].size()) << "word " << i;
            for (size_t m = 0; m < beam.listSize(i); ++m) {
                const ne_tagger::Candidate& got = beam.candidate(i, m);
                const RefCandidate& want = reference.lists()[i][m];
                EXPECT_EQ(got.back, want.back) << "word " << i << " entry " << m;
                EXPECT_EQ(model.outcomeName(got.tag), want.tag) << "word " << i << " entry " << m;
                EXPECT_EQ(bits(got.cost), bits(want.cost)) << "word " << i << " entry " << m;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, BeamMatchesPlainEvaluation, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

// topOutcomes is the head of rankOutcomes' order, ties in outcome-id order included.
TEST(TopOutcomes, HeadOfTheFullRanking) {
    std::mt19937 rng(7);
    const double grid[] = {0.0, 0.05, 0.1, 0.1, 0.2, 0.25, 0.25, 0.5};
    for (size_t count = 1; count <= 32; ++count) {
        for (int round = 0; round < 50; ++round) {
            std::vector<double> p(count);
            for (double& x : p) x = grid[rng() % 8];
            if (round == 0) std::fill(p.begin(), p.end(), std::nan(""));  // all sums overflowed
            std::vector<int> order(count);
            maxent::MaxentModel::rankOutcomes(p.data(), count, order.data());
            for (size_t k = 1; k <= std::min<size_t>(5, count); ++k) {
                int best[5] = {-1, -1, -1, -1, -1};
                ne_tagger::topOutcomes(p.data(), count, k, best);
                for (size_t r = 0; r < k; ++r) ASSERT_EQ(best[r], order[r]) << count << " outcomes, k " << k;
            }
        }
    }
}

}  // namespace
