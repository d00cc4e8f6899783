// The term index against the tables it indexes: the vectorizer (which looks terms up in
// the index) must give exactly what countTerms, weightTerms and buildFeatureVector give
// over the ordered tables, on generated tables of every kind of record, and must notice
// every change made to a table after the index was built.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "doc_classifier/term_index.h"
#include "doc_classifier/term_weighting.h"

namespace doc_classifier {
namespace {

// What the table functions give for `words`.
struct Expected {
    TermCounts counts;
    FeatureVector vector;
};
Expected byTables(const ClassifierSource& source, const std::vector<std::string>& words) {
    Expected e;
    countTerms(words, source.vocabulary, e.counts);
    if (!e.counts.terms.empty()) {
        weightTerms(e.counts, source.averageLength, source.weightTable);
        buildFeatureVector(e.counts, source.mergeTable, source.vocabulary, e.vector);
    }
    return e;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The vectorizer's result equals the tables' bit for bit.
void expectAgreement(DocumentVectorizer& vectorizer, const ClassifierSource& source,
                     const std::vector<std::string>& words) {
    const Expected want = byTables(source, words);
    EXPECT_EQ(vectorizer.vectorize(source, words), !want.counts.terms.empty());
    const TermCounts& got = vectorizer.counts();
    EXPECT_TRUE(sameBits(got.total, want.counts.total));
    ASSERT_EQ(got.terms.size(), want.counts.terms.size());
    for (size_t i = 0; i < got.terms.size(); ++i) {
        EXPECT_EQ(got.terms[i].first, want.counts.terms[i].first) << "term " << i;  // the vocabulary's own key
        EXPECT_TRUE(sameBits(got.terms[i].second, want.counts.terms[i].second)) << "term " << i;
    }
    const auto& entries = vectorizer.vector().entries;
    ASSERT_EQ(entries.size(), want.vector.entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].first, want.vector.entries[i].first);
        EXPECT_TRUE(sameBits(entries[i].second, want.vector.entries[i].second));
    }
}

// Terms over a small alphabet with GBK lead bytes, so that prefixes, high bytes and the
// empty term all occur; lengths up to 20 bytes (several hash chunks).
std::string randomTerm(std::mt19937& random) {
    static const char alphabet[] = {'a', 'b', 'Z', '\x81', '\xB0', '\xA1', '\xFE', '0'};
    const int length = int(random() % 21);
    std::string term;
    for (int i = 0; i < (random() % 4 == 0 ? length : length % 5); ++i) term += alphabet[random() % 8];
    return term;
}

TEST(TermIndex, VectorizerAgreesWithTheTablesOnGeneratedTables) {
    std::mt19937 random(17);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        ClassifierSource source;
        std::vector<std::string> terms;
        const int size = 1 + int(random() % 300);
        for (int i = 0; i < size; ++i) {
            const std::string term = randomTerm(random);
            // Feature numbers may repeat (two terms onto one number).
            if (source.vocabulary.emplace(term, int32_t(1 + random() % 200)).second) terms.push_back(term);
        }
        for (const auto& term : terms) {
            switch (random() % 5) {
                case 0: break;  // no merge record
                case 1:
                case 2: source.mergeTable.emplace(term, ""); break;
                case 3: source.mergeTable.emplace(term, terms[random() % terms.size()]); break;
                default: source.mergeTable.emplace(term, "unknown key"); break;
            }
            if (random() % 6 != 0) source.weightTable.emplace(term, double(random() % 1000) / 7.0);
        }
        source.averageLength = round % 7 == 0 ? 0.0 : 1.0 + double(random() % 50);
        DocumentVectorizer vectorizer;
        for (int document = 0; document < 20; ++document) {
            std::vector<std::string> words;
            const int length = int(random() % 40);
            for (int w = 0; w < length; ++w)
                words.push_back(random() % 4 == 0 ? randomTerm(random) + "!" : terms[random() % terms.size()]);
            expectAgreement(vectorizer, source, words);
        }
    }
}

TEST(TermIndex, NumbersFollowByteOrderAndUnknownTermsAreNotFound) {
    Vocabulary vocabulary = {{"b", 1}, {"ab", 2}, {"a", 3}, {"\xB0\xA1", 4}, {"Z", 5}, {"", 6}};
    TermIndex index;
    index.build(vocabulary, MergeTable{}, WeightTable{});
    const char* order[] = {"", "Z", "a", "ab", "b", "\xB0\xA1"};
    for (int32_t n = 0; n < 6; ++n) {
        EXPECT_EQ(index.find(order[n]), n);
        EXPECT_EQ(*index.term(uint32_t(n)).text, order[n]);
    }
    for (const char* absent : {"c", "aa", "\xB0", "abc", "b "}) EXPECT_EQ(index.find(absent), -1) << absent;
    EXPECT_EQ(TermIndex().find("a"), -1);
}

TEST(TermIndex, EveryChangeOfATableIsSeen) {
    auto make = [] {
        auto source = std::make_unique<ClassifierSource>();
        source->vocabulary = {{"a", 1}, {"b", 2}, {"c", 3}};
        source->mergeTable = {{"a", ""}, {"b", ""}, {"c", "a"}};
        source->weightTable = {{"a", 1.0}, {"b", 2.0}, {"c", 3.0}};
        source->averageLength = 2;
        return source;
    };
    const std::vector<std::string> words = {"a", "b", "c", "d", "c"};
    struct Change {
        const char* name;
        void (*apply)(ClassifierSource&);
    } changes[] = {
        {"vocabulary insertion", [](ClassifierSource& s) { s.vocabulary.emplace("d", 4); }},
        {"vocabulary erasure", [](ClassifierSource& s) { s.vocabulary.erase("b"); }},
        {"merge table assigned",
         [](ClassifierSource& s) {
             s.mergeTable = {{"a", "b"}, {"b", ""}};
         }},
        {"merge table emptied", [](ClassifierSource& s) { s.mergeTable.clear(); }},
        {"weight replaced",
         [](ClassifierSource& s) {
             s.weightTable.erase("a");
             s.weightTable.emplace("a", 5.0);
         }},
        {"merged from another table",
         [](ClassifierSource& s) {
             WeightTable more = {{"d", 1.0}};
             s.vocabulary.emplace("d", 2);
             s.weightTable.merge(more);
         }},
        {"table copied over",
         [](ClassifierSource& s) {
             Vocabulary other = {{"c", 9}};
             s.vocabulary = other;
         }},
        {"table moved over",
         [](ClassifierSource& s) {
             s.mergeTable = MergeTable{{"c", ""}};
         }},
        {"tables released", [](ClassifierSource& s) { releaseSourceTables(s); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        auto source = make();
        DocumentVectorizer vectorizer;
        expectAgreement(vectorizer, *source, words);
        change.apply(*source);
        expectAgreement(vectorizer, *source, words);
    }
    // A copy is indexed over its own tables: it still works once the original is gone.
    auto original = make();
    DocumentVectorizer vectorizer;
    expectAgreement(vectorizer, *original, words);
    const ClassifierSource copy = *original;
    original.reset();
    expectAgreement(vectorizer, copy, words);
}

}  // namespace
}  // namespace doc_classifier
