// The rule pass driven directly with words and tag lists (no model): every step of the name
// rules, the pattern search and its ties, the time and number rules, and the switches. The
// rule files are small ones written by the fixture; tags are given in sentence order, the
// order the pass works in.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "ne_tagger/rules/entity_assembler.h"
#include "ne_tagger/tests/rule_files.h"

namespace {

using ne_tagger::EntityAssembler;
using ne_tagger::RuleBase;
using ne_tagger_test::RuleDir;

// The word lists every case shares ("centre" ends both places and organisations).
const char* const kWordFiles[][2] = {
    {"ns_end.txt", "city\nprovince\ncentre\n"},
    {"ni_end.txt", "company\nbank\ncentre\n"},
    {"nz_end.txt", "cup\nprize\n"},
    {"boundary.txt", "said\n,\n"},
    {"nh_cue.txt", "mr\ntold\n"},
    {"time_excl.txt", "目前\n"},
    {"num_follow.txt", "多\n"},
    {"num_excl.txt", "一些\n"},
    {"ni_start.txt", "national\n"},
    {"ni_abbr.txt", "un\nwho\n"},
    {"ns_abbr.txt", "un\nus\n"},
};

// Slot 0 holds a pattern no case uses: a first slot of 0 counts as a miss.
const char* const kDefaultPatterns =
    "zz zz #1 *1\n"
    "ns n n #1 *1\n"
    "n n v n #1 *2\n"
    "ns n #1 *2\n";

class EntityAssemblerTest : public testing::Test {
protected:
    EntityAssemblerTest() { loadRules(kDefaultPatterns); }

    // (Re)loads the fixture's rule files with the given pattern file; `extra` is appended to
    // the list (kind numbers included) for cases that need more words in a list.
    void loadRules(const std::string& patterns, const std::string& extra = "") {
        std::string list = "/patterns.txt 0\n";
        for (int kind = 1; kind <= 11; ++kind) {
            list += std::string("/") + kWordFiles[kind - 1][0] + " " + std::to_string(kind) + "\n";
            dir_.write(kWordFiles[kind - 1][0], kWordFiles[kind - 1][1]);
        }
        dir_.write("patterns.txt", patterns);
        dir_.write("rulefilelist.txt", list + extra);
        rules_.clear();
        ASSERT_TRUE(rules_.loadRules(dir_.path()).ok());
    }

    // Runs the pass over `text` (UTF-8 "word/pos ...") with `tags` (sentence order, space
    // separated) and returns the tags in sentence order.
    std::string run(const std::string& text, const std::string& tags) {
        ne_tagger::parseSentence(common::toGbk(text), ' ', words_);
        tags_ = split(tags);
        EXPECT_EQ(words_.size(), tags_.size()) << text;
        assembler_.assembleEntities(words_, tags_);
        std::string out;
        for (const auto& t : tags_) out += (out.empty() ? "" : " ") + t;
        return out;
    }

    static std::vector<std::string> split(const std::string& s) {
        std::istringstream in(s);
        std::vector<std::string> parts;
        for (std::string p; in >> p;) parts.push_back(p);
        return parts;
    }

    struct Case {
        const char* sentence;
        const char* tags;
        const char* want;
    };
    void runCases(const std::vector<Case>& cases) {
        for (const auto& c : cases) EXPECT_EQ(run(c.sentence, c.tags), c.want) << c.sentence << " | " << c.tags;
    }

    RuleDir dir_;
    RuleBase rules_;
    ne_tagger::Switches switches_;
    EntityAssembler assembler_{rules_, switches_};
    std::vector<ne_tagger::WordRecord> words_;
    std::vector<std::string> tags_;
};

TEST_F(EntityAssemblerTest, OneWordEntities) {
    runCases({
        // part of speech "nz" on an untagged word makes a one-word Nz
        {"x/v foo/nz y/v", "O O O", "O B-Nz O"},
        // a confirmed one-word Nh with part of speech "nz" becomes Nz: first word, last word,
        // a cue word after or before it
        {"li/nz x/v", "B-Nh O", "B-Nz O"},
        {"x/v li/nz", "O B-Nh", "O B-Nz"},
        {"x/v li/nz told/v", "O B-Nh O", "O B-Nz O"},
        {"mr/n li/nz x/v", "O B-Nh O", "O B-Nz O"},
        {"mr/n li/nh x/v", "O B-Nh O", "O B-Nh O"},
        // unconfirmed, no pattern: the tag stays (and "nz" does not turn it into Nz)
        {"x/v li/nh y/v", "O B-Nh O", "O B-Nh O"},
        {"x/v li/nz y/v", "O B-Nh O", "O B-Nh O"},
        // a following "B-" tag also closes a one-word entity
        {"x/v li/nh wang/nh y/v", "O B-Nh B-Nh O", "O B-Nh B-Nh O"},
        // places, organisations, other names: last word or a boundary word after it
        {"x/v paris/ns", "O B-Ns", "O B-Ns"},
        {"paris/ns said/v", "B-Ns O", "B-Ns O"},
        {"acme/ni , x/v", "B-Ni O O", "B-Ni O O"},
        {"foo/nz said/v", "B-Nz O", "B-Nz O"},
        // unconfirmed: the pattern "ns n n" ending on a place end word re-draws it
        {"paris/ns north/n city/n x/v", "B-Ns O O O", "B-Ns I-Ns I-Ns O"},
        // unconfirmed and no pattern: it stays
        {"paris/ns north/n x/v", "B-Ns O O", "B-Ns O O"},
        // a pattern equal to the whole tag string
        {"paris/ns north/n city/n", "B-Ns O O", "B-Ns I-Ns I-Ns"},
        // the pattern "ns n" ending on an organisation end word re-labels a place
        {"paris/ns bank/n x/v", "B-Ns O O", "B-Ni I-Ni O"},
        // one word only
        {"li/nh", "B-Nh", "B-Nh"},
        {"acme/ni", "B-Ni", "B-Ni"},
    });
}

TEST_F(EntityAssemblerTest, Organisations) {
    runCases({
        // running into the end of the sentence: dropped
        {"a/n b/n c/n", "B-Ni I-Ni I-Ni", "O O O"},
        {"x/v a/n b/n", "O B-Ni I-Ni", "O O O"},
        // ending on an organisation end word: stands
        {"a/n bank/n x/v", "B-Ni I-Ni O", "B-Ni I-Ni O"},
        {"a/n bank/n wang/nh", "B-Ni I-Ni B-Nh", "B-Ni I-Ni B-Nh"},
        // not an end word: an end word within five words (no boundary before it) extends it
        {"a/n b/n x/v y/n bank/n z/v", "B-Ni I-Ni O O O O", "B-Ni I-Ni I-Ni I-Ni I-Ni O"},
        {"a/n b/n x/v y/n w/n v/n bank/n", "B-Ni I-Ni O O O O O", "B-Ni I-Ni I-Ni I-Ni I-Ni I-Ni I-Ni"},
        // six words on is too far; nothing else matches: dropped
        {"a/n b/n x/v y/n w/n v/n u/n bank/n", "B-Ni I-Ni O O O O O O", "O O O O O O O O"},
        // a boundary word before the end word stops the look-ahead
        {"a/n b/n said/d bank/n x/v", "B-Ni I-Ni O O O", "O O O O O"},
        // ... and then the pattern "n n v n", ending on "bank", re-draws the entity
        {"a/n b/n said/v bank/n x/v", "B-Ni I-Ni O O O", "B-Ni I-Ni I-Ni I-Ni O"},
        // dropped, then the first word is looked at again as an untagged word: here a start
        // word whose end word lies inside the dropped span
        {"national/n bank/n c/n x/d", "B-Ni I-Ni I-Ni O", "B-Ni I-Ni O O"},
        {"national/n b/n , x/v", "B-Ni I-Ni O O", "O O O O"},
    });
}

TEST_F(EntityAssemblerTest, PlacesAndOtherNames) {
    runCases({
        // running into the end: a place stays, another proper name is dropped
        {"a/ns b/ns c/ns", "B-Ns I-Ns I-Ns", "B-Ns I-Ns I-Ns"},
        {"a/n b/n c/n", "B-Nz I-Nz I-Nz", "O O O"},
        // (words with part of speech "nz" that become untagged are one-word Nz again)
        {"a/nz b/nz c/nz", "B-Nz I-Nz I-Nz", "O B-Nz B-Nz"},
        {"x/v a/n b/n", "O B-Nz I-Nz", "O O O"},
        // a boundary word after the entity confirms it
        {"new/ns york/ns said/v city/n", "B-Ns I-Ns O O", "B-Ns I-Ns O O"},
        {"a/nz b/nz , cup/n", "B-Nz I-Nz O O", "B-Nz I-Nz O O"},
        // an end word of its class within five words extends it
        {"new/ns york/ns state/n city/n x/v", "B-Ns I-Ns O O O", "B-Ns I-Ns I-Ns I-Ns O"},
        {"world/nz x/n y/n cup/n", "B-Nz I-Nz O O", "B-Nz I-Nz I-Nz I-Nz"},
        // an end word of another class does not
        {"new/ns york/ns state/n bank/n x/v", "B-Ns I-Ns O O O", "B-Ns I-Ns O O O"},
        // a shorter pattern re-draws it: the old span is cleared first
        {"a/ns bank/n c/n d/n , z/n", "B-Ns I-Ns I-Ns O O O", "B-Ni I-Ni O O O O"},
        // nothing found: it stands and the pass goes on after it
        {"a/ns b/ns c/v foo/nz", "B-Ns I-Ns O O", "B-Ns I-Ns O B-Nz"},
        // a boundary word right after it confirms it, whatever end word follows
        {"a/ns b/n said/v city/n", "B-Ns I-Ns O O", "B-Ns I-Ns O O"},
    });
}

TEST_F(EntityAssemblerTest, StartWordsAndAbbreviations) {
    runCases({
        {"national/n a/n b/n bank/n x/v", "O O O O O", "B-Ni I-Ni I-Ni I-Ni O"},
        // the words between are overwritten whatever they were
        {"national/n li/nh b/n bank/n", "O B-Nh O O", "B-Ni I-Ni I-Ni I-Ni"},
        // an end word that already carries a tag: nothing changes
        {"national/n a/n b/n bank/n x/v", "O O O B-Ns O", "O O O B-Ns O"},
        {"national/n a/n bank/n x/v", "O B-Ns I-Ns O", "O B-Ns I-Ns O"},
        // a boundary word first, or the end word too far away
        {"national/n , bank/n", "O O O", "O O O"},
        {"national/n a/n b/n c/n d/n e/n bank/n", "O O O O O O O", "O O O O O O O"},
        {"national/n", "O", "O"},
        // abbreviations need part of speech "j"; one in both lists is an organisation
        {"un/j us/j who/j", "O O O", "B-Ni B-Ns B-Ni"},
        {"un/n us/nr", "O O", "O O"},
    });
}

TEST_F(EntityAssemblerTest, TimeRules) {
    runCases({
        {"2008年/nt 的/u", "O O", "B-Nr O"},
        {"8点/nt 的/u", "O O", "B-Nt O"},
        {"9时/nt", "O", "B-Nt"},
        {"5月/nt 10分/nt", "O O", "B-Nt I-Nt"},                               // date, then time
        {"上午/nt 3日/nt 晚上/nt", "O O O", "B-Nr I-Nr I-Nr"},                // leading word included
        {"3日10时/nt", "O", "B-Nr"},                                          // date tested first
        {"5月/nt 8点/nt 2008年/nt", "O O O", "B-Nt I-Nt I-Nt"},               // time stays time
        {"10分/nt", "O", "B-Nm"},                                             // the number state
        {"10分/nt 上午/nt 3日/nt 8点/nt", "O O O O", "B-Nm I-Nm I-Nm I-Nm"},  // joins, stays a number
        // a run without the characters keeps its tags; the pass goes on after it
        {"上午/nt 晚上/nt foo/nz", "B-Nt O O", "B-Nt O B-Nz"},
        // an excluded first word keeps its tag; the next word starts a run of its own
        {"目前/nt 3日/nt", "O O", "O B-Nr"},
        // an excluded word inside a run is part of it
        {"3日/nt 目前/nt", "O O", "B-Nr I-Nr"},
        // the run stops at the first word that is not "nt"
        {"3日/nt x/v 8点/nt", "O O O", "B-Nr O B-Nt"},
    });
}

TEST_F(EntityAssemblerTest, NumberRules) {
    runCases({
        {"1990/m 年代/n", "O O", "B-Nr I-Nr"},
        {"3/m ./w 5/m 年代/n", "O O O O", "B-Nr I-Nr O O"},
        {"3/m 个/q 5/m 年代/n", "O O O O", "B-Nr I-Nr O O"},
        // the word after the run is consumed: "foo" is not looked at
        {"3/m 个/q foo/nz bar/nz", "O O O O", "O O O B-Nz"},
        // an excluded number keeps its tag; the next word is looked at normally
        {"一些/m foo/nz", "O O", "O B-Nz"},
        // runs reaching the end
        {"3/m", "O", "O"},
        {"3/m 个/q", "B-Nm I-Nm", "B-Nm I-Nm"},
        {"3/m .", "O O", "O O"},
    });
}

TEST_F(EntityAssemblerTest, NumberRunEndWordChecks) {
    // The decade word itself in the follower list: only a verb reading lets it through.
    dir_.write("decade.txt", "年代\n");
    loadRules(kDefaultPatterns, "/decade.txt 7\n");
    runCases({
        {"1990/m 年代/n", "O O", "O O"},
        {"1990/m 年代/v", "O O", "B-Nr I-Nr"},
    });
    // In the exclusion list it never marks.
    loadRules(kDefaultPatterns, "/decade.txt 8\n");
    runCases({
        {"1990/m 年代/v", "O O", "O O"},
    });
}

TEST_F(EntityAssemblerTest, Switches) {
    const char* sentence = "foo/nz 2008年/nt 1990/m 年代/n un/j";
    const char* tags = "O O O O O";
    struct Case {
        int names, times, numbers;
        const char* want;
    } cases[] = {
        {1, 1, 1, "B-Nz B-Nr B-Nr I-Nr B-Ni"},  {0, 1, 1, "O B-Nr B-Nr I-Nr O"},
        {1, 0, 0, "B-Nz O O O B-Ni"},  // an "nt" or "m" word then goes through the name rules
        {0, 0, 1, "O O B-Nr I-Nr O"},           {0, 0, 0, "O O O O O"},
        {2, -1, 7, "B-Nz B-Nr B-Nr I-Nr B-Ni"},  // any nonzero value is on
    };
    for (const auto& c : cases) {
        switches_.set(c.names, c.times, c.numbers);
        EXPECT_EQ(run(sentence, tags), c.want) << c.names << c.times << c.numbers;
    }
    // With the names off every other tag stays as the model gave it.
    switches_.set(0, 1, 1);
    EXPECT_EQ(run("a/n b/n c/n", "B-Ni I-Ni I-Ni"), "B-Ni I-Ni I-Ni");
}

TEST_F(EntityAssemblerTest, DegenerateInputs) {
    EXPECT_EQ(run("", ""), "");
    // a tag list of the wrong length is left alone
    ne_tagger::parseSentence("a/nz b/nz", ' ', words_);
    tags_ = {"O"};
    assembler_.assembleEntities(words_, tags_);
    EXPECT_EQ(tags_, std::vector<std::string>{"O"});
    // tags outside the tag set pass through
    EXPECT_EQ(run("a/n b/n", "X I-Ni"), "X I-Ni");
    EXPECT_EQ(run("a/n b/n c/v", "B-Ni X O"), "O O O");
}

// The pattern search on "alpha/ns bank/n centre/n gamma/v": "bank" ends organisations,
// "centre" both places and organisations, "gamma" nothing.
TEST_F(EntityAssemblerTest, PatternSearchAndTies) {
    struct Case {
        const char* name;
        const char* patterns;
        bool found;
        int end, cls, span;
        double weight;
    } cases[] = {
        {"heavier wins at equal span", "zz #0 *1\nns n n #0.5 *1\nns n n #0.9 *2\n", true, 2, 2, 3, 0.9},
        {"equal weight: earlier slot stays", "zz #0 *1\nns n n #0.5 *2\nns n n #0.5 *1\n", true, 2, 2, 3, 0.5},
        {"equal weight: earlier slot stays (2)", "zz #0 *1\nns n n #0.5 *1\nns n n #0.5 *2\n", true, 2, 1, 3, 0.5},
        {"longer beats heavier", "zz #0 *1\nns n #5 *2\nns n n #0.1 *1\n", true, 2, 1, 3, 0.1},
        {"longer beats heavier (2)", "zz #0 *1\nns n n #0.1 *1\nns n #5 *2\n", true, 2, 1, 3, 0.1},
        {"class must fit the end word", "zz #0 *1\nns n #1 *1\n", false, 0, 0, 0, 0},
        {"slot 0 is a miss", "ns n #1 *2\nns n n #1 *1\n", false, 0, 0, 0, 0},
        {"unknown key", "zz #0 *1\nnr n #1 *1\n", false, 0, 0, 0, 0},
        {"longer than the sentence", "zz #0 *1\nns n n v x #1 *1\n", false, 0, 0, 0, 0},
        {"other keys in the range are tried", "zz #0 *1\nns n #1 *2\nnr nr #9 *1\nns n n #0.5 *1\n", true, 2, 1, 3,
         0.5},
        {"a pattern covering no word is passed over", "zz #0 *1\nns n #1 *2\nns#9 *1\nns n #0.5 *2\n", true, 1, 2, 2,
         1},
        {"a class outside 1 to 3 never matches", "zz #0 *1\nns n n v #1 *-1\nns n #1 *0\n", false, 0, 0, 0, 0},
        {"released patterns", nullptr, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        if (c.patterns) {
            loadRules(c.patterns);
        } else {
            loadRules("zz #0 *1\nns n #1 *2\n");
            rules_.releasePatterns();
        }
        ne_tagger::parseSentence("alpha/ns bank/n centre/n gamma/v", ' ', words_);
        ASSERT_EQ(assembler_.matchPatterns(words_, 0), c.found) << c.name;
        const ne_tagger::BestPatternMatch& m = assembler_.bestMatch();
        if (!c.found) {
            EXPECT_EQ(m.span, 0) << c.name;  // cleared by the search
            continue;
        }
        EXPECT_EQ(m.startWord, 0) << c.name;
        EXPECT_EQ(m.endWord, c.end) << c.name;
        EXPECT_EQ(m.classNumber, c.cls) << c.name;
        EXPECT_EQ(m.span, c.span) << c.name;
        EXPECT_DOUBLE_EQ(m.weight, c.weight) << c.name;
    }
    // From the last word there is no key to look up.
    loadRules("zz #0 *1\nv #1 *1\n");
    EXPECT_FALSE(assembler_.matchPatterns(words_, 3));
}

TEST_F(EntityAssemblerTest, TaggingAfterReleaseFindsNoPatterns) {
    EXPECT_EQ(run("paris/ns north/n city/n x/v", "B-Ns O O O"), "B-Ns I-Ns I-Ns O");
    rules_.releasePatterns();
    EXPECT_EQ(run("paris/ns north/n city/n x/v", "B-Ns O O O"), "B-Ns O O O");
}

TEST_F(EntityAssemblerTest, MarkWordsAndLookAheadStayInTheSentence) {
    std::vector<std::string> tags = {"O", "O", "O"};
    EntityAssembler::markWords(tags, 0, 2, "Ns");
    EXPECT_EQ(tags, (std::vector<std::string>{"B-Ns", "I-Ns", "I-Ns"}));
    EntityAssembler::markWords(tags, 1, 2, "O");
    EXPECT_EQ(tags, (std::vector<std::string>{"B-Ns", "O", "O"}));
    EntityAssembler::markWords(tags, 2, 2, "Ni");
    EXPECT_EQ(tags, (std::vector<std::string>{"B-Ns", "O", "B-Ni"}));
    EXPECT_EQ(EntityAssembler::findEntityEnd({"B-Ni", "I-Nz", "I-Ni"}, 0), -1);  // class is ignored
    EXPECT_EQ(EntityAssembler::findEntityEnd({"B-Ni", "I-Ni", "O"}, 0), 1);
    ne_tagger::parseSentence("a/n b/n", ' ', words_);
    EXPECT_EQ(assembler_.findEndWord(words_, 1, ne_tagger::ClassList::NiEndWords), -1);
    EXPECT_EQ(assembler_.findEndWord(words_, 0, ne_tagger::ClassList::NiEndWords), -1);
}

}  // namespace
