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

using common::toGbk;
using common::toUtf8;

// Printable form of raw bytes for failure messages.
std::string toUtf8Lossy(const std::string& gbk) {
    std::string out;
    return common::gbkToUtf8(gbk, out) ? out : "<malformed GBK>";
}

std::vector<ne_tagger::WordRecord> sentence() {
    std::vector<ne_tagger::WordRecord> words;
    ne_tagger::parseSentence(toGbk("我/r 到/v 上海/ns 某※※地/ns 开会/v"), ' ', words);
    return words;
}

// The tag a path gives each word, for T items.
const char* const kPathTags[] = {"O", "O", "B-Ns", "I-Ns", "O"};

// Feature of slot t at word i, in UTF-8.
std::string feature(const ne_tagger::TemplateSet& set, int t, size_t i) {
    static const std::vector<ne_tagger::WordRecord> words = sentence();
    auto tagAt = [](size_t p) { return std::string_view(kPathTags[p]); };
    std::string out;
    ne_tagger::buildFeature(t, set.slot(t), i, words, tagAt, out);
    return toUtf8(out);
}

ne_tagger::TemplateSet load(const std::string& text) {
    ne_tagger::TemplateSet set;
    const common::Status read = set.loadFromText(toGbk(text));
    EXPECT_TRUE(read.ok()) << read.message();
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
        {"T0", 3, "1_NULL"},     // the current word has no settled tag
        {"T1", 2, "1_NULL"},     // nor has a later one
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
        ne_tagger::TemplateSet set = load(c.line);
        EXPECT_EQ(feature(set, 1, c.word), c.want) << c.line << " at word " << c.word;
    }
}

// The character items on one word given as raw GBK bytes (a one-word sentence), so the
// cases can hold malformed words. Values are compared as bytes.
std::string charFeature(const std::string& line, const std::string& word) {
    ne_tagger::TemplateSet set;
    const common::Status read = set.loadFromText(line);
    EXPECT_TRUE(read.ok()) << read.message();
    const std::vector<ne_tagger::WordRecord> words = {ne_tagger::WordRecord{word, "n"}};
    auto noTag = [](size_t) { return std::string_view(); };
    std::string out;
    ne_tagger::buildFeature(1, set.slot(1), 0, words, noTag, out);
    return out;
}

TEST(Templates, CharacterItemsReadGbkCharacters) {
    const std::string zhong = "\xD6\xD0", guo = "\xB9\xFA", ren = "\xC8\xCB";  // 中 国 人
    // 丂 (0x81 0x40): a character whose trail byte is "@", so only a forward walk finds
    // where the last character starts.
    const std::string kao = "\x81\x40";
    const std::string fw7 = "\xA3\xB7", fwA = "\xA3\xC1", comma = "\xA3\xAC";  // ７ Ａ ，
    const std::string lone = "\xD6";                                           // a lead byte alone
    struct Case {
        const char* line;
        std::string word;
        std::string want;
    } cases[] = {
        {"F0", zhong + guo + ren, "1_" + zhong},
        {"L0", zhong + guo + ren, "1_" + ren},
        {"B0", zhong + guo + ren, "1_" + zhong + guo},
        {"R0", zhong + guo + ren, "1_" + guo + ren},
        {"C0", zhong + guo + ren, "1_3"},
        {"Y0", zhong + guo + ren, "1_H"},
        // Two-byte boundaries: a trail byte below 0x80 belongs to its character.
        {"L0", "a" + kao, "1_" + kao},
        {"R0", kao + "@", "1_" + kao + "@"},
        {"L0", kao + "@", "1_@"},
        {"C0", kao + kao, "1_2"},
        {"F0", kao + "x", "1_" + kao},
        // One-byte words and one-character words: two characters give the whole word.
        {"F0", "7", "1_7"},
        {"L0", "7", "1_7"},
        {"B0", "7", "1_7"},
        {"R0", zhong, "1_" + zhong},
        {"C0", "7", "1_1"},
        {"C0", "1234567", "1_5"},  // capped
        {"C0", "1234", "1_4"},
        // Empty words: nothing inside, so the lone item gives NULL; C counts 0.
        {"F0", "", "1_NULL"},
        {"L0", "", "1_NULL"},
        {"R0", "", "1_NULL"},
        {"Y0", "", "1_NULL"},
        {"C0", "", "1_0"},
        // A word of one lead byte is one character; a trailing lead byte after others too.
        {"F0", lone, "1_" + lone},
        {"L0", lone, "1_" + lone},
        {"C0", lone, "1_1"},
        {"Y0", lone, "1_H"},
        {"L0", zhong + lone, "1_" + lone},
        {"R0", "ab" + lone, "1_b" + lone},
        {"C0", zhong + lone, "1_2"},
        // Shapes.
        {"Y0", "1998", "1_D"},
        {"Y0", fw7 + fw7, "1_F"},
        {"Y0", "ab" + fwA, "1_A"},
        {"Y0", comma + "-", "1_P"},
        {"Y0", zhong + "1", "1_M"},
        {"Y0", fw7 + "7", "1_M"},
        {"Y0", "\xA3", "1_P"},  // a lone lead byte of the symbol rows
        // Combined with other items, and NULL when another item fails.
        {"L0/P0", zhong + guo, "1_" + guo + "/n"},
        {"C0/Y0/F0", "x" + guo, "1_2/M/x"},
        {"L0/S1", zhong, "1_NULL"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(charFeature(c.line, c.word), c.want) << c.line << " on " << toUtf8Lossy(c.word);
}

TEST(Templates, CharacterItemsInASentence) {
    // Offsets reach the neighbours like any item: 上海 is the word before 某※※地.
    ne_tagger::TemplateSet set = load("L-1/F0\nR1/C1\nY0\n");
    EXPECT_EQ(feature(set, 1, 3), "1_海/某");
    EXPECT_EQ(feature(set, 2, 2), "2_※地/4");
    EXPECT_EQ(feature(set, 1, 0), "1_NULL");  // L-1 before the sentence
    EXPECT_EQ(feature(set, 3, 4), "3_H");
}

TEST(Templates, NominalRunItemReadsTheLastCharacterOfTheRun) {
    // K: the last character of the last word of the run of nominal words (n vn an nh ns ni
    // nz nzj j) that the word begins; NULL when the word itself is not nominal.
    struct Case {
        const char* sentence;
        const char* line;
        size_t word;
        const char* want;
    };
    const Case cases[] = {
        // An organisation that starts with a place: every word of it sees its kind.
        {"在/p 中国/ns 国际/n 广播/vn 电台/n 工作/v", "K0", 1, "1_台"},
        {"在/p 中国/ns 国际/n 广播/vn 电台/n 工作/v", "K0", 3, "1_台"},
        {"在/p 中国/ns 国际/n 广播/vn 电台/n 工作/v", "K0", 4, "1_台"},
        {"在/p 中国/ns 国际/n 广播/vn 电台/n 工作/v", "K0", 0, "1_NULL"},  // p is not nominal
        {"在/p 中国/ns 国际/n 广播/vn 电台/n 工作/v", "K0", 5, "1_NULL"},
        {"在/p 中国/ns 国际/n 广播/vn 电台/n 工作/v", "K1", 0, "1_台"},  // offsets as usual
        {"在/p 中国/ns 国际/n 广播/vn 电台/n 工作/v", "K-1/P0", 2, "1_台/n"},
        // The run ends at the sentence's end, and a one-word run is the word itself.
        {"华北/ns 电管局/n", "K0", 0, "1_局"},
        {"北京/ns 的/u 天气/n", "K0", 0, "1_京"},
        // Each nominal tag continues a run; a verb ends it.
        {"黔南/ns 布依族/nz 自治州/n", "K0", 0, "1_州"},
        {"亚/j 太/j 经合/j 组织/n", "K0", 0, "1_织"},
        {"张/nh 三/nh 先生/n", "K0", 0, "1_生"},
        {"国务院/ni 侨务/n 办公室/n", "K0", 0, "1_室"},
        {"新/a 华安/nzj 集团/n", "K0", 1, "1_团"},
        {"困难/an 群众/n", "K0", 0, "1_众"},
        {"中国/ns 驻/v 南非/ns 大使馆/n", "K0", 0, "1_国"},
        // Tags that merely start like a nominal one do not continue it.
        {"中国/ns 人民/nr2 银行/n", "K0", 0, "1_国"},
        {"中国/ns 今天/nt", "K0", 0, "1_国"},
        // Characters are GBK: a one-byte last word, a full-width digit.
        {"ＡＢＣ/nx 公司/n A/n", "K1", 0, "1_A"},
        {"第１/n 车间/n", "K0", 0, "1_间"},
    };
    for (const Case& c : cases) {
        std::vector<ne_tagger::WordRecord> words;
        ne_tagger::parseSentence(toGbk(c.sentence), ' ', words);
        ne_tagger::TemplateSet set = load(c.line);
        auto noTags = [](size_t) { return std::string_view("O"); };
        std::string out;
        ne_tagger::buildFeature(1, set.slot(1), c.word, words, noTags, out);
        EXPECT_EQ(toUtf8(out), c.want) << c.line << " at word " << c.word << " of " << c.sentence;
    }
}

TEST(Templates, NominalRunItemReadsAtMostTheCapOfWords) {
    // A sentence of 100 nouns: the run read from word 0 ends at word kNominalRunCap - 1, and
    // from word 90 at the sentence's end.
    std::vector<ne_tagger::WordRecord> words;
    for (int k = 0; k < 100; ++k) words.push_back({"w" + std::to_string(k), "n"});
    ne_tagger::TemplateSet set = load("K0\n");
    auto noTags = [](size_t) { return std::string_view("O"); };
    std::string out;
    ne_tagger::buildFeature(1, set.slot(1), 0, words, noTags, out);
    EXPECT_EQ(out, "1_" + std::to_string((ne_tagger::kNominalRunCap - 1) % 10));
    ne_tagger::buildFeature(1, set.slot(1), 90, words, noTags, out);
    EXPECT_EQ(out, "1_9");
    EXPECT_EQ(ne_tagger::nominalRunEnd(0, words), ne_tagger::kNominalRunCap - 1);
    EXPECT_EQ(ne_tagger::nominalRunEnd(90, words), 99u);
    EXPECT_EQ(ne_tagger::nominalRunEnd(99, words), 99u);
}

TEST(Templates, NominalRunItemOnMalformedWords) {
    // An empty last word gives an empty value (NULL); a last word that is a lone lead byte
    // is that byte.
    std::vector<ne_tagger::WordRecord> words(3);
    words[0] = {"\xD6\xD0", "ns"};  // 中
    words[1] = {"", "n"};
    words[2] = {"\xB9\xFA\xB9", "n"};  // 国 and a lone lead byte
    ne_tagger::TemplateSet set = load("K0\n");
    auto noTags = [](size_t) { return std::string_view("O"); };
    std::string out;
    ne_tagger::buildFeature(1, set.slot(1), 0, words, noTags, out);
    EXPECT_EQ(out, "1_\xB9");
    words.pop_back();
    ne_tagger::buildFeature(1, set.slot(1), 0, words, noTags, out);
    EXPECT_EQ(out, "1_NULL");
}

TEST(Templates, SlotsFollowTheLinesOfTheFile) {
    // Five lines, the fourth empty, CRLF line ends: slots 4 and 6-23 always give NULL.
    ne_tagger::TemplateSet set = load("W0\r\nP0\r\nW-1/W0\r\n\r\nT-1\r\n");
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
    ne_tagger::TemplateSet set = load(text);
    EXPECT_EQ(feature(set, 23, 0), "23_我");
}

TEST(Templates, EmptyItemFailsTheLoadAndKeepsTheOldSlots) {
    ne_tagger::TemplateSet set = load("W0\n");
    for (const char* bad : {"/W0\n", "W0//P0\n", "W0\n/\n"}) {
        const common::Status read = set.loadFromText(bad);
        EXPECT_FALSE(read.ok()) << bad;
        EXPECT_EQ(read.message(), ne_tagger::messages::kTemplateEmptyItem);
        EXPECT_EQ(feature(set, 1, 2), "1_上海") << "after " << bad;
    }
}

TEST(Templates, ReloadReplacesInsteadOfAppending) {
    ne_tagger::TemplateSet set = load("W0\n");
    ASSERT_TRUE(set.loadFromText("P0\n").ok());
    EXPECT_EQ(feature(set, 1, 2), "1_ns");  // appended items would give 1_上海/ns
}

TEST(Templates, MissingFileGivesTheMessage) {
    ne_tagger_test::RuleDir dir;
    ne_tagger::TemplateSet set;
    const common::Status read = set.load(dir.path() + "/Template.dic");
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.message(), "Can not open Template file!");
}

TEST(Templates, PlaceholderClasses) {
    struct Case {
        const char* word;
        const char* cls;
    } cases[] = {{"某※※人", "NH"}, {"某※※地", "NS"}, {"某※※专", "NZ"}, {"某※※时", "NT"}, {"某※※日", "NR"},
                 {"某※※数", "NM"}, {"某※※", ""},     {"某※※人们", ""}, {"上海", ""}};
    for (const Case& c : cases) EXPECT_EQ(ne_tagger::placeholderClass(toGbk(c.word)), c.cls) << c.word;
}

}  // namespace
