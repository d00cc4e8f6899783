// The search direction: "Search.txt" as the tagger reads it, and the turn of B-/I- tags
// between a right-to-left search and the sentence as read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ne_tagger/search_order.h"
#include "ne_tagger/tests/rule_files.h"

namespace {

using Tags = std::vector<std::string>;

// Checks markEntityEnds, reverseForTraining and loadSearchOrder on literal inputs. markEntityEnds
// rewrites tags in place so that B- sits on an entity's last element; once the sequence is
// reversed, that B- comes first and the tags read normally again. reverseForTraining is expected
// to do both, keeping words and tags aligned. The loader tests build their own temporary
// directories, so no Search.txt carries over between cases.
TEST(MarkEntityEnds, MovesEachEntitysBeginToItsLastElement) {
    struct Case {
        const char* what;
        Tags in, out;
    } cases[] = {
        {"one word", {"O", "B-Ns", "O"}, {"O", "B-Ns", "O"}},
        {"three words", {"B-Ni", "I-Ni", "I-Ni", "O"}, {"I-Ni", "I-Ni", "B-Ni", "O"}},
        {"entity at the end", {"O", "B-Nh", "I-Nh"}, {"O", "I-Nh", "B-Nh"}},
        {"two entities of one class side by side", {"B-Ns", "B-Ns", "I-Ns"}, {"B-Ns", "I-Ns", "B-Ns"}},
        {"another class ends the entity", {"B-Ns", "I-Ns", "I-Ni", "I-Ni"}, {"I-Ns", "B-Ns", "I-Ni", "B-Ni"}},
        {"an I- after O starts an entity", {"O", "I-Nr", "I-Nr", "O"}, {"O", "I-Nr", "B-Nr", "O"}},
        {"classes of different lengths", {"B-Nh", "I-Nhx", "I-Nhx"}, {"B-Nh", "I-Nhx", "B-Nhx"}},
        {"tags of another shape are left alone and end entities",
         {"B-Ns", "", "I-", "X-Ns", "B-Ns", "I-Ns", "B"},
         {"B-Ns", "", "I-", "X-Ns", "I-Ns", "B-Ns", "B"}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tags tags = c.in;
        ner::markEntityEnds(tags);
        EXPECT_EQ(tags, c.out);
    }
}

TEST(MarkEntityEnds, ReadBackwardsTheResultHoldsTheSameEntities) {
    // Reversed, marked, reversed and marked again gives the ordinary tags back.
    const Tags tags = {"B-Ni", "I-Ni", "I-Ni", "B-Ns", "O", "B-Nh", "I-Nh", "B-Nh", "O", "B-Nm"};
    // Here B-Ni I-Ni I-Ni becomes I-Ni I-Ni B-Ni, which the reversal turns into B-Ni I-Ni I-Ni at
    // the far end of the list.
    Tags turned = tags;
    ner::markEntityEnds(turned);
    std::reverse(turned.begin(), turned.end());
    EXPECT_EQ(turned, (Tags{"B-Nm", "O", "B-Nh", "B-Nh", "I-Nh", "O", "B-Ns", "B-Ni", "I-Ni", "I-Ni"}));
    // Marking again puts B- on the last element of the reversed entity, which is its first word in
    // reading order, so the second reversal restores the input.
    ner::markEntityEnds(turned);
    std::reverse(turned.begin(), turned.end());
    EXPECT_EQ(turned, tags);
}

TEST(ReverseForTraining, ReversesWordsAndMarksEntitiesInTheReversedOrder) {
    std::vector<ner::WordRecord> words = {{"a", "ns"}, {"b", "n"}, {"c", "n"}, {"d", "v"}};
    Tags tags = {"B-Ni", "I-Ni", "I-Ni", "O"};
    ner::reverseForTraining(words, tags);
    EXPECT_EQ(words.front().word, "d");
    EXPECT_EQ(words.back().word, "a");
    // The words now run d c b a, so the entity is entered from c: B-Ni belongs to c, and the O of
    // d moves to the front.
    EXPECT_EQ(tags, (Tags{"O", "B-Ni", "I-Ni", "I-Ni"}));
}

TEST(LoadSearchOrder, ReadsTheDirectionOrFails) {
    struct Case {
        const char* what;
        const char* file;  // nullptr: no "Search.txt"
        bool ok;
        ner::SearchOrder order;
        const char* message;  // after the path
    } cases[] = {
        {"no file", nullptr, true, ner::SearchOrder::LeftToRight, ""},
        {"right to left", "direction right-to-left\n", true, ner::SearchOrder::RightToLeft, ""},
        {"comments, blanks, CRLF, no last line end", "# trained backwards\r\n\r\n  direction right-to-left \r",
         true, ner::SearchOrder::RightToLeft, ""},
        {"left to right", "direction left-to-right\n", true, ner::SearchOrder::LeftToRight, ""},
        {"empty file", "", true, ner::SearchOrder::LeftToRight, ""},
        {"unknown direction", "# ok\ndirection upward\n", false, ner::SearchOrder::LeftToRight,
         ": line 2 is not \"direction left-to-right\" or \"direction right-to-left\""},
        {"unknown setting", "beam 5\n", false, ner::SearchOrder::LeftToRight,
         ": line 1 is not \"direction left-to-right\" or \"direction right-to-left\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ner_test::RuleDir dir;
        // A null pointer leaves the file absent, which is distinct from a file without content;
        // both must succeed with left to right.
        if (c.file) dir.writeBytes("Search.txt", c.file);
        // Starts opposite to the default, so cases expecting LeftToRight pass only if the loader
        // assigns the order itself, even without a file.
        ner::SearchOrder order = ner::SearchOrder::RightToLeft;
        const nlp::Status read = ner::loadSearchOrder(dir.path(), order);
        EXPECT_EQ(read.ok(), c.ok);
        // On failure only the message is compared, so the order given in those rows is not
        // checked.
        if (c.ok) EXPECT_EQ(order, c.order);
        else EXPECT_EQ(read.message(), "Search file " + dir.path() + "/Search.txt" + c.message);
    }
}

TEST(LoadSearchOrder, AFileThatCannotBeReadIsAFailure) {
    ner_test::RuleDir dir;
    // A directory under that name exists but cannot be read as text, unlike an absent file, which
    // counts as success.
    std::filesystem::create_directory(dir.path() + "/Search.txt");
    ner::SearchOrder order;
    const nlp::Status read = ner::loadSearchOrder(dir.path(), order);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.message(), "Can not read search file " + dir.path() + "/Search.txt");
}

}  // namespace
