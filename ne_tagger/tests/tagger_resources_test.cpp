// Loading the shared resources from a directory: a failed load of "Template.dic" or
// "MEneBIO" reports the reader's message on standard error, returns 0 and leaves the
// templates and the model loaded before in use; a successful reload replaces both. The
// optional "Search.txt" sets the direction of the search and is loaded with the model.
#include <gtest/gtest.h>

#include <string>

#include "common/gbk.h"
#include "training/ner/maxent_writer.h"
#include "ne_tagger/engine.h"
#include "ne_tagger/recogniser.h"
#include "ne_tagger/tests/rule_files.h"

namespace {

// Model "by word": with the template W0, the word 长沙 makes a place and 开会 makes none.
// Model "by part of speech": with the template P0, the tag v makes a place and ns none.
const char* const kSentence = "长沙/ns 开会/v";
const char* const kByWord = "[长沙/ns]Ns 开会/v ";
const char* const kByPos = "长沙/ns [开会/v]Ns ";

maxent::ModelData placeModel(const std::string& place, const std::string& other) {
    maxent::ModelData model;
    model.predicates = {place, other};
    model.outcomes = {"O", "B-Ns"};
    model.outcomeIds = {{1}, {0}};
    model.values = {5.0, 5.0};
    return model;
}

class TaggerResourcesLoad : public testing::Test {
protected:
    TaggerResourcesLoad() {
        dir_.write("rulefilelist.txt", "");
        writeByWord();
    }

    void writeByWord() {
        dir_.write("Template.dic", "W0\n");
        maxent::writeTextModel(dir_.path() + "/MEneBIO", placeModel(common::toGbk("1_长沙"), common::toGbk("1_开会")));
    }
    void writeByPos() {
        dir_.write("Template.dic", "P0\n");
        maxent::writeBinaryModel(dir_.path() + "/MEneBIO", placeModel("1_v", "1_ns"));
    }

    // loadResource's result and what it wrote to standard error.
    int load(std::string& error) {
        testing::internal::CaptureStderr();
        const int result = resources_.load(dir_.path());
        error = testing::internal::GetCapturedStderr();
        return result;
    }

    std::string tag() {
        std::string out;
        recogniser_.recognise(common::toGbk(kSentence), ne_tagger::TagOptions{}, 1, out);
        return common::toUtf8(out);
    }

    ne_tagger_test::RuleDir dir_;
    ne_tagger::TaggerResources resources_;
    ne_tagger::NErecoger recogniser_{resources_};
};

TEST_F(TaggerResourcesLoad, FailedLoadReportsAndKeepsTheEarlierTemplatesAndModel) {
    const std::string M = "Malformed model file: ";
    struct Case {
        const char* what;
        const char* templates;  // nullptr: no "Template.dic"
        std::string model;      // "" : no "MEneBIO"
        std::string message;    // the line on standard error
    } cases[] = {
        {"no template file", nullptr, "#txt,maxent\n0\n0\n0\n0\n", "Can not open Template file!\n"},
        {"template file with an empty item", "W0//P0\n", "#txt,maxent\n0\n0\n0\n0\n",
         "Template file has an empty item (a line starting with \"/\" or holding \"//\")\n"},
        // The templates of these cases load but must not replace the earlier ones alone.
        {"no model file", "P0\n", "", "Unable to open model file to read\n"},
        {"model file without form word", "P0\n", "#maxent\n", "Unable to detect model file format\n"},
        {"random-field model", "P0\n", "#txt,randomfield\n",
         "Trying to load a previously saved RandomField modelin MaxentModelFile::load().\n"},
        {"malformed model", "P0\n", "#txt,maxent\n1\n1_v\n2\nO\nB-Ns\n1 2\n1\n5\n",
         M + "an outcome id lies outside the outcome table\n"},
    };
    std::string error;
    ASSERT_EQ(load(error), 1) << error;
    ASSERT_EQ(tag(), kByWord);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.remove("Template.dic");
        dir_.remove("MEneBIO");
        if (c.templates) dir_.write("Template.dic", c.templates);
        if (!c.model.empty()) dir_.overwrite("MEneBIO", c.model);
        EXPECT_EQ(load(error), 0);
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(tag(), kByWord);
    }
}

TEST_F(TaggerResourcesLoad, WithoutASuccessfulLoadTheOutputIsEmpty) {
    dir_.remove("Template.dic");
    std::string error;
    EXPECT_EQ(load(error), 0);
    EXPECT_EQ(error, "Can not open Template file!\n");
    EXPECT_EQ(tag(), "");
    writeByWord();
    ASSERT_EQ(load(error), 1) << error;
    EXPECT_EQ(tag(), kByWord);
}

TEST_F(TaggerResourcesLoad, ReloadReplacesTemplatesAndModel) {
    std::string error;
    ASSERT_EQ(load(error), 1) << error;
    EXPECT_EQ(tag(), kByWord);
    // Appended template items would make the feature 1_开会/v, which the new model lacks.
    writeByPos();
    ASSERT_EQ(load(error), 1) << error;
    EXPECT_EQ(tag(), kByPos);
    writeByWord();
    ASSERT_EQ(load(error), 1) << error;
    EXPECT_EQ(tag(), kByWord);
}

// With the template W-1 the model below makes a place of the second word in the order of
// the search: 开会 when the search runs left to right, and 长沙 when "Search.txt" says right
// to left. The output is in reading order either way.
TEST_F(TaggerResourcesLoad, SearchFileSetsTheDirectionAndAFaultyOneKeepsTheEarlierModel) {
    dir_.write("Template.dic", "W-1\n");
    maxent::ModelData second;
    second.predicates = {common::toGbk("1_长沙"), common::toGbk("1_开会"), "1_NULL"};
    second.outcomes = {"O", "B-Ns"};
    second.outcomeIds = {{1}, {1}, {0}};
    second.values = {5.0, 5.0, 5.0};
    maxent::writeTextModel(dir_.path() + "/MEneBIO", second);
    std::string error;
    ASSERT_EQ(load(error), 1) << error;
    EXPECT_EQ(tag(), kByPos);
    dir_.write("Search.txt", "direction right-to-left\n");
    ASSERT_EQ(load(error), 1) << error;
    EXPECT_EQ(tag(), kByWord);

    // A faulty search file fails the load like a faulty model: the earlier model, with its
    // direction, stays.
    dir_.write("Search.txt", "direction left\n");
    writeByPos();
    EXPECT_EQ(load(error), 0);
    EXPECT_EQ(error, "Search file " + dir_.path() +
                         "/Search.txt: line 1 is not \"direction left-to-right|right-to-left\", \"end-chars "
                         "Ns|Ni|Nz FILE\" or \"input segmented|raw-text\"\n");
    EXPECT_EQ(tag(), kByWord);
    dir_.remove("Search.txt");
    ASSERT_EQ(load(error), 1) << error;
    EXPECT_EQ(tag(), kByPos);
}

// A directory without "Search.txt" has no end characters, even when it holds files named
// like the lists of our own resources; only the search file's lines ask for them. An
// end-character file it names that is missing fails the load.
TEST_F(TaggerResourcesLoad, SearchFileAloneAsksForEndCharacters) {
    dir_.write("NiEndChars.txt", "厂\n");
    const std::string factory = common::toGbk("钢铁厂");
    std::string error;
    ASSERT_EQ(load(error), 1) << error;
    EXPECT_EQ(resources_.rules.classOf(ne_tagger::ClassList::NiEndWords, factory), -1);

    dir_.write("Search.txt", "end-chars Ni /NiEndChars.txt\n");
    ASSERT_EQ(load(error), 1) << error;
    EXPECT_EQ(resources_.rules.classOf(ne_tagger::ClassList::NiEndWords, factory), 2);

    dir_.write("Search.txt", "end-chars Ni /absent.txt\n");
    EXPECT_EQ(load(error), 0);
    EXPECT_EQ(error, "Search file " + dir_.path() + "/Search.txt names an end-character file that can not be read: " +
                         dir_.path() + "/absent.txt\n");
    EXPECT_EQ(tag(), kByWord);  // the earlier model stays
}

// Two engines in one process share nothing: a recogniser tags with its own engine's
// model, and one engine's switches leave the other's as they were at construction.
TEST_F(TaggerResourcesLoad, EnginesKeepTheirOwnModelAndSwitches) {
    ne_tagger::Engine byWord, byPos;
    ASSERT_EQ(byWord.load(dir_.path()), 1);
    writeByPos();
    ASSERT_EQ(byPos.load(dir_.path()), 1);
    auto tagWith = [](ne_tagger::Engine& engine) {
        ne_tagger::NErecoger recogniser(engine.resources());
        std::string out;
        recogniser.recognise(common::toGbk(kSentence), engine.options(), 1, out);
        return common::toUtf8(out);
    };
    EXPECT_EQ(tagWith(byWord), kByWord);
    EXPECT_EQ(tagWith(byPos), kByPos);

    byPos.setSwitches(0, 1, 2);
    const ne_tagger::TagOptions changed = byPos.options(), untouched = byWord.options();
    EXPECT_FALSE(changed.names);
    EXPECT_TRUE(changed.times);
    EXPECT_FALSE(changed.numbers);  // only exactly 1 switches a group on
    EXPECT_TRUE(untouched.names && untouched.times && untouched.numbers);
    EXPECT_EQ(tagWith(byWord), kByWord);
    EXPECT_EQ(tagWith(byPos), "长沙/ns 开会/v ");  // names off: no place
}

}  // namespace
