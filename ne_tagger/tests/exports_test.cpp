// The C exports, reached through dlopen exactly as a host reaches them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/gbk.h"
#include "training/ner/maxent_writer.h"
#include "ne_tagger/tests/rule_files.h"
#include "ne_tagger/tests/tagger_library.h"

namespace {

using ne_tagger_test::TaggerLibrary;

// Calls the tagger library through the function pointers TaggerLibrary holds, first with no
// resources loaded and then with a tiny model written to a temporary directory. Recognisers are
// handles that the caller creates and releases, while load, releaseResource and setOption take no
// handle and so act on state the recognisers share. The last test therefore sets the options back
// and releases the resources when it is done.
TEST(Exports, AllPresent) {
    TaggerLibrary lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    EXPECT_TRUE(lib.create && lib.release && lib.load && lib.releaseResource && lib.setOption && lib.tag && lib.tagN);
}

TEST(Exports, WithoutResourcesOutputIsEmptyAndNothingCrashes) {
    TaggerLibrary lib;
    void* r = lib.create();
    ASSERT_NE(r, nullptr);
    std::string text = common::toGbk("李明/nh 到/v 上海/ns");
    char out[256];
    // Filling the buffer first means the first empty result can only come from a terminator the
    // call itself wrote.
    std::memset(out, 'x', sizeof out);
    for (int format : {0, 1, 2, 3}) {
        lib.tag(r, text.c_str(), out, format);
        EXPECT_STREQ(out, "");
    }
    lib.tag(r, nullptr, out, 1);
    EXPECT_STREQ(out, "");
    lib.tag(nullptr, text.c_str(), out, 1);
    EXPECT_STREQ(out, "");
    lib.tag(r, text.c_str(), nullptr, 1);  // no buffer: nothing to write, no crash
    EXPECT_EQ(lib.load("/nonexistent/dir"), 0);
    EXPECT_EQ(lib.load(nullptr), 0);
    lib.releaseResource();
    lib.tag(r, text.c_str(), out, 1);
    EXPECT_STREQ(out, "");
    lib.release(r);
    lib.release(nullptr);
}

TEST(Exports, BoundedVariantBehavesLikeSnprintf) {
    TaggerLibrary lib;
    void* r = lib.create();
    // No terminator to start with, so the string comparison below depends on tagN writing one even
    // when the result is empty.
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(lib.tagN(r, "a/n", out, sizeof out, 1), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(lib.tagN(nullptr, "a/n", out, sizeof out, 1), -1);
    // A null buffer of size 0 is a valid way to ask for the length alone; only the null recogniser
    // above gives -1.
    EXPECT_EQ(lib.tagN(r, "a/n", nullptr, 0, 1), 0);
    lib.release(r);
}

TEST(Exports, WorkedExampleEndToEndWithAHandWrittenModel) {
    // A model that knows the two names by their word and leaves everything else outside
    // (an empty rule list, so the output is the model's alone).
    ne_tagger_test::RuleDir dir;
    dir.write("Template.dic", "W0\nP0\n");
    dir.write("rulefilelist.txt", "");
    maxent::ModelData model;
    model.outcomes = {"O", "B-Nh", "B-Ns", "I-Ns"};
    model.predicates = {common::toGbk("1_李明"), common::toGbk("1_上海"), "2_v", "2_n"};
    // One list of outcome ids per predicate, with values running on across the lists: the first
    // name gives B-Nh 4.0, the second B-Ns 4.0, and "v" and "n" give O 2.0. For the first word
    // B-Nh gets e^4 / (e^4 + 3), about 0.95.
    model.outcomeIds = {{1}, {2}, {0}, {0}};
    model.values = {4.0, 4.0, 2.0, 2.0};
    maxent::writeBinaryModel(dir.path() + "/MEneBIO", model);

    TaggerLibrary lib;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int loaded = lib.load(dir.path().c_str());
    // Both captures end before the assertion, which leaves the test on failure and would otherwise
    // leave them open.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, 1);
    void* r = lib.create();
    const std::string text = common::toGbk("李明/nh 到/v 上海/ns 参加/v 会议/n");
    struct Case {
        int format;
        const char* want;
    } cases[] = {
        {1, "[李明/nh]Nh 到/v [上海/ns]Ns 参加/v 会议/n "},
        {2, "李明/nh#S-Nh 到/v#O 上海/ns#S-Ns 参加/v#O 会议/n#O "},
        {3, "李明/nh#Nh 到/v#O 上海/ns#Ns 参加/v#O 会议/n#O "},
    };
    // tag is given no buffer size, so the caller must provide enough room. By the size rule in
    // lifecycle_test.cpp this text needs 34 + 6 * 5 + 1 = 65 bytes.
    char out[512];
    for (const Case& c : cases) {
        lib.tag(r, text.c_str(), out, c.format);
        EXPECT_EQ(common::toUtf8(out), c.want) << "format " << c.format;
    }
    // The name group (persons, places, organisations, other names) switched off: plain text.
    lib.setOption(0, 1, 1);
    // The recogniser made before the switch changed follows the new setting, with no reload.
    lib.tag(r, text.c_str(), out, 1);
    EXPECT_EQ(common::toUtf8(out), "李明/nh 到/v 上海/ns 参加/v 会议/n ");
    lib.setOption(1, 1, 1);
    lib.release(r);
    lib.releaseResource();
}

}  // namespace
