// Raw text through the client layer: the segmenter's tables and word lists, the entities
// of TextTagger, the line conversion's JSON, and calls from many threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "client/line_jobs.h"
#include "client/text_tagger.h"
#include "segmenter/dictionary.h"
#include "segmenter/word_map.h"

namespace {

// A directory made for raw text. RefusesBadTextAndSegmentedResources opens its neighbour "/ner" to
// show that other resources are turned away.
const std::string kRawResources = std::string(BUNDLED_RESOURCES) + "/ner-raw";

// Uses EXPECT, since gtest's ASSERT macros return without a value and do not compile in a function
// that returns one. After a failure the test goes on with whatever t holds.
std::shared_ptr<const segmenter::SegmenterTables> tables() {
    std::shared_ptr<const segmenter::SegmenterTables> t;
    const common::Status status = segmenter::SegmenterTables::shared(segmenter::SegmenterTables::defaultPath(), t);
    EXPECT_TRUE(status.ok()) << status.message();
    return t;
}

// Opens with all three tag groups on. The result is null when the open fails, so each test asserts
// it before the first call through it.
std::unique_ptr<client::TextTagger> openTagger(const std::string& dir) {
    client::LoadOutcome outcome;
    std::string message;
    auto tagger = client::TextTagger::open(dir, ne_tagger::TagOptions{true, true, true}, outcome, message);
    EXPECT_TRUE(tagger) << message;
    return tagger;
}

TEST(SegmenterTables, DamagedFilesAreRefusedWithTheirPath) {
    const std::string good = segmenter::SegmenterTables::defaultPath();
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The cases below cut the file in half and take a tail from byte 8, so the real file has to be
    // long enough for these to be true damage.
    ASSERT_GT(bytes.size(), 1000u);
    const std::string path = testing::TempDir() + "/damaged.tables";
    // Three kinds of damage: the second half missing, the first eight bytes replaced with the
    // length unchanged, and a file of seven bytes, shorter than those eight.
    for (const std::string& damaged :
         {bytes.substr(0, bytes.size() / 2), std::string("ORVSEGT0") + bytes.substr(8), bytes.substr(0, 7)}) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before load reads it. Binary mode keeps the bytes as they are.
        std::ofstream(path, std::ios::binary) << damaged;
        std::shared_ptr<const segmenter::SegmenterTables> t;
        // Calls load with a path of its own, not shared as tables() does, because each round has
        // to read the file just written.
        const common::Status status = segmenter::SegmenterTables::load(path, t);
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.message().find(path), std::string::npos) << status.message();
        EXPECT_FALSE(t);
    }
}

TEST(SegmenterDictionary, WordListsTakeWordsOutAndRefuseLinesWithoutFrequency) {
    segmenter::Dictionary dictionary(tables());
    const std::u32string word = U"\u4e0a\u6d77";  // 上海
    // The word must have a frequency to begin with, or the zero expected after the list is added
    // would prove nothing.
    ASSERT_GT(dictionary.frequency(word.data(), word.size()), 0u);
    const std::string path = testing::TempDir() + "/words.txt";
    std::ofstream(path) << "\xEF\xBB\xBF\xE4\xB8\x8A\xE6\xB5\xB7 0\n\n";  // BOM, 上海 0
    // The list also holds a byte order mark before the first word and an empty line at the end.
    // Neither may count as a bad line.
    ASSERT_TRUE(dictionary.addWordList(path).ok());
    EXPECT_EQ(dictionary.frequency(word.data(), word.size()), 0u);
    // A frequency of 0 does more than hide the word: find still leads to an entry, and that entry
    // is marked as one to be split.
    EXPECT_TRUE(dictionary.forcedSplit(dictionary.find(word.data(), word.size())));

    // A fresh dictionary, because the first one has already been changed by its list. Opening the
    // same path again truncates the old list.
    segmenter::Dictionary other(tables());
    std::ofstream(path) << "\xE4\xB8\x8A\xE6\xB5\xB7 n\n";  // a tag, no frequency
    const common::Status status = other.addWordList(path);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("line 1"), std::string::npos) << status.message();
}

// With characters as units ("units chars" in Segmenter.txt), every token of the word cut
// comes out as its characters, each with the word's part of speech and its place in it,
// the last (or only) one also with the part of speech of the word before; an unknown unit
// is refused, not taken as words.
TEST(SegmenterUnits, CharactersCarryTheirWordsTagAndPlace) {
    const std::string dir = testing::TempDir() + "/units";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/Segmenter.txt") << "units chars\n";
    segmenter::RawTextSettings settings;
    ASSERT_TRUE(segmenter::readRawTextSettings(dir, settings).ok());
    ASSERT_TRUE(settings.characters);
    std::unique_ptr<segmenter::RawTextSegmenter> words, chars;
    // The two segmenters differ in this one setting, so any difference between their tokens comes
    // from the units alone.
    segmenter::RawTextSettings wordSettings = settings;
    wordSettings.characters = false;
    ASSERT_TRUE(segmenter::RawTextSegmenter::open(tables(), wordSettings, words).ok());
    ASSERT_TRUE(segmenter::RawTextSegmenter::open(tables(), settings, chars).ok());
    const std::u32string text = U"\u674E\u660E\u5230\u4E0A\u6D77\u3002";  // 李明到上海。
    // One work object and one sentence vector serve both calls in turn. The token vectors are
    // separate because they are compared afterwards.
    segmenter::RawTextWork work;
    std::vector<segmenter::RawToken> byWord, byChar;
    std::vector<segmenter::RawSentence> sentences;
    ASSERT_TRUE(words->segment(text.data(), text.size(), work, byWord, sentences).ok());
    ASSERT_TRUE(chars->segment(text.data(), text.size(), work, byChar, sentences).ok());
    // The text has no blanks, so each of its six characters, the full stop included, must give one
    // token.
    ASSERT_EQ(byChar.size(), text.size());
    // Runs through byChar across all words, while k starts again at each word's first character.
    size_t c = 0;
    std::string before = "^";  // the sentence's word before
    for (const segmenter::RawToken& w : byWord) {
        const std::string& pos = words->posNames()[w.pos];
        for (uint32_t k = w.start; k < w.end; ++k, ++c) {
            // A word over characters 3 to 5 (end excluded) gives B at 3 and E at 4. A single
            // character is S, and M needs a word of three or more.
            const char place = w.end - w.start == 1 ? 'S' : k == w.start ? 'B' : k + 1 == w.end ? 'E' : 'M';
            EXPECT_EQ(byChar[c].start, k);
            EXPECT_EQ(byChar[c].end, k + 1);
            // The parentheses keep the conditional apart from the joined string. If the first word
            // has two characters and the tag "nh", its characters are expected as "nh_B" and
            // "nh_E<^"; a following single character tagged "v" as "v_S<nh".
            const std::string expected = pos + "_" + place + (place == 'E' || place == 'S' ? "<" + before : "");
            EXPECT_EQ(chars->posNames()[byChar[c].pos], expected);
        }
        before = pos;
    }
    // These two bounds keep the loop above from passing on a trivial cut: there are words with a
    // real word before them, and at least one word is longer than a character.
    EXPECT_GT(byWord.size(), 2u);
    EXPECT_LT(byWord.size(), byChar.size());
    std::ofstream(dir + "/Segmenter.txt") << "units syllables\n";
    const common::Status refused = segmenter::readRawTextSettings(dir, settings);
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.message().find("units"), std::string::npos) << refused.message();
}

// The lexicon's map: a later value replaces an earlier one, words that share a prefix or
// differ only in length stay apart, and it keeps finding every word across its rehashes.
TEST(SegmenterWordMap, FindsEveryWordAndOnlyThose) {
    segmenter::WordMap map;
    // A lookup before the first set must already answer kAbsent, with nothing stored yet.
    EXPECT_EQ(map.find(U"x", 1), segmenter::WordMap::kAbsent);  // empty
    std::vector<std::u32string> words;
    // 300 different characters, each repeated 1 to 4 times. 0x4E00 divides by 4, so words[0] has
    // one character, words[3] has four and words[4] has one again.
    for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c) words.push_back(std::u32string(1 + c % 4, c));
    for (size_t k = 0; k < words.size(); ++k) map.set(words[k].data(), words[k].size(), uint32_t(k));
    // Sets a word a second time. The size must stay at 300 and only this word's value may change,
    // which the loop below checks with its exception for 7.
    map.set(words[7].data(), words[7].size(), 1000);
    EXPECT_EQ(map.size(), words.size());
    for (size_t k = 0; k < words.size(); ++k)
        ASSERT_EQ(map.find(words[k].data(), words[k].size()), k == 7 ? 1000u : uint32_t(k)) << k;
    // words[3] is U+4E03 four times, so these are five and three of the same character. Each
    // character was stored at one length only, so neither can be in the map.
    const std::u32string longer = words[3] + words[3][0], shorter = words[3].substr(1);
    EXPECT_EQ(map.find(longer.data(), longer.size()), segmenter::WordMap::kAbsent);
    EXPECT_EQ(map.find(shorter.data(), shorter.size()), segmenter::WordMap::kAbsent);
    EXPECT_EQ(map.find(U"", 0), segmenter::WordMap::kAbsent);
}

TEST(TextTagger, EntitiesCarryCharacterAndByteOffsets) {
    auto tagger = openTagger(kRawResources);
    ASSERT_TRUE(tagger);
    std::vector<client::TextEntity> found;
    // "  李明到上海。" with two blanks in front: offsets count them.
    ASSERT_TRUE(
        tagger->entities("  \xE6\x9D\x8E\xE6\x98\x8E\xE5\x88\xB0\xE4\xB8\x8A\xE6\xB5\xB7\xE3\x80\x82", found).ok());
    ASSERT_EQ(found.size(), 2u);
    // The name covers characters 2 to 4, end excluded. Each of its characters takes three bytes
    // after two one-byte blanks, so its bytes run from 2 to 2 + 6 = 8.
    EXPECT_EQ(found[0].start, 2u);
    EXPECT_EQ(found[0].end, 4u);
    EXPECT_EQ(found[0].byteStart, 2u);
    EXPECT_EQ(found[0].byteEnd, 8u);
    EXPECT_EQ(found[0].label, "Nh");
    // One more three-byte character lies between the two entities, so the second starts at
    // character 5 and byte 8 + 3 = 11.
    EXPECT_EQ(found[1].start, 5u);
    EXPECT_EQ(found[1].byteStart, 11u);
    EXPECT_EQ(found[1].label, "Ns");
    // found still holds the two entities from above, so this also checks that a call clears what
    // an earlier one left.
    ASSERT_TRUE(tagger->entities("", found).ok());
    EXPECT_TRUE(found.empty());
}

// Tagged text: one output line per line of the text as Python's splitlines cuts them (CRLF
// one break, a last break no empty line), and the model's marks are not shown.
TEST(TextTagger, TagTextWritesALinePerLineWithShownTags) {
    auto tagger = openTagger(kRawResources);
    ASSERT_TRUE(tagger);
    // "李明到上海。" CRLF, an empty line, "王小平" and a closing line feed.
    const std::string text =
        "\xE6\x9D\x8E\xE6\x98\x8E\xE5\x88\xB0\xE4\xB8\x8A\xE6\xB5\xB7\xE3\x80\x82\r\n\n\xE7\x8E\x8B\xE5\xB0\x8F"
        "\xE5\xB9\xB3\n";
    std::string out;
    ASSERT_TRUE(tagger->tagText(text, client::TagFormat::Bracketed, out).ok());
    // The text has three lines, the middle one empty. Two line feeds in the output mean that they
    // stand between lines and none follows the last.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    // No bracket may close on a tag that still ends in the mark "j", and at least one must carry
    // the label Nh after it.
    EXPECT_EQ(out.find("j]"), std::string::npos) << out;
    EXPECT_NE(out.find("]Nh"), std::string::npos) << out;
    // out is still filled from the bracketed call, so an empty text has to replace it and not
    // merely add nothing.
    ASSERT_TRUE(tagger->tagText("", client::TagFormat::Tagged, out).ok());
    EXPECT_EQ(out, "");
    // A "j" or "jn" goes when it follows nh, ns or nz, but "j" and "nj" stay whole. What starts at
    // the underscore goes too, unless nothing stands before it, as in "_S". "nsj_E<n" loses both
    // and shows "ns".
    const struct {
        std::string_view pos, shown;
    } marks[] = {{"nhj", "nh"}, {"nhjn", "nh"}, {"nz", "nz"},      {"nsjn", "ns"}, {"nzj", "nz"},
                 {"j", "j"},    {"vn", "vn"},   {"nj", "nj"},      {"n", "n"},     {"nhj_B", "nh"},
                 {"v_S", "v"},  {"_S", "_S"},   {"nsj_E<n", "ns"}, {"m_S<^", "m"}};
    for (const auto& m : marks) EXPECT_EQ(client::shownPos(m.pos), m.shown) << m.pos;
}

TEST(TextTagger, RefusesBadTextAndSegmentedResources) {
    auto tagger = openTagger(kRawResources);
    ASSERT_TRUE(tagger);
    std::vector<client::TextEntity> found;
    // The byte FF occurs nowhere in UTF-8, and ED A0 80 would be the surrogate U+D800, which UTF-8
    // excludes. The middle case gives its length, since a std::string made from the bare literal
    // would end at the NUL.
    const struct {
        std::string text, message;
    } bad[] = {{"abc\xff", "not valid UTF-8"}, {std::string("ab\0c", 4), "NUL"}, {"\xED\xA0\x80", "not valid UTF-8"}};
    std::string tagged;
    // Both calls must refuse the same text for the same reason, so a check made in only one of
    // them would show here.
    for (const auto& c : bad) {
        const common::Status status = tagger->entities(c.text, found);
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.message().find(c.message), std::string::npos) << status.message();
        const common::Status asText = tagger->tagText(c.text, client::TagFormat::Tagged, tagged);
        EXPECT_FALSE(asText.ok());
        EXPECT_NE(asText.message().find(c.message), std::string::npos) << asText.message();
    }
    client::LoadOutcome outcome;
    std::string message;
    EXPECT_FALSE(client::TextTagger::open(std::string(BUNDLED_RESOURCES) + "/ner",
                                          ne_tagger::TagOptions{true, true, true}, outcome, message));
    // The directory is there but of the wrong kind, so the outcome is Broken and the message has
    // to say why.
    EXPECT_EQ(outcome, client::LoadOutcome::Broken);
    EXPECT_NE(message.find("not for raw text"), std::string::npos) << message;
}

TEST(LineJobFormat, JsonStringsAndProbabilitiesAsPythonWritesThem) {
    const struct {
        std::string in, out;
    } strings[] = {{"a\"b\\c", "\"a\\\"b\\\\c\""},
                   {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
                   {"\x01\x1c\x7f", "\"\\u0001\\u001c\x7f\""},
                   {"\xE6\x9D\x8E", "\"\xE6\x9D\x8E\""}};
    for (const auto& c : strings) {
        // appendJsonString adds to its output, so each case starts with an empty string.
        std::string out;
        client::appendJsonString(c.in, out);
        EXPECT_EQ(out, c.out);
    }
    // Six decimals, then Python's shortest form: 0.0000049 rounds to 0.000005 and is written
    // "5e-06", while 0.0001 is still written plainly. Whole values keep their ".0".
    const struct {
        double in;
        const char* out;
    } numbers[] = {{0.49092312, "0.490923"}, {1.0, "1.0"},       {0.0, "0.0"},       {0.0000049, "5e-06"},
                   {0.00149026, "0.00149"},  {0.0001, "0.0001"}, {0.00005, "5e-05"}, {0.1234565, "0.123456"}};
    for (const auto& c : numbers) EXPECT_EQ(client::roundedProbability(c.in), c.out) << c.in;
}

TEST(TextTaggerThreads, ManyThreadsGetTheSameEntitiesAndLines) {
    auto tagger = openTagger(kRawResources);
    ASSERT_TRUE(tagger);
    client::LoadOutcome outcome;
    std::string message;
    auto job = client::LineJob::openTag(kRawResources, ne_tagger::TagOptions{true, true, true},
                                        client::LineFormat::Json, outcome, message);
    ASSERT_TRUE(job) << message;
    // 江泽民会见了中国科学院的代表。 / 下午3点在北京
    const std::string text =
        "\xE6\xB1\x9F\xE6\xB3\xBD\xE6\xB0\x91\xE4\xBC\x9A\xE8\xA7\x81\xE4\xBA\x86\xE4\xB8\xAD\xE5\x9B\xBD\xE7\xA7"
        "\x91\xE5\xAD\xA6\xE9\x99\xA2\xE7\x9A\x84\xE4\xBB\xA3\xE8\xA1\xA8\xE3\x80\x82\xE4\xB8\x8B\xE5\x8D\x88"
        "3"
        "\xE7\x82\xB9\xE5\x9C\xA8\xE5\x8C\x97\xE4\xBA\xAC";
    std::vector<client::TextEntity> expected;
    ASSERT_TRUE(tagger->entities(text, expected).ok());
    // Without at least one entity the threads would be comparing empty results.
    ASSERT_FALSE(expected.empty());
    std::string lines;
    // Every third line is a lone FF byte: k = 2, 5 and so on up to 62, 21 bad lines among 64. Good
    // and bad lines are mixed so that the pieces given to different threads hold both.
    for (int k = 0; k < 64; ++k) lines += (k % 3 == 2 ? std::string("\xff") : text) + "\n";
    std::string one, oneProblems;
    // The result with one thread is the reference for the runs with three.
    ASSERT_TRUE(job->convert(lines, 1, one, oneProblems).ok());
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed, and the main thread does the
    // asserting after the joins.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            std::vector<client::TextEntity> found;
            std::string out, problems;
            for (int k = 0; k < 20; ++k) {
                // All threads share one tagger while found is their own. Only the number of
                // entities is compared here.
                if (!tagger->entities(text, found).ok() || found.size() != expected.size()) ++failures[t];
            }
            // Each of the eight threads asks for three more, so conversions overlap on one job.
            // Output and problems must match the reference byte for byte, which also fixes the
            // order of the lines.
            if (!job->convert(lines, 3, out, problems).ok() || out != one || problems != oneProblems) ++failures[t];
        });
    for (auto& t : threads) t.join();
    for (int f : failures) EXPECT_EQ(f, 0);
    // A bad line does not fail the conversion: convert returned ok above, and the line is listed
    // among the problems by number, tab and reason.
    EXPECT_NE(oneProblems.find("2\tnot valid UTF-8; an error object written\n"), std::string::npos) << oneProblems;
}

}  // namespace
