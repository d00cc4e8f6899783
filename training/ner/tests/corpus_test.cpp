// The corpus reader: part-of-speech mapping, sentence splitting and the gold tags derived
// from corpus lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "training/ner/corpus.h"

namespace {

// A sentence as "word/pos#TAG" tokens in UTF-8, for readable expectations.
std::string show(const training::Sentence& s) {
    std::string out;
    for (size_t k = 0; k < s.words.size(); ++k) {
        if (k) out += ' ';
        // Tags run parallel to words, so the sentence must hold at least one tag per word; the
        // word is turned back from GBK, while part of speech and tag are appended as they stand.
        out += common::toUtf8(s.words[k].word) + "/" + s.words[k].pos + "#" + s.tags[k];
    }
    return out;
}

// Runs one corpus line through the reader and returns its sentences in the form show() gives. The
// reader takes GBK, hence the conversion. Its return value is not looked at: a refused line is
// seen as an empty list.
std::vector<std::string> readLine(const std::string& utf8Line) {
    std::vector<training::Sentence> sentences;
    training::readParagraph(common::toGbk(utf8Line), sentences);
    std::vector<std::string> shown;
    for (const auto& s : sentences) shown.push_back(show(s));
    return shown;
}

struct GoldCase {
    const char* name;
    const char* line;  // one corpus line, UTF-8
    // One string per expected sentence, so a case checks the sentence splitting as well as the
    // tags.
    std::vector<std::string> sentences;
};

// Each line starts with a paragraph id, which must not turn up as a word. Neighbouring string
// literals without a comma join into one sentence: a comma lost or added in a long expectation
// changes the number of sentences expected.
const GoldCase kGoldCases[] = {
    {"person run is one Nh entity and nr maps to nh",
     "20990101-01-001-002/m  总书记/n  李/nr  明华/nr  讲话/v",
     {"总书记/n#O 李/nh#B-Nh 明华/nh#I-Nh 讲话/v#O"}},
    {"bracketed organisation covers its words, whatever their own tags",
     "20990101-01-001-006/m  通过/p  [东江/ns  实验/vn  广播/vn  学院/n]nt  、/w  [香港/ns  特别/a  行政区/n]ns  和/c  "
     "[东方/nz  杯/n]nz",
     {"通过/p#O 东江/ns#B-Ni 实验/vn#I-Ni 广播/vn#I-Ni 学院/n#I-Ni 、/w#O 香港/ns#B-Ns 特别/a#I-Ns 行政区/n#I-Ns "
      "和/c#O 东方/nz#B-Nz 杯/n#I-Nz"}},
    {"single ns, nt and nz words; nt maps to ni",
     "20990102-01-001-001/m  中共中央/nt  在/p  北京/ns  上海/ns  举办/v  奥运会/nz",
     {"中共中央/ni#B-Ni 在/p#O 北京/ns#B-Ns 上海/ns#B-Ns 举办/v#O 奥运会/nz#B-Nz"}},
    {"brackets of other kinds are plain words",
     "20990101-01-001-001/m  [一/m  国/n  两/m  制/n]i  好/a",
     {"一/m#B-Nm 国/n#O 两/m#B-Nm 制/n#O 好/a#O"}},
    {"time runs: date, time, none; t maps to nt",
     "20990101-01-001-003/m  １２月/t  ３１日/t  下午/t  ３时/t  ，/w  今天/t  开会/v  ，/w  上午/t  ８点/t",
     {"１２月/nt#B-Nt ３１日/nt#I-Nt 下午/nt#I-Nt ３时/nt#I-Nt ，/w#O 今天/nt#O 开会/v#O ，/w#O "
      "上午/nt#B-Nt ８点/nt#I-Nt"}},
    {"a date run keeps words without date characters; minutes alone are a number",
     "20990101-01-001-003/m  一九九八年/t  新年/t  ，/w  ５分/t  后/f",
     {"一九九八年/nt#B-Nr 新年/nt#I-Nr ，/w#O ５分/nt#B-Nm 后/f#O"}},
    {"numeral runs are Nm; a numeral before the decade word is a date with it",
     "20990101-01-001-004/m  ２０/m  多/m  个/q  国家/n  ，/w  ８０/m  年代/n  以来/f",
     {"２０/m#B-Nm 多/m#I-Nm 个/q#O 国家/n#O ，/w#O ８０/m#B-Nr 年代/n#I-Nr 以来/f#O"}},
    {"sentences end after 。！？ and keep closing quotes",
     "20990103-02-003-001/m  他/r  说/v  ：/w  “/w  好/a  。/w  ”/w  你/r  去/v  ！/w  真的/d  ？/w",
     {"他/r#O 说/v#O ：/w#O “/w#O 好/a#O 。/w#O ”/w#O", "你/r#O 去/v#O ！/w#O", "真的/d#O ？/w#O"}},
    {"single, triple spaces and stray carriage returns are separators or ignored",
     "20990101-01-001-007/m 李/nr  鹏/nr   会见/v\r  客人/n\r",
     {"李/nh#B-Nh 鹏/nh#I-Nh 会见/v#O 客人/n#O"}},
    {"a person inside a bracket belongs to the bracket only",
     "20990101-01-001-008/m  [宋庆龄/nr  基金会/n]nt  成立/v",
     {"宋庆龄/nh#B-Ni 基金会/n#I-Ni 成立/v#O"}},
};

TEST(CorpusGoldTags, TableOfLines) {
    for (const GoldCase& c : kGoldCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readLine(c.line), c.sentences);
    }
}

TEST(CorpusGoldTags, LineWithoutParagraphIdGivesNothing) {
    EXPECT_TRUE(readLine("").empty());
    // Words alone are not enough: without the id the whole line is dropped, rather than the first
    // word being taken for the id.
    EXPECT_TRUE(readLine("李/nr  明华/nr").empty());
}

TEST(CorpusReader, DayRangesAndParagraphDays) {
    // The same object is parsed into again and again, so these checks also show that a successful
    // parse replaces the earlier range instead of adding to it.
    training::DayRange r;
    ASSERT_TRUE(training::parseDayRange("1-20", r));
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.last, 20);
    ASSERT_TRUE(training::parseDayRange("7", r));
    EXPECT_EQ(r.first, 7);
    EXPECT_EQ(r.last, 7);
    // A list, as the training days of a fold: the days between the parts are left out.
    ASSERT_TRUE(training::parseDayRange("13-24,1-6", r));
    // The parts come in descending order, yet first and last are the outer bounds, 1 and 24. They
    // say nothing of the gap from 7 to 12, which only contains() shows.
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.last, 24);
    EXPECT_TRUE(r.contains(6) && r.contains(13) && r.contains(24));
    EXPECT_FALSE(r.contains(7) || r.contains(12) || r.contains(25) || r.contains(0));
    EXPECT_EQ(training::dayRangeText(r), "1-6,13-24");
    // Days run from 1 to 31, a range may not run backwards, and no part of a list may be empty. In
    // "1-6,32" a good first part does not save the bad second one.
    for (const char* bad : {"", "0-3", "5-2", "1-32", "a-b", "-4", "3-", "1-6,", ",7", "1-6,,8", "1-6,32"})
        EXPECT_FALSE(training::parseDayRange(bad, r)) << bad;
    // The day is the seventh and eighth digit: 20990121 gives 21. A date cut short or with a
    // letter in it gives 0, which no valid range contains.
    EXPECT_EQ(training::paragraphDay("20990121-01-001-002/m"), 21);
    EXPECT_EQ(training::paragraphDay("2099012"), 0);
    EXPECT_EQ(training::paragraphDay("x0990121-01/m"), 0);
}

TEST(CorpusReader, SelectsDaysFromAFile) {
    const std::string path = ::testing::TempDir() + "corpus_days.txt";
    // Binary mode keeps the GBK bytes and the mixed line ends exactly as written on every
    // platform.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Day 1 ends in CRLF with a blank line after it, and day 3 has no line end at all. Days 2 and
    // 3 also lack a closing full stop, so the end of a paragraph must end a sentence too.
    const std::string text = common::toGbk(
        "20990101-01-001-001/m  甲/n  。/w  \r\n\r\n20990102-01-001-001/m  乙/n  \r\n20990103-01-001-001/m  丙/n  ");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::vector<training::Sentence> out;
    std::string error;
    // Both ends of the range are included: day 1 is skipped, 2 and 3 are kept.
    ASSERT_TRUE(training::readCorpus(path, training::DayRange{2, 3}, out, error));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(show(out[0]), "乙/n#O");
    EXPECT_EQ(out[0].day, 2);
    EXPECT_EQ(show(out[1]), "丙/n#O");
    EXPECT_EQ(training::sentenceText(out[1]), common::toGbk("丙/n"));
    EXPECT_FALSE(training::readCorpus(path + ".missing", training::DayRange{}, out, error));
    std::remove(path.c_str());
}

// Pre-tagged sentences: what the corpus reader writes reads back the same; a word may hold
// '/' and '#'; lines of the wrong shape are refused with their line number.
TEST(TaggedSentences, RoundTripAndOddWords) {
    training::Sentence s;
    s.day = 7;
    // "1/2" and "C#" hold the separators themselves. "1/2/m#B-Nm" reads back correctly only if the
    // tag is split off at the last '#' and the part of speech at the last '/' before it.
    s.words = {{common::toGbk("李明"), "nh"}, {"1/2", "m"}, {"C#", "nx"}, {common::toGbk("到"), "v"}};
    s.tags = {"B-Nh", "B-Nm", "O", "O"};
    const std::string line = training::taggedLine(s);
    EXPECT_EQ(line, "7\t" + common::toGbk("李明/nh#B-Nh 1/2/m#B-Nm C#/nx#O 到/v#O"));
    training::Sentence back;
    // The added carriage return stands for a file with CRLF line ends and must not become part of
    // the last tag.
    ASSERT_TRUE(training::parseTaggedLine(line + "\r", back));
    EXPECT_EQ(show(back), show(s));
    EXPECT_EQ(back.day, 7);
    // In turn: no day, no tab, no words, a day that is no number, a missing tag, a missing part of
    // speech, an unknown prefix, a prefix without class, a double space, and a day of three
    // digits.
    for (const char* bad : {"", "7", "7\t", "x\ta/n#O", "7\ta/n", "7\ta#O", "7\ta/n#X-Nh", "7\ta/n#B-",
                            "7\ta/n#O  b/n#O", "123\ta/n#O"}) {
        // A fresh copy for each bad line: a refused parse must leave the words and tags of its
        // target as they were, even when the fault comes after a good first word.
        training::Sentence unchanged = s;
        EXPECT_FALSE(training::parseTaggedLine(bad, unchanged)) << bad;
        EXPECT_EQ(show(unchanged), show(s)) << bad;
    }
}

TEST(TaggedSentences, FileSelectsDaysAndNamesABadLine) {
    const std::string path = ::testing::TempDir() + "tagged_days.txt";
    // Replaces the whole file on each call. ASSERT_NE needs a function returning void and leaves
    // only this lambda, not the test.
    auto write = [&](const std::string& text) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    write(common::toGbk("1\t甲/n#O\n\n2\t乙/ns#B-Ns 城/n#I-Ns\r\n3\t丙/n#O\n"));
    std::vector<training::Sentence> out;
    std::string error;
    ASSERT_TRUE(training::readTaggedFile(path, training::DayRange{2, 3}, out, error));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(show(out[0]), "乙/ns#B-Ns 城/n#I-Ns");
    EXPECT_EQ(out[1].day, 3);
    // The second line has no tag. The whole read fails, although the first line is good, and the
    // message must hold the line number between colons.
    write(common::toGbk("1\t甲/n#O\n2\t乙/ns\n"));
    EXPECT_FALSE(training::readTaggedFile(path, training::DayRange{}, out, error));
    EXPECT_NE(error.find(":2:"), std::string::npos) << error;
    std::remove(path.c_str());
}

}  // namespace
