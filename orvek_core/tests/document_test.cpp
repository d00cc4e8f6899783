// Building the stand-in's document from segmented text: paragraphs, sentence ends, token
// splitting and index bounds.
#include <gtest/gtest.h>

#include "common/gbk.h"
#include "orvek_core/document.h"

namespace {

using orvek_core::Document;
using orvek_core::parseSegmentedText;

// Four full stops and line ends shape the result: the first line splits into 4, 4, 2 and 1 words,
// the last line adds 2, which gives 5 sentences and 13 words.
TEST(DocumentTest, SentencesEndAfterFullStopsAndAtParagraphEnds) {
    Document d =
        parseSegmentedText(common::toGbk("李明/nh 到/v 上海/ns 。/wp 他/r 来/v 了/u ！/wp 好/a ？/wp 吗/y\r\n"
                                         "\n"
                                         "   \n"
                                         "会议/n 开始/v\n"));
    ASSERT_EQ(d.paragraphs.size(), 2u);  // blank lines make no paragraph
    ASSERT_EQ(d.paragraphs[0].sentences.size(), 4u);
    EXPECT_EQ(d.paragraphs[0].sentences[0].words.size(), 4u);  // the full stop belongs to its sentence
    EXPECT_EQ(d.paragraphs[0].sentences[1].words.size(), 4u);
    EXPECT_EQ(d.paragraphs[0].sentences[2].words.size(), 2u);
    EXPECT_EQ(d.paragraphs[0].sentences[3].words.size(), 1u);  // no full stop: ends with the paragraph
    EXPECT_EQ(d.paragraphs[1].sentences.size(), 1u);
    EXPECT_EQ(d.sentenceCount(), 5);
    EXPECT_EQ(d.wordCount(), 13);
    EXPECT_EQ(common::toUtf8(d.paragraphs[0].sentences[0].text), "李明到上海。");
    EXPECT_EQ(common::toUtf8(d.paragraphs[0].text), "李明到上海。他来了！好？吗");
    EXPECT_EQ(d.paragraphs[0].sentences[3].words[0].pos, "y");  // the CR is not part of the tag
}

// A line that closes with a full stop must not open one more sentence. In the second line ！ ends
// the first sentence, so the ？ right after it stands alone as a sentence of one word.
TEST(DocumentTest, FullStopsAtTheEndOfALineMakeNoEmptySentence) {
    Document d = parseSegmentedText(common::toGbk("好/a 。/wp\n对/a ！/wp ？/wp"));
    ASSERT_EQ(d.paragraphs.size(), 2u);
    EXPECT_EQ(d.paragraphs[0].sentences.size(), 1u);
    ASSERT_EQ(d.paragraphs[1].sentences.size(), 2u);
    EXPECT_EQ(d.paragraphs[1].sentences[1].words.size(), 1u);
}

// The word may hold slashes itself, so a/b/c is the word a/b with tag c. A token without a slash
// gets an empty tag, /x gets an empty word, and the double space adds no token.
TEST(DocumentTest, TokensSplitAtTheLastSlash) {
    Document d = parseSegmentedText("a/b/c  plain 1/2/m /x");
    // Must stop the test on a mismatch, since the loop dereferences the result of word(i), which
    // is null out of range.
    ASSERT_EQ(d.wordCount(), 4);
    const struct {
        const char* word;
        const char* pos;
    } expected[] = {{"a/b", "c"}, {"plain", ""}, {"1/2", "m"}, {"", "x"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.word(i)->word, expected[i].word) << i;
        EXPECT_EQ(d.word(i)->pos, expected[i].pos) << i;
    }
}

TEST(DocumentTest, EveryIndexFormChecksItsBounds) {
    Document d = parseSegmentedText(common::toGbk("甲/n 。/wp 乙/n\n丙/n 丁/n"));
    // Sentences: (0,0)=甲。 (0,1)=乙 (1,0)=丙丁; document-wide 0, 1, 2.
    EXPECT_EQ(d.sentence(1, 0), d.sentence(2));
    // These compare addresses: each index form must reach the same stored word. Sentences 0 and 1
    // hold 2 + 1 words, so word 1 of sentence 2 is word 4 of the document.
    EXPECT_EQ(d.word(1, 0, 1), d.word(2, 1));
    EXPECT_EQ(d.word(2, 1), d.word(4));
    EXPECT_EQ(common::toUtf8(d.word(4)->word), "丁");
    // There are five words, 0 to 4, so 5 is the first index past the end.
    for (int bad : {-1, 5, 1 << 30, -(1 << 30)}) {
        EXPECT_EQ(d.word(bad), nullptr) << bad;
        EXPECT_EQ(d.paragraph(bad), nullptr) << bad;
    }
    EXPECT_EQ(d.paragraph(2), nullptr);
    EXPECT_EQ(d.sentence(3), nullptr);
    EXPECT_EQ(d.sentence(0, 2), nullptr);
    EXPECT_EQ(d.sentence(-1, 0), nullptr);
    // Sentence (0,1) holds just 乙, so its word 1 is out of range.
    EXPECT_EQ(d.word(0, 1, 1), nullptr);
    EXPECT_EQ(d.word(1, 1, 0), nullptr);
    EXPECT_EQ(d.word(3, 0), nullptr);
    EXPECT_EQ(d.word(0, -1), nullptr);
    EXPECT_EQ(d.word(0, 2), nullptr);
}

// Lines of nothing but blanks count as empty, so they add no paragraph.
TEST(DocumentTest, EmptyTextGivesAnEmptyDocument) {
    for (const char* text : {"", "\n\n", " \r\n\t"}) {
        Document d = parseSegmentedText(text);
        EXPECT_TRUE(d.paragraphs.empty());
        EXPECT_EQ(d.sentenceCount(), 0);
        EXPECT_EQ(d.word(0), nullptr);
        EXPECT_EQ(d.sentence(0), nullptr);
    }
}

}  // namespace
