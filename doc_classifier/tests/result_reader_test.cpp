// The label decision on hand-written result files: ranking, the 0.95 closeness rule, the
// 36-class limit, prefix cutting and the "NULL" rule.
#include <gtest/gtest.h>

#include "doc_classifier/result_reader.h"
#include "test_support.h"

namespace doc_classifier {
namespace {

using testing::TempDir;
using testing::writeFile;

// Each test writes a small text file into a temporary directory, lets a fresh ResultReader parse
// it with readResultFile, and then checks pairs() or the outcome of decideLabel. Reading needs
// only the file and the threshold; the label table comes in at the second step, so the pairs hold
// bare class numbers. The two steps fail separately: a file that cannot be opened fails in
// readResultFile, while a class number over the limit reads without error and fails in
// decideLabel.
const LabelTable kLabels = {{0, "NULL"}, {1, "A"}, {2, "B"}, {3, "C"}};

// Field i gets 0.5 when i is high, 0.49 when it is runnerUp, and 0.0001 otherwise. 0.49 / 0.5 is
// 0.98, above 0.95, so the runner-up counts as close; passing 0 matches no field, as i starts at
// 1, and leaves a single winner.
std::string probabilitiesLine(int fields, int high, int runnerUp) {
    std::string line = "1";
    for (int i = 1; i <= fields; ++i) line += i == high ? " 0.5" : i == runnerUp ? " 0.49" : " 0.0001";
    return line + " \n";
}

TEST(ResultReader, DecidesFromRankedProbabilities) {
    struct Case {
        const char* name;
        std::string file;
        LabelTable labels;
        // One {class1, class2} per line that has probabilities, in file order; class2 is 0 when no
        // second class is close. With 0.41 and 0.40 the ratio is about 0.98, giving {1, 2}; with
        // 0.40 and 0.30 it is 0.75, giving {2, 0}.
        std::vector<std::pair<int, int>> pairs;
        // A class2 of 0 is looked up in the table as well: it adds nothing when its uncut name is
        // exactly "NULL", but "Z" gives "A or Z".
        std::string text;
    } cases[] = {
        {"clear winner", "labels 1 2 3\n2 0.30 0.40 0.30 \n", kLabels, {{2, 0}}, "B"},
        {"close runner-up", "labels 1 2 3\n1 0.41 0.40 0.19 \n", kLabels, {{1, 2}}, "A or B"},
        {"0.6 and 0.58", "labels 1 2\n1 0.6 0.58 \n", kLabels, {{1, 2}}, "A or B"},
        {"exactly 95 percent is one class", "labels 1 2\n1 1 0.95 \n", kLabels, {{1, 0}}, "A"},
        {"equal tops, smaller number first", "labels 1 2 3\n2 0.2 0.4 0.4 \n", kLabels, {{2, 3}}, "B or C"},
        {"top probability 0", "labels 1 2 3\n1 0 0 0 \n", kLabels, {{1, 0}}, "A"},
        {"no trailing space keeps the last field", "labels 1 2\n2 0.2 0.8\n", kLabels, {{2, 0}}, "B"},
        {"CR LF line ends", "labels 1 2\r\n2 0.2 0.8\r\n", kLabels, {{2, 0}}, "B"},
        {"one probability", "labels 1\n1 0.7 \n", kLabels, {{1, 0}}, "A"},
        {"lines without probabilities are skipped", "labels 1 2\n1\n1 \n2 0.1 0.9 \n", kLabels, {{2, 0}}, "B"},
        {"last line decides", "labels 1 2 3\n1 0.9 0.05 0.05 \n3 0.1 0.1 0.8 \n", kLabels, {{1, 0}, {3, 0}}, "C"},
        {"prefix up to the first space is cut",
         "labels 1 2\n1 0.5 0.49 \n",
         {{0, "NULL"}, {1, "p A"}, {2, "q B r"}},
         {{1, 2}},
         "A or B r"},
        {"prefixed NULL is a name", "labels 1 2\n1 0.9 0.1 \n", {{0, "x NULL"}, {1, "A"}}, {{1, 0}}, "A or NULL"},
        {"number 0 with another name", "labels 1 2\n1 0.9 0.1 \n", {{0, "Z"}, {1, "A"}}, {{1, 0}}, "A or Z"},
        {"class outside the table has an empty name",
         "labels 1 2\n2 0.1 0.9 \n",
         {{0, "NULL"}, {1, "A"}},
         {{2, 0}},
         ""},
        {"36 classes are fine", "labels\n" + probabilitiesLine(36, 36, 35), {}, {{36, 35}}, " or "},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("result.dat"), c.file);
        ResultReader reader;
        ASSERT_TRUE(reader.readResultFile(dir.file("result.dat"), 0.95).ok());
        std::vector<std::pair<int, int>> pairs;
        for (const auto& p : reader.pairs()) pairs.emplace_back(p.class1, p.class2);
        EXPECT_EQ(pairs, c.pairs);
        // A non-empty start value shows that decideLabel replaces the text, even where the
        // expected label is empty.
        std::string text = "earlier";
        EXPECT_TRUE(reader.decideLabel(c.labels, text).ok());
        EXPECT_EQ(text, c.text);
    }
}

TEST(ResultReader, ClassNumbersAbove36GiveTheErrorAndTheEmptyText) {
    TempDir dir;
    const std::string files[] = {
        "labels\n" + probabilitiesLine(40, 1, 37),  // class2 = 37 with a valid class1
        "labels\n" + probabilitiesLine(40, 37, 0),
        // A later valid line does not hide an earlier error.
        "labels\n" + probabilitiesLine(40, 38, 0) + probabilitiesLine(40, 1, 0),
    };
    for (const auto& file : files) {
        writeFile(dir.file("result.dat"), file);
        ResultReader reader;
        ASSERT_TRUE(reader.readResultFile(dir.file("result.dat"), 0.95).ok());
        std::string text = "earlier";
        const common::Status decided = reader.decideLabel(kLabels, text);
        EXPECT_FALSE(decided.ok());
        EXPECT_EQ(decided.message(), "There is an error:'class1 > 36 || class2 > 36'.");
        EXPECT_EQ(text, "");
    }
}

TEST(ResultReader, MissingOrEmptyFilesGiveNoPairs) {
    TempDir dir;
    ResultReader missing;
    const common::Status read = missing.readResultFile(dir.file("none.dat"), 0.95);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.message(), "Can not open filr'ResultFile.txt'.");
    EXPECT_TRUE(missing.pairs().empty());
    // No bytes, a header alone, and lines without probabilities: all read successfully and yield
    // no pair, unlike the missing file above.
    for (const char* content : {"", "labels 1 2 3\n", "1\n2\n"}) {
        writeFile(dir.file("result.dat"), content);
        ResultReader reader;
        EXPECT_TRUE(reader.readResultFile(dir.file("result.dat"), 0.95).ok()) << content;
        EXPECT_TRUE(reader.pairs().empty()) << content;
    }
}

}  // namespace
}  // namespace doc_classifier
