// TermScheme.txt: absent, words only, words with character n-grams, and the files that
// must be refused with a message naming them; the terms built under each scheme.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/gbk.h"
#include "client/term_scheme.h"
#include "doc_classifier/tests/test_support.h"

namespace {

using client::TermScheme;
using doc_classifier::testing::TempDir;
using doc_classifier::testing::writeFile;

// Character n-grams of `min`..`max` characters besides the words, and `ends` end terms.
TermScheme charScheme(int min, int max, int ends = 0) {
    TermScheme scheme;
    scheme.charMin = min;
    scheme.charMax = max;
    scheme.ends = ends;
    return scheme;
}

std::vector<std::string> gbkWords(std::initializer_list<const char*> words) {
    std::vector<std::string> out;
    for (const char* word : words) out.push_back(common::toGbk(word));
    return out;
}

std::vector<std::string> utf8Terms(const TermScheme& scheme, const std::vector<std::string>& words) {
    std::vector<std::string> terms;
    client::buildTerms(scheme, words, terms);
    for (std::string& term : terms) term = common::toUtf8(term);
    return terms;
}

TEST(TermSchemeFile, AbsentMeansWordsOnly) {
    TempDir dir;
    TermScheme scheme = charScheme(2, 3);
    const common::Status loaded = client::loadTermScheme(dir.path(), scheme);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_FALSE(scheme.withChars());
    EXPECT_EQ(scheme.text(), "words");
}

TEST(TermSchemeFile, DeclaredSchemes) {
    struct Case {
        const char* content;
        int charMin, charMax, ends;
    };
    for (const Case& c :
         {Case{"words\n", 0, 0, 0}, Case{"# trained on words\n\nwords", 0, 0, 0}, Case{"words+chars 1-3\n", 1, 3, 0},
          Case{"  words+chars\t2-2 \r\n# note\n", 2, 2, 0}, Case{"words+chars 1-14\n", 1, 14, 0},
          Case{"words+chars 1-3 ends 2\n", 1, 3, 2}, Case{"words+chars 2-3\tends  14 \n", 2, 3, 14},
          Case{"words+chars 1-3 ends 1 length 1,3,6\n", 1, 3, 1}, Case{"words+chars 1-2 length 99\n", 1, 2, 0}}) {
        TempDir dir;
        writeFile(dir.file(client::kTermSchemeFile), c.content);
        TermScheme scheme;
        // The directory with and without its trailing separator.
        for (const std::string& path : {dir.path(), dir.path().substr(0, dir.path().size() - 1)}) {
            const common::Status loaded = client::loadTermScheme(path, scheme);
            ASSERT_TRUE(loaded.ok()) << c.content << ": " << loaded.message();
            EXPECT_EQ(scheme.charMin, c.charMin) << c.content;
            EXPECT_EQ(scheme.charMax, c.charMax) << c.content;
            EXPECT_EQ(scheme.ends, c.ends) << c.content;
        }
        // The scheme writes back the line it was read from (blanks normalised).
        TermScheme again;
        ASSERT_TRUE(client::parseTermScheme(scheme.text(), again).ok()) << scheme.text();
        EXPECT_EQ(again.text(), scheme.text());
    }
}

TEST(TermSchemeFile, RefusedWithTheFileNamed) {
    struct Case {
        const char* content;
        const char* why;
    };
    for (const Case& c : {Case{"letters\n", "unknown term scheme 'letters'"},
                          Case{"words+chars\n", "unknown term scheme 'words+chars'"},
                          Case{"words+chars 3-1\n", "unknown term scheme"},
                          Case{"words+chars 0-2\n", "unknown term scheme"},
                          Case{"words+chars 1-15\n", "unknown term scheme"},
                          Case{"words+chars 1-3x\n", "unknown term scheme"},
                          Case{"words+characters 1-3\n", "unknown term scheme"},
                          Case{"words+chars 1-3 ends\n", "unknown term scheme"},
                          Case{"words+chars 1-3 ends 0\n", "unknown term scheme"},
                          Case{"words+chars 1-3 ends 15\n", "unknown term scheme"},
                          Case{"words+chars 1-3 end 2\n", "unknown term scheme"},
                          Case{"words+chars 1-3 ends 2 3\n", "unknown term scheme"},
                          Case{"words ends 2\n", "unknown term scheme"},
                          Case{"words+chars 1-3 length\n", "unknown term scheme"},
                          Case{"words+chars 1-3 length 0\n", "unknown term scheme"},
                          Case{"words+chars 1-3 length 3,1\n", "unknown term scheme"},
                          Case{"words+chars 1-3 length 1,,3\n", "unknown term scheme"},
                          Case{"words+chars 1-3 length 1,\n", "unknown term scheme"},
                          Case{"words+chars 1-3 length 100\n", "unknown term scheme"},
                          Case{"words+chars 1-3 length 1,2,3,4,5\n", "unknown term scheme"},
                          Case{"words+chars 1-3 length 1 ends 1\n", "unknown term scheme"},
                          Case{"words length 1\n", "unknown term scheme"},
                          Case{"words\nwords+chars 1-3\n", "more than one scheme line"},
                          Case{"# nothing but a comment\n", "no term scheme line"},
                          Case{"", "no term scheme line"}}) {
        TempDir dir;
        writeFile(dir.file(client::kTermSchemeFile), c.content);
        TermScheme scheme = charScheme(1, 2);
        const common::Status loaded = client::loadTermScheme(dir.path(), scheme);
        EXPECT_FALSE(loaded.ok()) << c.content;
        const std::string& error = loaded.message();
        EXPECT_NE(error.find(dir.file(client::kTermSchemeFile)), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_EQ(scheme.charMax, 2) << "a refused file leaves the scheme as it was";
    }
}

TEST(TermSchemeFile, UnreadableFileIsAnErrorNotWordsOnly) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file(client::kTermSchemeFile).c_str(), 0755), 0);  // a directory, not a file
    TermScheme scheme;
    const common::Status loaded = client::loadTermScheme(dir.path(), scheme);
    EXPECT_FALSE(loaded.ok());
    const std::string& error = loaded.message();
    EXPECT_NE(error.find(dir.file(client::kTermSchemeFile)), std::string::npos) << error;
}

TEST(BuildTerms, WordsOnlyPassesTheWords) {
    const auto words = gbkWords({"球队", "赢得", "冠军"});
    EXPECT_EQ(utf8Terms(TermScheme{}, words), (std::vector<std::string>{"球队", "赢得", "冠军"}));
}

TEST(BuildTerms, CharacterNgramsRunAcrossWordsAndKeepTwoByteCharactersWhole) {
    // "NBA" is three one-byte characters, the others two-byte GBK characters.
    const auto words = gbkWords({"NBA", "球队", "胜"});
    EXPECT_EQ(utf8Terms(charScheme(1, 2), words),
              (std::vector<std::string>{"NBA", "球队", "胜",                   // the words
                                        "N", "B", "A", "球", "队", "胜",       // n = 1
                                        "NB", "BA", "A球", "球队", "队胜"}));  // n = 2
    EXPECT_EQ(utf8Terms(charScheme(3, 3), words),
              (std::vector<std::string>{"NBA", "球队", "胜", "NBA", "BA球", "A球队", "球队胜"}));
}

TEST(BuildTerms, MarkedEndsFollowTheNgrams) {
    // "NBA" is three one-byte characters: the ends count characters, not bytes.
    EXPECT_EQ(utf8Terms(charScheme(2, 2, 2), gbkWords({"NBA", "球队", "胜"})),
              (std::vector<std::string>{"NBA", "球队", "胜",                // the words
                                        "NB", "BA", "A球", "球队", "队胜",  // n-grams
                                        "^N", "胜$", "^NB", "队胜$"}));     // ends 1 and 2
    // A text shorter than the ends gives the ends it has; none for an empty document.
    EXPECT_EQ(utf8Terms(charScheme(1, 1, 3), gbkWords({"胜"})), (std::vector<std::string>{"胜", "胜", "^胜", "胜$"}));
    EXPECT_TRUE(utf8Terms(charScheme(1, 3, 2), {}).empty());
    // A malformed trailing lead byte is a character of its own, as in the n-grams.
    std::vector<std::string> raw;
    client::buildTerms(charScheme(1, 1, 1), {std::string("a\xB0")}, raw);
    EXPECT_EQ(raw, (std::vector<std::string>{"a\xB0", "a", "\xB0", "^a", "\xB0$"}));
}

TEST(BuildTerms, LengthTermsCountCharactersAndComeLast) {
    TermScheme scheme;
    ASSERT_TRUE(client::parseTermScheme("words+chars 2-2 ends 1 length 1,4", scheme).ok());
    EXPECT_EQ(scheme.text(), "words+chars 2-2 ends 1 length 1,4");
    // "NBA" is three one-byte characters and 球队胜 three two-byte ones: 6 characters.
    EXPECT_EQ(utf8Terms(scheme, gbkWords({"NBA", "球队", "胜"})),
              (std::vector<std::string>{"NBA", "球队", "胜", "NB", "BA", "A球", "球队", "队胜", "^N", "胜$", "#6/1",
                                        "#1/4"}));
    EXPECT_EQ(utf8Terms(scheme, gbkWords({"胜"})), (std::vector<std::string>{"胜", "^胜", "胜$", "#1/1", "#0/4"}));
    EXPECT_TRUE(utf8Terms(scheme, {}).empty());
    EXPECT_TRUE(utf8Terms(scheme, {std::string()}).size() == 1) << "an empty word: no text, no length";
}

TEST(BuildTerms, TextShorterThanTheNgramsAndEmptyDocuments) {
    EXPECT_EQ(utf8Terms(charScheme(2, 3), gbkWords({"胜"})), (std::vector<std::string>{"胜"}));
    EXPECT_TRUE(utf8Terms(charScheme(1, 3), {}).empty());
}

TEST(BuildTerms, ReusedOutputHoldsOnlyTheNewDocument) {
    std::vector<std::string> terms;
    client::buildTerms(charScheme(1, 3), gbkWords({"国足", "客场", "两球", "击败", "对手"}), terms);
    client::buildTerms(charScheme(1, 2), gbkWords({"股市"}), terms);
    for (std::string& term : terms) term = common::toUtf8(term);
    EXPECT_EQ(terms, (std::vector<std::string>{"股市", "股", "市", "股市"}));
}

}  // namespace
