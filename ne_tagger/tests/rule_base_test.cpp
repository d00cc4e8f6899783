// The rule base: the list file, word files, the pattern file with its index, the messages,
// malformed files, release and reload. Every file is written by the test into a temporary
// directory.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/gbk.h"
#include "common/tests/write_capture.h"
#include "ne_tagger/messages.h"
#include "ne_tagger/report.h"
#include "ne_tagger/rules/rule_base.h"
#include "ne_tagger/tests/rule_files.h"

namespace {

using ne_tagger::ClassList;
using ne_tagger::RuleBase;
using ne_tagger::SlotRange;
using ne_tagger::WordSet;
using ne_tagger_test::RuleDir;

std::string line(const char* text) { return std::string(text) + "\n"; }
const std::string kNumberMessage = line(ne_tagger::messages::kRuleKindInvalid);
const std::string kLoadMessage = line(ne_tagger::messages::kRuleLoadFailed);

struct LoadResult {
    int result;
    std::string out, err;
};

LoadResult loadCapturing(RuleBase& rules, const std::string& dir) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    LoadResult r;
    // As the resource loader does: the failure's message goes out through the reporter.
    const common::Status loaded = rules.loadRules(dir);
    ne_tagger::report(loaded);
    r.result = loaded.ok() ? 1 : 0;
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

// Two loads failing at once on two threads (each rule base of its own, as two processes
// sharing the descriptors would): the notice on standard output and the failure on
// standard error each go out as one write of one whole line, never merged.
TEST(RuleMessages, TwoThreadsFailingAtOnceNeverMergeLines) {
    constexpr int kLoads = 200;
    RuleDir dirs[2];
    for (RuleDir& dir : dirs) dir.write("rulefilelist.txt", "/missing.txt 99\n");  // bad kind in the first entry
    common_test::WriteCapture out(1), err(2);
    ASSERT_TRUE(out.ok() && err.ok());
    std::vector<std::thread> threads;
    for (const RuleDir& dir : dirs)
        threads.emplace_back([&dir] {
            RuleBase rules;
            for (int k = 0; k < kLoads; ++k) ne_tagger::report(rules.loadRules(dir.path()));
        });
    for (auto& thread : threads) thread.join();
    const std::vector<std::string> outWrites = out.stop(), errWrites = err.stop();
    EXPECT_EQ(outWrites, std::vector<std::string>(2 * kLoads, kNumberMessage));
    EXPECT_EQ(errWrites, std::vector<std::string>(2 * kLoads, kLoadMessage));
}

TEST(RuleMessages, AreTheGbkTexts) {
    EXPECT_EQ(ne_tagger::messages::kRuleKindInvalid, common::toGbk("规则文件的编号有误!"));
    EXPECT_EQ(ne_tagger::messages::kRuleLoadFailed, common::toGbk("加载规则文件有误!"));
}

TEST(PatternKey, UpToTheSecondSpace) {
    struct Case {
        const char* pattern;
        const char* key;
    } cases[] = {
        {"nr nr n ", "nr nr"}, {"ns n ", "ns n"}, {"ns ", "ns "}, {"ns", "ns"}, {"", ""}, {"a  b", "a "},
    };
    for (const auto& c : cases) EXPECT_EQ(ne_tagger::patternKey(c.pattern), c.key) << c.pattern;
}

TEST(RuleBaseLoad, PatternsAndClassListFromTheList) {
    RuleDir dir;
    dir.write("rulefilelist.txt", "/pattern.txt 0\n/ni_end.txt\t2\n");
    dir.write("pattern.txt", "ns n #0.5 *1\nnr nr n #1.5 *2\n");
    dir.write("ni_end.txt", "公司\n银行");
    RuleBase rules;
    LoadResult r = loadCapturing(rules, dir.path());
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(rules.classOf(ClassList::NiEndWords, common::toGbk("公司")), 2);
    EXPECT_EQ(rules.classOf(ClassList::NiEndWords, common::toGbk("银行")), 2);
    EXPECT_EQ(rules.classOf(ClassList::NsEndWords, common::toGbk("公司")), -1);
    EXPECT_EQ(rules.classOf(ClassList::NiEndWords, common::toGbk("公")), -1);  // exact, no prefix
    ASSERT_EQ(rules.filledSlots(), 2);
    EXPECT_STREQ(rules.slot(1).text.get(), "nr nr n ");
    EXPECT_DOUBLE_EQ(rules.slot(1).weight, 1.5);
    EXPECT_EQ(rules.slot(1).classNumber, 2);
    EXPECT_EQ(rules.lookupPattern("nr nr"), SlotRange(1, 1));
    EXPECT_EQ(rules.lookupPattern("ns n"), SlotRange(0, 0));  // slot 0: looks like a miss
    EXPECT_EQ(rules.lookupPattern("nr n"), SlotRange(0, 0));
}

TEST(RuleBaseLoad, PatternLineFields) {
    // pattern line -> pattern text, weight, class
    struct Case {
        const char* line;
        const char* pattern;
        double weight;
        int cls;
    } cases[] = {
        {"nr nr n #1.5 *2", "nr nr n ", 1.5, 2},
        {"nr nr n #1.5*2", "nr nr n ", 1.0, 2},  // the character before "*" is dropped
        {"ns n #0.25x*3", "ns n ", 0.25, 3},
        {"ns n # *1", "ns n ", 0.0, 1},
        {"ns n #*1", "ns n ", 0.0, 1},  // nothing to drop, nothing to read
        {"ns n #abc *1", "ns n ", 0.0, 1},
        {"ns n #-2e1 *+2junk", "ns n ", -20.0, 2},
        {"ns n #1 *x", "ns n ", 1.0, 0},
        {"ns n #1 * 3", "ns n ", 1.0, 3},
        {"ns#n #2 *1", "ns", 0.0, 1},        // the pattern ends at the first "#"
        {"ns n #1 #2 *1", "ns n ", 1.0, 1},  // the weight runs to the first "*" after it
        {"#1 *1", "", 1.0, 1},
    };
    for (const auto& c : cases) {
        RuleDir dir;
        dir.write("rulefilelist.txt", "/p.txt 0");
        dir.write("p.txt", std::string(c.line) + "\n");
        RuleBase rules;
        ASSERT_TRUE(rules.loadRules(dir.path()).ok()) << c.line;
        ASSERT_EQ(rules.filledSlots(), 1) << c.line;
        EXPECT_STREQ(rules.slot(0).text.get(), c.pattern) << c.line;
        EXPECT_DOUBLE_EQ(rules.slot(0).weight, c.weight) << c.line;
        EXPECT_EQ(rules.slot(0).classNumber, c.cls) << c.line;
    }
}

TEST(RuleBaseLoad, IndexPairsAndSkippedLines) {
    RuleDir dir;
    dir.write("rulefilelist.txt", "/p.txt 0");
    dir.write("p.txt",
              "x y #1 *1\n"         // slot 0
              "\n"                  // empty: no slot
              "a b #1 *1\n"         // slot 1
              "c d #1 *1\n"         // slot 2
              "nr nr n #1 *2\n"     // slot 3
              "no hash mark *1\n"   // skipped
              "no star #1\n"        // skipped
              "star before * #1\n"  // skipped: no "*" after the "#"
              "e f #1 *1\n"         // slot 4
              "a b c #1 *1\n"       // slot 5, key "a b" again
              "\r\n"                // empty after its CR LF
              "g h #1 *1\n"         // slot 6
              "nr nr #2 *1\n");     // slot 7, key "nr nr" again
    RuleBase rules;
    ASSERT_TRUE(rules.loadRules(dir.path()).ok());
    EXPECT_EQ(rules.filledSlots(), 8);
    EXPECT_EQ(rules.lookupPattern("nr nr"), SlotRange(3, 7));
    EXPECT_EQ(rules.lookupPattern("a b"), SlotRange(1, 5));
    EXPECT_EQ(rules.lookupPattern("g h"), SlotRange(6, 6));
    EXPECT_EQ(rules.lookupPattern("no hash"), SlotRange(0, 0));
    EXPECT_STREQ(rules.slot(4).text.get(), "e f ");
    EXPECT_EQ(rules.slot(8).text, nullptr);
}

TEST(RuleBaseLoad, WordFileLines) {
    RuleDir dir;
    dir.write("rulefilelist.txt", "/a.txt 4 /b.txt 5 /c.txt 9");
    dir.write("a.txt", "上海\n\n北京");                // middle line empty: two entries
    dir.write("b.txt", "先生\r\n女士\r\n\r\n  \r\n");  // CR LF; a line of spaces is an entry
    dir.write("c.txt", "");                            // empty file loads fine
    RuleBase rules;
    ASSERT_TRUE(rules.loadRules(dir.path()).ok());
    EXPECT_TRUE(rules.contains(WordSet::BoundaryWords, common::toGbk("上海")));
    EXPECT_TRUE(rules.contains(WordSet::BoundaryWords, common::toGbk("北京")));
    EXPECT_FALSE(rules.contains(WordSet::BoundaryWords, ""));
    EXPECT_TRUE(rules.contains(WordSet::NhCueWords, common::toGbk("先生")));
    EXPECT_TRUE(rules.contains(WordSet::NhCueWords, common::toGbk("女士")));
    EXPECT_FALSE(rules.contains(WordSet::NhCueWords, common::toGbk("女士\r")));
    EXPECT_TRUE(rules.contains(WordSet::NhCueWords, "  "));
    EXPECT_FALSE(rules.contains(WordSet::NiStartWords, common::toGbk("上海")));
}

TEST(RuleBaseLoad, EveryKindReachesItsOwnList) {
    RuleDir dir;
    std::string list;
    for (int kind = 1; kind <= 11; ++kind) {
        std::string name = "k" + std::to_string(kind) + ".txt";
        list += "/" + name + " " + std::to_string(kind) + "\n";
        dir.write(name, "w" + std::to_string(kind) + "\n");
    }
    dir.write("rulefilelist.txt", list);
    RuleBase rules;
    ASSERT_TRUE(rules.loadRules(dir.path()).ok());
    EXPECT_EQ(rules.classOf(ClassList::NsEndWords, "w1"), 1);
    EXPECT_EQ(rules.classOf(ClassList::NiEndWords, "w2"), 2);
    EXPECT_EQ(rules.classOf(ClassList::NzEndWords, "w3"), 3);
    EXPECT_EQ(rules.classOf(ClassList::NsEndWords, "w2"), -1);
    for (int kind = 4; kind <= 11; ++kind) {
        for (int other = 4; other <= 11; ++other) {
            EXPECT_EQ(rules.contains(WordSet(kind), "w" + std::to_string(other)), kind == other)
                << kind << " " << other;
        }
    }
}

TEST(RuleBaseLoad, EndCharactersMakeEndWordsOfTheirClass) {
    RuleDir dir;
    dir.write("rulefilelist.txt", "/ni_end.txt 2\n");
    dir.write("ns_chars.txt", "省\n县\n");
    dir.write("ni_end.txt", "公司\n");
    dir.write("ni_chars.txt", "厂\n院\n");
    dir.overwrite("nz_chars.txt", "\x81\x40\n");  // 丂, whose trail byte is "@"
    RuleBase rules;
    ASSERT_TRUE(rules.loadRules(dir.path()).ok());
    EXPECT_EQ(rules.classOf(ClassList::NiEndWords, common::toGbk("钢铁厂")), -1);  // none before they are loaded
    ASSERT_TRUE(rules.loadEndChars(1, dir.path() + "/ns_chars.txt", "x").ok());
    ASSERT_TRUE(rules.loadEndChars(2, dir.path() + "/ni_chars.txt", "x").ok());
    ASSERT_TRUE(rules.loadEndChars(3, dir.path() + "/nz_chars.txt", "x").ok());
    const common::Status missing = rules.loadEndChars(2, dir.path() + "/absent.txt", "no such file");
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.message(), "no such file");
    struct Case {
        ClassList list;
        std::string word;
        int want;
    } cases[] = {
        {ClassList::NiEndWords, common::toGbk("钢铁厂"), 2},  // an unlisted word by its last character
        {ClassList::NiEndWords, common::toGbk("检察院"), 2},
        {ClassList::NiEndWords, common::toGbk("院"), 2},       // a one-character word
        {ClassList::NiEndWords, common::toGbk("公司"), 2},     // the word list still counts
        {ClassList::NiEndWords, common::toGbk("厂长"), -1},    // the character must be the last
        {ClassList::NsEndWords, common::toGbk("钢铁厂"), -1},  // other classes keep their own
        {ClassList::NsEndWords, common::toGbk("江苏省"), 1},
        {ClassList::NiEndWords, common::toGbk("江苏省"), -1},
        {ClassList::NzEndWords, "ab\x81\x40", 3},  // the last character is two bytes
        {ClassList::NzEndWords, "\x81\x40@", -1},  // "@" is the last character here
        {ClassList::NiEndWords, "", -1},
        {ClassList::NiEndWords, "\xB3", -1},  // a lone lead byte is its own character
    };
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(rules.classOf(cases[k].list, cases[k].word), cases[k].want) << "case " << k;
    rules.clear();
    EXPECT_EQ(rules.classOf(ClassList::NiEndWords, common::toGbk("钢铁厂")), -1);
}

// Lists and files that must load or fail cleanly: result, messages, what got loaded.
TEST(RuleBaseLoad, MalformedListsAndFiles) {
    struct Case {
        const char* name;
        const char* list;  // nullptr: no list file
        int result;
        bool numberMessage, loadMessage;
        const char* loadedWord;   // a Boundary word expected after the load, or nullptr
        const char* missingWord;  // a Boundary word that must not be loaded, or nullptr
    } cases[] = {
        {"missing list", nullptr, 0, false, false, nullptr, "one"},
        {"empty list", "", 1, false, false, nullptr, "one"},
        {"blank list", " \n\t\r\n", 1, false, false, nullptr, "one"},
        {"missing rule file", "/one.txt 4 /absent.txt 4 /two.txt 4", 0, false, true, "one", "two"},
        // 12 is the first kind past the eleven word files.
        {"kind 12 first", "/one.txt 12 /two.txt 4", 0, true, true, nullptr, "two"},
        {"kind 12 later", "/one.txt 4 /two.txt 12 /three.txt 4", 1, true, false, "three", "two"},
        {"kind 14 later", "/one.txt 4 /two.txt 14 /three.txt 4", 1, true, false, "three", "two"},
        {"negative kind later", "/one.txt 4 /two.txt -4 /three.txt 4", 1, true, false, "three", "two"},
        {"huge kind later", "/one.txt 4 /two.txt 99999999999 /three.txt 4", 1, true, false, "three", "two"},
        {"signed and trailing text", "/one.txt +4x /two.txt 4", 1, false, false, "two", nullptr},
        {"word as kind reads 0", "/pattern.txt word /one.txt 4", 1, false, false, "one", nullptr},
        {"final name keeps the kind text", "/one.txt 4\n/two.txt", 1, false, false, "two", nullptr},
        {"single name, no kind: a pattern file", "/pattern.txt", 1, false, false, nullptr, "one"},
        {"single missing name, no kind", "/absent.txt", 0, false, true, nullptr, "one"},
        {"no leading separator", "one.txt 4", 0, false, true, nullptr, "one"},
    };
    for (const auto& c : cases) {
        RuleDir dir;
        dir.write("one.txt", "one\n");
        dir.write("two.txt", "two\n");
        dir.write("three.txt", "three\n");
        dir.write("pattern.txt", "ns n #1 *1\n");
        if (c.list) dir.write("rulefilelist.txt", c.list);
        RuleBase rules;
        LoadResult r = loadCapturing(rules, dir.path());
        EXPECT_EQ(r.result, c.result) << c.name;
        EXPECT_EQ(r.out, c.numberMessage ? kNumberMessage : "") << c.name;
        EXPECT_EQ(r.err, c.loadMessage ? kLoadMessage : "") << c.name;
        if (c.loadedWord) {
            EXPECT_TRUE(rules.contains(WordSet::BoundaryWords, c.loadedWord)) << c.name;
        }
        if (c.missingWord) {
            EXPECT_FALSE(rules.contains(WordSet::BoundaryWords, c.missingWord)) << c.name;
        }
    }
}

TEST(RuleBaseLoad, LongPatternFileFillsTheTableAndStops) {
    RuleDir dir;
    dir.write("rulefilelist.txt", "/p.txt 0 /one.txt 4");
    dir.write("one.txt", "one");
    std::string lines;
    for (int k = 0; k < 4000; ++k) lines += "t" + std::to_string(k) + " n #1 *1\r\n";
    dir.write("p.txt", lines);
    RuleBase rules;
    LoadResult r = loadCapturing(rules, dir.path());
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.err, line(ne_tagger::messages::kPatternTableFull));  // said once
    EXPECT_EQ(rules.filledSlots(), RuleBase::kPatternSlots);
    EXPECT_STREQ(rules.slot(RuleBase::kPatternSlots - 1).text.get(), "t3569 n ");
    EXPECT_EQ(rules.lookupPattern("t3569 n"), SlotRange(3569, 3569));
    EXPECT_EQ(rules.lookupPattern("t3570 n"), SlotRange(0, 0));
    EXPECT_TRUE(rules.contains(WordSet::BoundaryWords, "one"));  // loading went on
}

TEST(RuleBaseRelease, FreesTextsAndIndexKeepsWords) {
    RuleDir dir;
    dir.write("rulefilelist.txt", "/p.txt 0 /one.txt 4");
    dir.write("p.txt", "x y #1 *1\nns n #1 *1\nns n n #1 *1\n");
    dir.write("one.txt", "one");
    RuleBase rules;
    ASSERT_TRUE(rules.loadRules(dir.path()).ok());
    EXPECT_EQ(rules.lookupPattern("ns n"), SlotRange(1, 2));
    rules.releasePatterns();
    EXPECT_EQ(rules.lookupPattern("ns n"), SlotRange(0, 0));
    for (int k = 0; k < RuleBase::kPatternSlots; ++k) EXPECT_EQ(rules.slot(k).text, nullptr) << k;
    EXPECT_TRUE(rules.contains(WordSet::BoundaryWords, "one"));
    rules.releasePatterns();  // twice is harmless
}

TEST(RuleBaseRelease, ReloadAfterClearStartsFromEmpty) {
    RuleDir dir;
    dir.write("rulefilelist.txt", "/p.txt 0 /one.txt 4");
    dir.write("p.txt", "x y #1 *1\nns n #1 *1\nab c #1 *1\n");
    dir.write("one.txt", "one");
    RuleBase rules;
    ASSERT_TRUE(rules.loadRules(dir.path()).ok());
    // The files change between the loads: nothing of the first load may survive.
    dir.write("p.txt", "x y #1 *1\nnr n #2 *2\n");
    dir.write("one.txt", "two");
    rules.clear();
    ASSERT_TRUE(rules.loadRules(dir.path()).ok());
    EXPECT_EQ(rules.filledSlots(), 2);
    EXPECT_EQ(rules.lookupPattern("ab c"), SlotRange(0, 0));
    EXPECT_EQ(rules.lookupPattern("ns n"), SlotRange(0, 0));
    EXPECT_EQ(rules.lookupPattern("nr n"), SlotRange(1, 1));
    EXPECT_EQ(rules.slot(2).text, nullptr);
    EXPECT_FALSE(rules.contains(WordSet::BoundaryWords, "one"));
    EXPECT_TRUE(rules.contains(WordSet::BoundaryWords, "two"));
}

}  // namespace
