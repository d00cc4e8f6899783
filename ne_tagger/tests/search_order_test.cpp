// The search direction: "Search.txt" as the tagger reads it, and the turn of B-/I- tags
// between a right-to-left search and the sentence as read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ne_tagger/search_order.h"
#include "ne_tagger/tests/rule_files.h"
#include "training/ner/maxent_writer.h"

namespace {

using Tags = std::vector<std::string>;

// An entity is a run of tags of one class, opened by a B- or by an I- that cannot continue the tag
// before it. The last element gets the B- and those before it get I-, so a one-word entity keeps
// its tag. In "B-Ns", "B-Ns", "I-Ns" the second B- opens a new place: the first stays as it is and
// the other two become "I-Ns", "B-Ns".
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
        ne_tagger::markEntityEnds(tags);
        EXPECT_EQ(tags, c.out);
    }
}

// Marking the last element and then reversing puts each B- at the head of its entity again,
// because the last word has become the first. Doing both steps twice therefore restores the input,
// provided that neighbours of one class, such as the two persons here, are kept apart.
TEST(MarkEntityEnds, ReadBackwardsTheResultHoldsTheSameEntities) {
    // Reversed, marked, reversed and marked again gives the ordinary tags back.
    const Tags tags = {"B-Ni", "I-Ni", "I-Ni", "B-Ns", "O", "B-Nh", "I-Nh", "B-Nh", "O", "B-Nm"};
    Tags turned = tags;
    ne_tagger::markEntityEnds(turned);
    std::reverse(turned.begin(), turned.end());
    // The two-word person followed by a one-word person now reads as one word and then two:
    // "B-Nh", "B-Nh", "I-Nh".
    EXPECT_EQ(turned, (Tags{"B-Nm", "O", "B-Nh", "B-Nh", "I-Nh", "O", "B-Ns", "B-Ni", "I-Ni", "I-Ni"}));
    ne_tagger::markEntityEnds(turned);
    std::reverse(turned.begin(), turned.end());
    EXPECT_EQ(turned, tags);
}

// With the ends marked, the tags are "I-Ni", "I-Ni", "B-Ni", "O"; reversed, they give the expected
// row, with the B- on "c", the first organisation word in the order d, c, b, a. Words and tags
// have to turn together, or a tag would land on another word.
TEST(ReverseForTraining, ReversesWordsAndMarksEntitiesInTheReversedOrder) {
    std::vector<ne_tagger::WordRecord> words = {{"a", "ns"}, {"b", "n"}, {"c", "n"}, {"d", "v"}};
    Tags tags = {"B-Ni", "I-Ni", "I-Ni", "O"};
    ne_tagger::reverseForTraining(words, tags);
    EXPECT_EQ(words.front().word, "d");
    EXPECT_EQ(words.back().word, "a");
    EXPECT_EQ(tags, (Tags{"O", "B-Ni", "I-Ni", "I-Ni"}));
}

// searchBestPath in both directions over "a b c d e" (an organisation a b c, then a person
// e), each with a model that gives every word one tag as its own direction marks it: read
// right to left, the organisation's B- is on c. Either way the tags come back one per word
// in reading order, ordinary B-/I- tags, and the words as they were.
TEST(SearchBestPath, GivesTheTagsInReadingOrderInBothDirections) {
    using ne_tagger::SearchOrder;
    struct Case {
        const char* what;
        SearchOrder order;
        // Listed in reading order for both directions, so modelTags[k] belongs to sentence[k]; the
        // rows differ only in which organisation word carries the B-.
        Tags modelTags;  // the tag the model gives words a to e
    } cases[] = {
        {"left to right", SearchOrder::LeftToRight, {"B-Ni", "I-Ni", "I-Ni", "O", "B-Nh"}},
        {"right to left", SearchOrder::RightToLeft, {"I-Ni", "I-Ni", "B-Ni", "O", "B-Nh"}},
    };
    const Tags outcomes = {"O", "B-Nh", "B-Ni", "I-Ni"};
    ne_tagger::TemplateSet templates;
    // With this single template a word's feature is "1_" followed by the word, which is how the
    // predicates below are spelled.
    ASSERT_TRUE(templates.loadFromText("W0\n").ok());
    std::vector<ne_tagger::WordRecord> sentence;
    ne_tagger::parseSentence("a/ns b/n c/n d/v e/nh", ' ', sentence);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        maxent::ModelData data;
        data.outcomes = outcomes;
        for (size_t k = 0; k < sentence.size(); ++k) {
            data.predicates.push_back("1_" + sentence[k].word);
            // The id is the tag's position in outcomes, so "I-Ni" gives 3. A tag missing from that
            // list would give 4, one past the last outcome, so a new row may only use tags listed
            // there.
            const auto id = std::find(outcomes.begin(), outcomes.end(), c.modelTags[k]) - outcomes.begin();
            data.outcomeIds.push_back({int32_t(id)});
            // Each word has one outcome of equal weight, and no feature looks at neighbouring
            // words or tags. The model's choice for a word is thus the same in either direction,
            // and the result depends on how the search turns words and tags.
            data.values.push_back(5.0);
        }
        ne_tagger_test::RuleDir dir;
        maxent::writeBinaryModel(dir.path() + "/MEneBIO", data);
        maxent::MaxentModel model;
        ASSERT_TRUE(model.load(dir.path() + "/MEneBIO").ok());
        // The ids are tied to one model and one template set, so they are built for each row,
        // after its model has loaded.
        ne_tagger::TagFeatureIds tagIds;
        tagIds.build(model, templates);
        ne_tagger::SearchSettings settings;
        settings.order = c.order;
        ne_tagger::Beam beam;
        // The search works on a copy; sentence stays as the yardstick for the check below and as
        // the input of the next row.
        std::vector<ne_tagger::WordRecord> words = sentence;
        Tags tags;
        ne_tagger::searchBestPath(beam, model, templates, tagIds, settings, words, tags);
        EXPECT_EQ(tags, (Tags{"B-Ni", "I-Ni", "I-Ni", "O", "B-Nh"}));
        ASSERT_EQ(words.size(), sentence.size());
        for (size_t k = 0; k < words.size(); ++k) EXPECT_EQ(words[k].word, sentence[k].word);
        // tags still holds five entries from the first call, so the search has to clear them for
        // an empty sentence and not just return early.
        words.clear();
        ne_tagger::searchBestPath(beam, model, templates, tagIds, settings, words, tags);
        EXPECT_TRUE(tags.empty());
    }
}

TEST(LoadSearchSettings, ReadsEachSettingOrFails) {
    using ne_tagger::SearchOrder;
    const std::string kNotAForm =
        " is not \"direction left-to-right|right-to-left\", \"end-chars Ns|Ni|Nz FILE\" or \"input "
        "segmented|raw-text\"";
    struct Case {
        const char* what;
        // A null pointer and "" are separate cases, a missing file and an empty one; both load
        // successfully with the default settings.
        const char* file;  // nullptr: no "Search.txt"
        bool ok;
        SearchOrder order;
        std::vector<std::pair<int, std::string>> endChars;  // class, file name
        std::string message;                                // after the path
        // It stands last and has a default so that rows can leave it out; successful rows that do
        // so expect the kind to stay Unstated when the file has no input line.
        ne_tagger::InputKind input = ne_tagger::InputKind::Unstated;
    } cases[] = {
        {"no file: the plain search", nullptr, true, SearchOrder::LeftToRight, {}, ""},
        {"right to left", "direction right-to-left\n", true, SearchOrder::RightToLeft, {}, ""},
        {"comments, blanks, CRLF, no last line end",
         "# trained backwards\r\n\r\n  direction right-to-left \r",
         true,
         SearchOrder::RightToLeft,
         {},
         ""},
        {"left to right", "direction left-to-right\n", true, SearchOrder::LeftToRight, {}, ""},
        {"empty file", "", true, SearchOrder::LeftToRight, {}, ""},
        {"end characters of two classes",
         "end-chars Ni /NiEndChars.txt\nend-chars  Ns\t/ns.txt \n",
         true,
         SearchOrder::LeftToRight,
         {{2, "/NiEndChars.txt"}, {1, "/ns.txt"}},
         ""},
        {"raw-text resources",
         "input raw-text\n",
         true,
         SearchOrder::LeftToRight,
         {},
         "",
         ne_tagger::InputKind::RawText},
        {"segmented-input resources",
         "direction right-to-left\ninput segmented\n",
         true,
         SearchOrder::RightToLeft,
         {},
         "",
         ne_tagger::InputKind::Segmented},
        {"unknown input", "input tokens\n", false, SearchOrder::LeftToRight, {}, ": line 1" + kNotAForm},
        {"unknown direction", "# ok\ndirection upward\n", false, SearchOrder::LeftToRight, {}, ": line 2" + kNotAForm},
        {"unknown setting", "beam 5\n", false, SearchOrder::LeftToRight, {}, ": line 1" + kNotAForm},
        {"end characters of a class without a list",
         "end-chars Nh /NhEndChars.txt\n",
         false,
         SearchOrder::LeftToRight,
         {},
         ": line 1" + kNotAForm},
        {"end characters without a file",
         "end-chars Ni\n",
         false,
         SearchOrder::LeftToRight,
         {},
         ": line 1" + kNotAForm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ne_tagger_test::RuleDir dir;
        if (c.file) dir.overwrite("Search.txt", c.file);
        ne_tagger::SearchSettings settings;
        // Starting from the opposite of the default shows that the load sets the order itself: a
        // missing or empty file must still end with LeftToRight.
        settings.order = SearchOrder::RightToLeft;
        const common::Status read = ne_tagger::loadSearchSettings(dir.path(), settings);
        EXPECT_EQ(read.ok(), c.ok);
        // After a failure only the message counts; the order and endChars of such rows are
        // fillers, and the settings are not looked at.
        if (!c.ok) {
            EXPECT_EQ(read.message(), "Search file " + dir.path() + "/Search.txt" + c.message);
            continue;
        }
        EXPECT_EQ(settings.order, c.order);
        EXPECT_EQ(settings.input, c.input);
        // The loop below indexes both lists, so a difference in size has to end the test here.
        ASSERT_EQ(settings.endCharFiles.size(), c.endChars.size());
        for (size_t k = 0; k < c.endChars.size(); ++k) {
            EXPECT_EQ(settings.endCharFiles[k].classNumber, c.endChars[k].first);
            // The name from the file is appended to the directory as it stands, its leading slash
            // serving as the separator. Entries keep the order of the lines, so class 2 comes
            // before class 1 in the row with two.
            EXPECT_EQ(settings.endCharFiles[k].path, dir.path() + c.endChars[k].second);
        }
    }
}

// A directory of that name exists but cannot be read as a file. This must not pass for a missing
// file, which loads successfully with defaults, and it has a message of its own without a line
// number.
TEST(LoadSearchSettings, AFileThatCannotBeReadIsAFailure) {
    ne_tagger_test::RuleDir dir;
    std::filesystem::create_directory(dir.path() + "/Search.txt");
    ne_tagger::SearchSettings settings;
    const common::Status read = ne_tagger::loadSearchSettings(dir.path(), settings);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.message(), "Can not read search file " + dir.path() + "/Search.txt");
}

}  // namespace
