// The rule pass inside the whole pipeline: resources loaded from a directory (rule files, a
// one-line template file, a model that proposes "B-Ns" for one word and "O" for all others),
// then recognise, so every other entity in the output comes from the rules. Also release and
// reload of the resources.
#include <gtest/gtest.h>

#include <string>

#include "common/gbk.h"
#include "training/ner/maxent_writer.h"
#include "ne_tagger/recogniser.h"
#include "ne_tagger/tests/rule_files.h"

namespace {

class RulePassPipeline : public testing::Test {
protected:
    RulePassPipeline() {
        dir_.write("rulefilelist.txt", "/patterns.txt 0\n/ns_end.txt 1\n/ni_end.txt 2\n");
        dir_.write("patterns.txt", "zz zz #1 *1\nnr n #1 *1\n");
        dir_.write("ns_end.txt", "市\n");
        dir_.write("ni_end.txt", "公司\n");
        dir_.write("Template.dic", "W0\n");
        maxent::ModelData model;
        model.predicates = {common::toGbk("1_长沙")};
        model.outcomes = {"O", "B-Ns"};
        model.outcomeIds = {{1}};
        model.values = {5.0};
        maxent::writeTextModel(dir_.path() + "/MEneBIO", model);
        load();
    }

    void load() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result = resources_.load(dir_.path());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(result, 1);
    }

    std::string tag(const std::string& sentence) {
        std::string out;
        recogniser_.recognise(common::toGbk(sentence), ne_tagger::TagOptions{}, 1, out);
        return common::toUtf8(out);
    }

    ne_tagger_test::RuleDir dir_;
    ne_tagger::TaggerResources resources_;
    ne_tagger::NErecoger recogniser_{resources_};
};

TEST_F(RulePassPipeline, RulesMarkWhatTheModelLeftOut) {
    EXPECT_EQ(tag("东方/nz 在/p 2008年/nt 举办/v 1990/m 年代/n 的/u 长沙/nr 市/n"),
              "[东方/nz]Nz 在/p [2008年/nt]Nr 举办/v [1990/m 年代/n]Nr 的/u [长沙/nr 市/n]Ns ");
}

TEST_F(RulePassPipeline, ReleaseThenTagThenReload) {
    // The pattern "nr n" stands in slot 1; after release it is gone but tagging still works.
    const std::string sentence = "长沙/nr 市/n 东方/nz";
    EXPECT_EQ(tag(sentence), "[长沙/nr 市/n]Ns [东方/nz]Nz ");
    resources_.releaseResource();
    EXPECT_EQ(tag(sentence), "[长沙/nr]Ns 市/n [东方/nz]Nz ");  // the model's own tag
    load();
    EXPECT_EQ(tag(sentence), "[长沙/nr 市/n]Ns [东方/nz]Nz ");
    // A reload replaces the rule files' content rather than adding to it.
    dir_.write("patterns.txt", "zz zz #1 *1\n");
    load();
    EXPECT_EQ(tag(sentence), "[长沙/nr]Ns 市/n [东方/nz]Nz ");
}

TEST_F(RulePassPipeline, SwitchesAreReadByThePass) {
    resources_.switches.set(1, 0, 1);  // the pass reads the switches itself
    EXPECT_EQ(tag("2008年/nt 1990/m 年代/n"), "2008年/nt [1990/m 年代/n]Nr ");
}

}  // namespace
