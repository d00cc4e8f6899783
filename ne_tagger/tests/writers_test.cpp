// The three writers, driven with tag lists given directly, one tag per word in sentence
// order.
#include <gtest/gtest.h>

#include "common/gbk.h"
#include "ne_tagger/writers.h"

namespace {

using common::toGbk;
using ne_tagger::TagOptions;

struct Sentence {
    std::vector<ne_tagger::WordRecord> words;
    std::vector<std::string> tags;  // sentence order
};

// `text` is UTF-8 "word/pos ..."; `tags` in sentence order.
Sentence make(const std::string& text, std::vector<std::string> tags) {
    Sentence s;
    ne_tagger::parseSentence(toGbk(text), ' ', s.words);
    s.tags = std::move(tags);
    EXPECT_EQ(s.words.size(), s.tags.size());
    return s;
}

// The tagged format's tags, as taggedFormTags gives them and as the tagged text holds them.
std::vector<std::string> formsOf(const Sentence& s, TagOptions options = {}) {
    std::vector<std::string> forms;
    ne_tagger::taggedFormTags(s.tags, options, forms);
    return forms;
}

std::string write(int format, const Sentence& s, TagOptions options = {}) {
    std::string out;
    ne_tagger::writeOutput(format, s.words, s.tags, options, out);
    return common::toUtf8(out);
}

TEST(Writers, WorkedExamplesAllFormats) {
    Sentence a = make("李明/nh 到/v 上海/ns 参加/v 会议/n", {"B-Nh", "O", "B-Ns", "O", "O"});
    Sentence b = make("东方/nz 公司/n 举行/v 会议/n", {"B-Ni", "I-Ni", "O", "O"});
    struct Case {
        const Sentence* s;
        int format;
        const char* want;
    } cases[] = {
        {&a, 1, "[李明/nh]Nh 到/v [上海/ns]Ns 参加/v 会议/n "},
        {&a, 3, "李明/nh#Nh 到/v#O 上海/ns#Ns 参加/v#O 会议/n#O "},
        {&a, 2, "李明/nh#S-Nh 到/v#O 上海/ns#S-Ns 参加/v#O 会议/n#O "},
        {&a, 0, "李明/nh#S-Nh 到/v#O 上海/ns#S-Ns 参加/v#O 会议/n#O "},
        {&a, 7, "李明/nh#S-Nh 到/v#O 上海/ns#S-Ns 参加/v#O 会议/n#O "},
        {&b, 1, "[东方/nz 公司/n]Ni 举行/v 会议/n "},
        {&b, 3, "东方公司/ni#Ni 举行/v#O 会议/n#O "},
        {&b, 2, "东方/nz#B-Ni 公司/n#E-Ni 举行/v#O 会议/n#O "},
    };
    for (const auto& c : cases) EXPECT_EQ(write(c.format, *c.s), c.want) << "format " << c.format;
}

TEST(Writers, EmptySentenceGivesEmptyText) {
    Sentence s;
    for (int format : {1, 2, 3}) EXPECT_EQ(write(format, s), "");
}

TEST(Writers, EntityAtTheEndKeepsTrailingSpace) {
    Sentence s = make("到/v 上海/ns", {"O", "B-Ns"});
    EXPECT_EQ(write(1, s), "到/v [上海/ns]Ns ");
    EXPECT_EQ(write(2, s), "到/v#O 上海/ns#S-Ns ");
    EXPECT_EQ(write(3, s), "到/v#O 上海/ns#Ns ");
    Sentence t = make("中国/ns 银行/n", {"B-Ni", "I-Ni"});
    EXPECT_EQ(write(1, t), "[中国/ns 银行/n]Ni ");
    EXPECT_EQ(write(2, t), "中国/ns#B-Ni 银行/n#E-Ni ");
}

TEST(Writers, SwitchedOffGroupIsPlainText) {
    // Options (1, 0, 1): B-Nt is not an entity tag; the Nh entity before it is closed first.
    Sentence s = make("李明/nh 今天/nt 来/v", {"B-Nh", "B-Nt", "O"});
    TagOptions noTimes{true, false, true};
    EXPECT_EQ(write(1, s, noTimes), "[李明/nh]Nh 今天/nt 来/v ");
    EXPECT_EQ(write(2, s, noTimes), "李明/nh#S-Nh 今天/nt 来/v#O ");
    EXPECT_EQ(write(3, s, noTimes), "李明/nh#Nh 今天/nt 来/v#O ");
    // An unknown outcome is never an entity tag.
    Sentence u = make("甲/n", {"X-Yz"});
    EXPECT_EQ(write(2, u), "甲/n ");
}

TEST(Writers, ClassChangeClosesWithLastWordsClass) {
    Sentence s = make("张/nr 村/n 到/v", {"B-Nh", "I-Ns", "O"});
    EXPECT_EQ(write(1, s), "[张/nr 村/n]Ns 到/v ");
    EXPECT_EQ(write(2, s), "张/nr#B-Nh 村/n#E-Ns 到/v#O ");
    EXPECT_EQ(write(3, s), "张村/ns#Ns 到/v#O ");
}

TEST(Writers, InsideTagAfterOutsideWord) {
    Sentence s = make("到/v 北京/ns 市/n 了/u", {"O", "I-Ns", "I-Ns", "O"});
    EXPECT_EQ(write(1, s), "到/v 北京/ns 市/n]Ns 了/u ");
    EXPECT_EQ(write(2, s), "到/v#O 北京/ns#I-Ns 市/n#E-Ns 了/u#O ");
    // Format 3 writes each such word as a one-word entity instead of dropping it.
    EXPECT_EQ(write(3, s), "到/v#O 北京/ns#Ns 市/n#Ns 了/u#O ");
}

TEST(Writers, MergedTakesInSwitchedOffInsideWords) {
    Sentence s = make("五月/nt 一日/nt 来/v", {"B-Nr", "I-Nm", "O"});
    EXPECT_EQ(write(3, s, TagOptions{true, true, false}), "五月一日/m#Nm 来/v#O ");
}

TEST(Writers, MergedPartOfSpeechByClass) {
    struct Case {
        const char* cls;
        const char* pos;
    } cases[] = {
        {"Nh", "nh"}, {"Ni", "ni"}, {"Ns", "ns"}, {"Nz", "nz"}, {"Nr", "nt"}, {"Nt", "nt"}, {"Nm", "m"},
    };
    for (const auto& c : cases) {
        std::string b = std::string("B-") + c.cls, i = std::string("I-") + c.cls;
        Sentence s = make("甲/x 乙/y", {b, i});
        EXPECT_EQ(write(3, s), std::string("甲乙/") + c.pos + "#" + c.cls + " ");
        Sentence one = make("甲/x", {b});
        EXPECT_EQ(write(3, one), std::string("甲/x#") + c.cls + " ");
    }
    EXPECT_EQ(ne_tagger::entityPos("Zz"), "ni");
}

// Callers allocate the text length + 6 bytes per word + 1. A token without a slash is
// written back without one: adding it overflowed that buffer by a byte per such word in the
// tagged format (found by fuzz_tagging: "某※※人" tagged B-Nh, format 2).
TEST(Writers, TokensWithoutSlashStayWithinTheCallersBuffer) {
    struct Case {
        const char* text;
        std::vector<std::string> tags;
        int format;
        const char* want;
    } cases[] = {
        {"某※※人", {"B-Nh"}, 2, "某※※人#S-Nh "},
        {"某※※人", {"B-Nh"}, 1, "[某※※人]Nh "},
        {"某※※人", {"B-Nh"}, 3, "某※※人#Nh "},
        {"甲 乙/ 丙", {"B-Ni", "I-Ni", "O"}, 2, "甲#B-Ni 乙/#E-Ni 丙#O "},
        {"甲 乙", {"B-Ni", "I-Ni"}, 3, "甲乙/ni#Ni "},
        {"甲 乙", {"O", "I-Ns"}, 3, "甲#O 乙#Ns "},
    };
    for (const auto& c : cases) {
        Sentence s = make(c.text, c.tags);
        std::string out;
        ne_tagger::writeOutput(c.format, s.words, s.tags, TagOptions{}, out);
        EXPECT_EQ(common::toUtf8(out), c.want) << c.text << " format " << c.format;
        EXPECT_LE(out.size() + 1, toGbk(c.text).size() + 6 * s.words.size() + 1) << c.text;
    }
}

TEST(Writers, EnabledTagsFollowTheGroups) {
    struct Case {
        const char* tag;
        TagOptions options;
        bool want;
    } cases[] = {
        {"O", {true, false, false}, true},    {"O", {false, false, true}, true},
        {"B-Nh", {false, true, true}, false}, {"B-Nt", {false, true, false}, true},
        {"I-Nr", {true, false, true}, false}, {"B-Nm", {false, false, true}, true},
        {"B-Xx", {true, true, true}, false},  {"", {true, true, true}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ne_tagger::isTagEnabled(c.tag, c.options), c.want) << c.tag;
}

}  // namespace

namespace {

// Every sequence of three tags over two classes, every group setting: the tags taggedFormTags
// gives are the ones the tagged text writes after each word.
TEST(Writers, TaggedFormTagsAreWhatTheTaggedTextWrites) {
    const std::vector<std::string> alphabet = {"O", "B-Nh", "I-Nh", "B-Nt", "I-Nt", "I-Nm"};
    for (size_t code = 0; code < alphabet.size() * alphabet.size() * alphabet.size(); ++code) {
        std::vector<std::string> tags = {alphabet[code % 6], alphabet[code / 6 % 6], alphabet[code / 36]};
        const Sentence s = make("a/n b/v c/n", tags);
        for (int groups = 1; groups < 8; ++groups) {
            const TagOptions options{(groups & 1) != 0, (groups & 2) != 0, (groups & 4) != 0};
            const std::vector<std::string> forms = formsOf(s, options);
            std::string expected;
            for (size_t i = 0; i < s.words.size(); ++i)
                expected += s.words[i].word + "/" + s.words[i].pos + (forms[i].empty() ? "" : "#" + forms[i]) + " ";
            EXPECT_EQ(write(0, s, options), expected) << code << " groups " << groups;
        }
    }
    EXPECT_TRUE(formsOf(make("", {})).empty());
}

}  // namespace
