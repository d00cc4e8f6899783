// The entity scorer: spans read like the merged output reads them, exact span and class
// matching, and the counts behind P, R and F1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "training/ner/scorer.h"

namespace {

using Tags = std::vector<std::string>;

std::string spans(const Tags& tags) {
    std::string out;
    for (const auto& s : training::entitySpans(tags))
        out += "[" + std::to_string(s.first) + "," + std::to_string(s.last) + "]" + s.cls + " ";
    return out;
}

TEST(EntitySpans, TableOfTagSequences) {
    const struct {
        Tags tags;
        const char* spans;
    } cases[] = {
        {{"O", "B-Nh", "I-Nh", "O"}, "[1,2]Nh "},
        {{"B-Ns", "B-Ns"}, "[0,0]Ns [1,1]Ns "},
        {{"B-Nh", "I-Ns"}, "[0,1]Ns "},               // the last word's class
        {{"O", "I-Ni", "I-Ni", "B-Nz"}, "[3,3]Nz "},  // a stray I- is no entity
        {{"B-Ni", "I-Ni", "I-Ni"}, "[0,2]Ni "},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(spans(c.tags), c.spans);
}

TEST(EntitySpans, TaggedFormTagsBecomeBio) {
    EXPECT_EQ(training::plainTag("S-Nh"), "B-Nh");
    EXPECT_EQ(training::plainTag("E-Ni"), "I-Ni");
    EXPECT_EQ(training::plainTag("B-Ns"), "B-Ns");
    EXPECT_EQ(training::plainTag("I-Nz"), "I-Nz");
    EXPECT_EQ(training::plainTag("O"), "O");
}

TEST(Scorer, ExactSpanAndClassCountPerClass) {
    training::Scorer scorer;
    // Gold: Nh [0,1], Ni [3,5], Ns [6]. Tagged: Nh right, Ni one word short, Ns with the
    // wrong class, an extra Nm.
    scorer.add({"B-Nh", "I-Nh", "O", "B-Ni", "I-Ni", "I-Ni", "B-Ns", "O"},
               {"B-Nh", "I-Nh", "O", "B-Ni", "I-Ni", "O", "B-Nz", "B-Nm"});
    // A second sentence: one Ns found.
    scorer.add({"B-Ns", "O"}, {"B-Ns", "O"});
    const auto nh = scorer.counts("Nh"), ni = scorer.counts("Ni"), ns = scorer.counts("Ns"), nz = scorer.counts("Nz");
    EXPECT_EQ((std::vector<long>{nh.gold, nh.predicted, nh.correct}), (std::vector<long>{1, 1, 1}));
    EXPECT_EQ((std::vector<long>{ni.gold, ni.predicted, ni.correct}), (std::vector<long>{1, 1, 0}));
    EXPECT_EQ((std::vector<long>{ns.gold, ns.predicted, ns.correct}), (std::vector<long>{2, 1, 1}));
    EXPECT_EQ((std::vector<long>{nz.gold, nz.predicted, nz.correct}), (std::vector<long>{0, 1, 0}));
    const auto names = scorer.total({"Nh", "Ns", "Ni", "Nz"});
    EXPECT_EQ(names.gold, 4);
    EXPECT_EQ(names.predicted, 4);
    EXPECT_EQ(names.correct, 2);
    EXPECT_DOUBLE_EQ(names.precision(), 50.0);
    EXPECT_DOUBLE_EQ(names.recall(), 50.0);
    EXPECT_DOUBLE_EQ(names.f1(), 50.0);
    EXPECT_DOUBLE_EQ(ns.recall(), 50.0);
    EXPECT_DOUBLE_EQ(ns.precision(), 100.0);
    EXPECT_NEAR(ns.f1(), 66.6667, 1e-3);
    // The times table keeps numbers apart from names.
    EXPECT_EQ(scorer.total({"Nr", "Nt", "Nm"}).predicted, 1);
    EXPECT_NE(scorer.table("t").find("overall"), std::string::npos);
}

TEST(Scorer, MultiWordNamesAreCountedApart) {
    training::Scorer scorer;
    // Gold: Nh [0,1] (two words), Ni [3,5], Ns [6], Nr [7,8] (a date: not a name).
    // Tagged: Nh right, Ni right, Ns [6,7] (two words, wrong), the date right.
    scorer.add({"B-Nh", "I-Nh", "O", "B-Ni", "I-Ni", "I-Ni", "B-Ns", "B-Nr", "I-Nr"},
               {"B-Nh", "I-Nh", "O", "B-Ni", "I-Ni", "I-Ni", "B-Ns", "I-Ns", "O"});
    const auto multi = scorer.counts(training::kMultiWordKey);
    EXPECT_EQ((std::vector<long>{multi.gold, multi.predicted, multi.correct}), (std::vector<long>{2, 3, 2}));
    const std::string lines = scorer.scoreLines("model");
    EXPECT_NE(lines.find("SCORE\tmodel\t2+words\t2\t3\t2\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("SCORE\tmodel\toverall\t3\t3\t2\n"), std::string::npos) << lines;
}

TEST(Scorer, PartOfSpeechTagsAlone) {
    const Tags tags = training::posOnlyTags({"nh", "nh", "v", "ns", "ns", "ni", "nz", "n", "nh"});
    EXPECT_EQ(spans(tags), "[0,1]Nh [3,3]Ns [4,4]Ns [5,5]Ni [6,6]Nz [8,8]Nh ");
}

TEST(Scorer, EmptyCountsScoreZeroNotNan) {
    training::ClassCounts none;
    EXPECT_EQ(none.precision(), 0.0);
    EXPECT_EQ(none.recall(), 0.0);
    EXPECT_EQ(none.f1(), 0.0);
}

}  // namespace
