// Term counting, weighting, merging and the test-file line, checked against hand-computed
// values.
#include <gtest/gtest.h>

#include <cmath>

#include "doc_classifier/term_weighting.h"
#include "test_support.h"

namespace doc_classifier {
namespace {

using testing::readFile;
using testing::TempDir;

ClassifierSource workedExampleSource() {
    ClassifierSource source;
    source.vocabulary = {{"A", 3}, {"B", 17}};
    source.mergeTable = {{"A", ""}, {"B", ""}};
    source.weightTable = {{"A", 2.0}, {"B", 3.0}};
    source.averageLength = 3;
    return source;
}

TEST(TermWeighting, WorkedExampleWritesTheExactLine) {
    TempDir dir;
    ClassifierSource source = workedExampleSource();
    DocumentVectorizer vectorizer;
    ASSERT_TRUE(vectorizer.vectorize(source, {"A", "A", "B"}));
    EXPECT_EQ(vectorizer.counts().total, 3);
    EXPECT_EQ(writeTestFile(vectorizer.vector(), dir.file("t.dat")), 2);
    EXPECT_EQ(readFile(dir.file("t.dat")), "0 3:0.707107 17:0.707107 \n");
    // Rewritten in place: longer earlier content is cut off.
    testing::writeFile(dir.file("t.dat"), std::string(5000, 'x'));
    EXPECT_EQ(writeTestFile(vectorizer.vector(), dir.file("t.dat")), 2);
    EXPECT_EQ(readFile(dir.file("t.dat")), "0 3:0.707107 17:0.707107 \n");
    EXPECT_EQ(vectorizer.libsvmLine(4), "4 3:0.707107 17:0.707107 \n");
}

TEST(TermWeighting, CountsOnlyVocabularyWordsInByteOrder) {
    Vocabulary vocabulary = {{"b", 1}, {"ab", 2}, {"a", 3}, {"\xB0\xA1" /* 啊 */, 4}, {"Z", 5}};
    TermCounts counts;
    countTerms({"b", "x", "\xB0\xA1", "b", "a", "b", "ab", "b", "b", "unknown", "Z"}, vocabulary, counts);
    EXPECT_EQ(counts.total, 9);  // unknown words do not lengthen the document
    std::vector<std::pair<std::string, double>> seen;
    for (const auto& [term, value] : counts.terms) seen.emplace_back(*term, value);
    // Byte order: uppercase ASCII, then a prefix before its extensions, then high bytes.
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, double>>{{"Z", 1}, {"a", 1}, {"ab", 1}, {"b", 5}, {"\xB0\xA1", 1}}));
}

TEST(TermWeighting, TermWithoutMergeRecordTakesPartInNormalisationOnly) {
    ClassifierSource source = workedExampleSource();
    source.mergeTable.erase("B");
    DocumentVectorizer vectorizer;
    ASSERT_TRUE(vectorizer.vectorize(source, {"A", "A", "B"}));
    ASSERT_EQ(vectorizer.vector().entries.size(), 1u);
    EXPECT_EQ(vectorizer.vector().entries[0].first, 3);
    EXPECT_NEAR(vectorizer.vector().entries[0].second, 1 / std::sqrt(2.0), 1e-15);
}

// Weights are 1/sqrt(n) each when every term gets the same raw weight, which makes the
// merge sums easy to state.
TEST(TermWeighting, MergeRulesFollowTermOrder) {
    struct Case {
        const char* name;
        MergeTable merge;
        std::vector<std::pair<int32_t, double>> expected;  // in units of the normalised weight
    } cases[] = {
        // "a" and "b" both merge onto "c", which is not in the document.
        {"two terms onto a third", {{"a", "c"}, {"b", "c"}}, {{3, 2}}},
        // "a" merges onto "b" and comes first: "b" with its own key finds the entry taken.
        {"own key after a merged term is dropped", {{"a", "b"}, {"b", ""}}, {{2, 1}}},
        // "b" merges onto "a", which came first with its own key: the weights add.
        {"merged term after own key adds", {{"a", ""}, {"b", "a"}}, {{1, 2}}},
        {"key outside the vocabulary is left out", {{"a", "zz"}, {"b", ""}}, {{2, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClassifierSource source;
        source.vocabulary = {{"a", 1}, {"b", 2}, {"c", 3}};
        source.weightTable = {{"a", 1}, {"b", 1}, {"c", 1}};
        source.mergeTable = c.merge;
        source.averageLength = 2;
        DocumentVectorizer vectorizer;
        ASSERT_TRUE(vectorizer.vectorize(source, {"a", "b"}));
        const double unit = 1 / std::sqrt(2.0);
        const auto& entries = vectorizer.vector().entries;
        ASSERT_EQ(entries.size(), c.expected.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].first, c.expected[i].first);
            EXPECT_NEAR(entries[i].second, c.expected[i].second * unit, 1e-15);
        }
    }
}

TEST(TermWeighting, WeightFormula) {
    // One term counted 5 times in a document of 6 known words with average length 4:
    // K = 6/4*1.5 = 2.25; w = 5/7.75*w_t before normalisation.
    ClassifierSource source;
    source.vocabulary = {{"a", 1}, {"b", 2}};
    source.mergeTable = {{"a", ""}, {"b", ""}};
    source.weightTable = {{"a", 2.0}, {"b", 0.5}};
    source.averageLength = 4;
    TermCounts counts;
    countTerms({"a", "a", "a", "a", "a", "b"}, source.vocabulary, counts);
    ASSERT_EQ(counts.terms.size(), 2u);
    EXPECT_EQ(counts.terms[0].second, 5);
    weightTerms(counts, source.averageLength, source.weightTable);
    const double wa = 5 / 7.75 * 2.0, wb = 1 / 3.75 * 0.5, norm = std::sqrt(wa * wa + wb * wb);
    EXPECT_DOUBLE_EQ(counts.terms[0].second, wa / norm);
    EXPECT_DOUBLE_EQ(counts.terms[1].second, wb / norm);
}

TEST(TermWeighting, ZeroAverageLengthOrMissingWeightsGiveZeroWeights) {
    TempDir dir;
    for (bool zeroAverage : {true, false}) {
        ClassifierSource source = workedExampleSource();
        if (zeroAverage) {
            source.averageLength = 0;
        } else {
            source.weightTable.clear();
        }
        DocumentVectorizer vectorizer;
        ASSERT_TRUE(vectorizer.vectorize(source, {"A", "B", "B"}));
        writeTestFile(vectorizer.vector(), dir.file("t.dat"));
        EXPECT_EQ(readFile(dir.file("t.dat")), "0 3:0 17:0 \n");
    }
}

TEST(TermWeighting, NoKnownTermAndEmptyVector) {
    TempDir dir;
    ClassifierSource source = workedExampleSource();
    DocumentVectorizer vectorizer;
    EXPECT_FALSE(vectorizer.vectorize(source, {}));
    EXPECT_FALSE(vectorizer.vectorize(source, {"x", "y"}));
    // A known term that maps nowhere leaves an empty vector: the file is emptied.
    testing::writeFile(dir.file("t.dat"), "old content\n");
    source.mergeTable.clear();
    ASSERT_TRUE(vectorizer.vectorize(source, {"A"}));
    EXPECT_EQ(writeTestFile(vectorizer.vector(), dir.file("t.dat")), 0);
    EXPECT_EQ(readFile(dir.file("t.dat")), "");
    EXPECT_EQ(writeTestFile(vectorizer.vector(), dir.file("missing/t.dat")), -1);
}

TEST(TermWeighting, NumbersUseGeneralNotation) {
    FeatureVector vector;
    vector.entries = {{1, 1e-7}, {2, 0.5}, {10, 123456789.0}, {11, 1.0}};
    std::string line;
    appendLibsvmLine(0, vector, line);
    EXPECT_EQ(line, "0 1:1e-07 2:0.5 10:1.23457e+08 11:1 \n");
}

}  // namespace
}  // namespace doc_classifier
