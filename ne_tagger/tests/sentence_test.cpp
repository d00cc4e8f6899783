// parseSentence: the worked example, the slash rules and the malformed-input choices.
#include <gtest/gtest.h>

#include "common/gbk.h"
#include "ne_tagger/sentence.h"

namespace {

using common::toGbk;
using ne_tagger::WordRecord;

// Turns the records into plain pairs so that whole results compare with ==. The slash flag is
// dropped on the way, so "b" and "b/" look alike here; the last test checks the flag. The vector
// is new on each call, so reuse of records is not covered either.
std::vector<std::pair<std::string, std::string>> parse(const std::string& text) {
    std::vector<WordRecord> words;
    ne_tagger::parseSentence(text, ' ', words);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& w : words) out.emplace_back(w.word, w.pos);
    return out;
}

TEST(ParseSentence, WorkedExampleWithAndWithoutTrailingSpace) {
    // Parsing runs on GBK bytes. The second byte of a GBK character is 0x40 or higher, so it
    // cannot be mistaken for a slash (0x2F) or a space (0x20).
    std::string text = toGbk("李明/nh 到/v 上海/ns 参加/v 会议/n");
    std::vector<std::pair<std::string, std::string>> want = {
        {toGbk("李明"), "nh"}, {toGbk("到"), "v"}, {toGbk("上海"), "ns"}, {toGbk("参加"), "v"}, {toGbk("会议"), "n"}};
    EXPECT_EQ(parse(text), want);
    EXPECT_EQ(parse(text + " "), want);
}

// The last slash of a token separates word and part of speech, so "1/2/m" gives "1/2" and "m".
// Either side may be empty.
TEST(ParseSentence, TokenEdgeCases) {
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, std::string>> want;
    } cases[] = {
        {"1/2/m", {{"1/2", "m"}}},
        {"x/y/z", {{"x/y", "z"}}},
        {toGbk("上海/"), {{toGbk("上海"), ""}}},
        {"/w", {{"", "w"}}},
        {"a/b", {{"a", "b"}}},  // one token, no trailing space
        {"", {}},               // empty sentence: no words
        {" ", {}},
        // Malformed: a token without a slash keeps to itself; empty tokens give nothing.
        {"a/n b c/v", {{"a", "n"}, {"b", ""}, {"c", "v"}}},
        {"abc", {{"abc", ""}}},
        {" a/n", {{"a", "n"}}},
        {"a/n  b/v", {{"a", "n"}, {"b", "v"}}},
        {"a/n   ", {{"a", "n"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.want) << "input: [" << c.text << "]";
}

// The second sentence is shorter on purpose: the two surplus records must go and the first must be
// overwritten.
TEST(ParseSentence, ReusesRecordsAcrossSentences) {
    std::vector<WordRecord> words;
    ne_tagger::parseSentence("a/n b/v c/d", ' ', words);
    ne_tagger::parseSentence("x/y", ' ', words);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].word, "x");
    EXPECT_EQ(words[0].pos, "y");
}

TEST(ParseSentence, RecordsWhetherTheTokenHadASlash) {
    std::vector<WordRecord> words;
    ne_tagger::parseSentence("a b/ /c d", ' ', words);
    std::vector<bool> slash;
    for (const auto& w : words) slash.push_back(w.slash);
    EXPECT_EQ(slash, (std::vector<bool>{false, true, true, false}));
    ne_tagger::parseSentence("x/y", ' ', words);  // a reused record gets its flag anew
    ne_tagger::parseSentence("x", ' ', words);
    // The one record's flag goes from true to false and back to true, so a value left over from
    // the previous sentence would show in either direction.
    EXPECT_FALSE(words[0].slash);
    ne_tagger::parseSentence("x/y", ' ', words);
    EXPECT_TRUE(words[0].slash);
}

}  // namespace
