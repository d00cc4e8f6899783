// "Template.dic" loading and the feature strings buildFeature makes from it, on the
// sentence 我/r 到/v 上海/ns 某※※地/ns 开会/v (tags given per word for the T items).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/gbk.h"
#include "ne_tagger/messages.h"
#include "ne_tagger/templates.h"
#include "ne_tagger/tests/rule_files.h"

namespace {

using nlp::toGbk;
using nlp::toUtf8;

std::vector<ner::WordRecord> sentence() {
    std::vector<ner::WordRecord> words;
    ner::parseSentence(toGbk("我/r 到/v 上海/ns 某※※地/ns 开会/v"), ' ', words);
    return words;
}

// The tag a path gives each word, for T items.
const char* const kPathTags[] = {"O", "O", "B-Ns", "I-Ns", "O"};

// Feature of slot t at word i, in UTF-8.
std::string feature(const ner::TemplateSet& set, int t, size_t i) {
    static const std::vector<ner::WordRecord> words = sentence();
    auto tagAt = [](size_t p) { return std::string_view(kPathTags[p]); };
    std::string out;
    ner::buildFeature(t, set.slot(t), i, words, tagAt, out);
    return toUtf8(out);
}

ner::TemplateSet load(const std::string& text) {
    ner::TemplateSet set;
    std::string error;
    EXPECT_TRUE(set.loadFromText(toGbk(text), error)) << error;
    return set;
}

TEST(Templates, FeatureStringsPerItemCode) {
    struct Case {
        const char* line;
        size_t word;
        const char* want;
    } cases[] = {
        {"W-1/W0/P0", 2, "1_到/上海/ns"},
        {"W-1/W0/P0", 0, "1_NULL"},  // W-1 falls before the sentence
        {"W0", 4, "1_开会"},
        {"P+1", 1, "1_ns"},  // an explicit sign
        {"S", 0, "1_S"},
        {"S", 1, "1_NULL"},
        {"E", 4, "1_E"},
        {"E", 3, "1_NULL"},
        {"N0", 3, "1_NS"},  // the placeholder 某※※地
        {"N0", 2, "1_NULL"},
        {"W-2/W2", 1, "1_NULL"},
        {"W-2/W2", 2, "1_我/开会"},
        {"W-2/W2", 3, "1_NULL"},
        {"T-1", 0, "1_NULL"},
        {"T-1", 3, "1_B-Ns"},
        {"T-2/W0", 4, "1_B-Ns/开会"},
        {"T0", 3, "1_NULL"},   // the current word has no settled tag
        {"T1", 2, "1_NULL"},   // nor has a later one
        {"W0/X0", 2, "1_NULL"},  // an unknown code fails the whole feature
        {"H0", 2, "1_NULL"},     // the reserved word-class codes always fail
        {"h0", 2, "1_NULL"},
        {"i0", 2, "1_NULL"},
        {"s0", 2, "1_NULL"},
        {"z0", 2, "1_NULL"},
        {"W0/", 2, "1_上海"},  // a trailing "/" adds no item
        {"W 1", 1, "1_上海"},  // blanks before the offset are skipped
        {"W1x", 1, "1_上海"},  // reading stops at the first other byte
        {"Wx", 1, "1_到"},     // no digits: offset 0
    };
    for (const Case& c : cases) {
        ner::TemplateSet set = load(c.line);
        EXPECT_EQ(feature(set, 1, c.word), c.want) << c.line << " at word " << c.word;
    }
}

TEST(Templates, SlotsFollowTheLinesOfTheFile) {
    // Five lines, the fourth empty, CRLF line ends: slots 4 and 6-23 always give NULL.
    ner::TemplateSet set = load("W0\r\nP0\r\nW-1/W0\r\n\r\nT-1\r\n");
    EXPECT_EQ(feature(set, 1, 2), "1_上海");
    EXPECT_EQ(feature(set, 2, 2), "2_ns");
    EXPECT_EQ(feature(set, 3, 2), "3_到/上海");
    EXPECT_EQ(feature(set, 5, 3), "5_B-Ns");
    for (int t : {4, 6, 15, 23}) EXPECT_EQ(feature(set, t, 2), std::to_string(t) + "_NULL");
    EXPECT_EQ(set.firstTagSlot(), 5);
}

TEST(Templates, LinesBeyondTheTwentyThirdAreIgnored) {
    std::string text;
    for (int k = 1; k <= 30; ++k) text += "W0\n";
    ner::TemplateSet set = load(text);
    EXPECT_EQ(feature(set, 23, 0), "23_我");
}

TEST(Templates, EmptyItemFailsTheLoadAndKeepsTheOldSlots) {
    ner::TemplateSet set = load("W0\n");
    for (const char* bad : {"/W0\n", "W0//P0\n", "W0\n/\n"}) {
        std::string error;
        EXPECT_FALSE(set.loadFromText(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(feature(set, 1, 2), "1_上海") << "after " << bad;
    }
}

TEST(Templates, ReloadReplacesInsteadOfAppending) {
    ner::TemplateSet set = load("W0\n");
    std::string error;
    ASSERT_TRUE(set.loadFromText("P0\n", error));
    EXPECT_EQ(feature(set, 1, 2), "1_ns");  // appended items would give 1_上海/ns
}

TEST(Templates, MissingFileGivesTheMessage) {
    ner_test::RuleDir dir;
    ner::TemplateSet set;
    std::string error;
    EXPECT_FALSE(set.load(dir.path() + "/Template.dic", error));
    EXPECT_EQ(error, "Can not open Template file!");
}

TEST(Templates, PlaceholderClasses) {
    struct Case {
        const char* word;
        const char* cls;
    } cases[] = {{"某※※人", "NH"}, {"某※※地", "NS"}, {"某※※专", "NZ"}, {"某※※时", "NT"},
                 {"某※※日", "NR"}, {"某※※数", "NM"}, {"某※※", ""},     {"某※※人们", ""},
                 {"上海", ""}};
    for (const Case& c : cases) EXPECT_EQ(ner::placeholderClass(toGbk(c.word)), c.cls) << c.word;
}

}  // namespace
