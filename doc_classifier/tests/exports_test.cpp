// The C exports reached through dlopen, as a host reaches them: lifecycle, both forms of
// Classification, the bounded-buffer rules and LoadSource failures.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "common/gbk.h"
#include "common/tests/scratch_resources.h"
#include "test_support.h"

namespace {

using common_test::ScratchResources;

// Drives the classifier library through its exported functions only, looked up by name when the
// fixture is built. Handles come from CreateClassifier, but LoadSource and releasesource take no
// handle: the word tables belong to the library and serve every handle. Because of that, each test
// loads the tables itself and TearDown releases them, so nothing carries over to the next test.
struct ClassifierLibrary {
    // Must stay the first member: members are initialized in declaration order, and the function
    // pointers below look up their names through this handle.
    void* handle = dlopen(DOC_CLASSIFIER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F get(const char* name) {
        // A name that is not exported gives a null pointer here, which SetUp turns into a failure
        // before any test calls it.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    ~ClassifierLibrary() {
        if (handle) dlclose(handle);
    }
    void* (*create)() = get<void* (*)()>("CreateClassifier");
    void (*release)(void*) = get<void (*)(void*)>("releaseClassifier");
    bool (*load)(const char*) = get<bool (*)(const char*)>("LoadSource");
    void (*releaseSource)() = get<void (*)()>("releasesource");
    void (*classify)(void*, std::vector<std::string>&,
                     char*) = get<void (*)(void*, std::vector<std::string>&, char*)>("Classification");
    int (*classifyN)(void*, const char* const*, int, char*,
                     size_t) = get<int (*)(void*, const char* const*, int, char*, size_t)>("ClassificationN");
};

class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(lib.handle, nullptr) << dlerror();
        ASSERT_TRUE(lib.create && lib.release && lib.load && lib.releaseSource && lib.classify && lib.classifyN);
    }
    void TearDown() override {
        // TearDown runs even when SetUp has failed, so the pointer may be null.
        if (lib.releaseSource) lib.releaseSource();
    }
    // The words are taken by value because the export wants a non-const vector, while the shared
    // list is const. Filling the buffer with 'x' means the terminator must come from the library.
    // The longest text expected here is 16 GBK characters, 32 bytes and a NUL, which fits in 64.
    std::string classify(void* h, std::vector<std::string> words) {
        char out[64];
        std::memset(out, 'x', sizeof out);
        lib.classify(h, words, out);
        return common::toUtf8(out);
    }
    ClassifierLibrary lib;
    const ScratchResources dir{doc_classifier::testing::fixtureDir()};
    const std::string tooShort = "文本内容太短或无效，不能确定类别";
    const std::vector<std::string> sports = {common::toGbk("比赛"), common::toGbk("冠军"), common::toGbk("球队")};
};

TEST_F(ExportsTest, LifecycleWithSharedTables) {
    void* first = lib.create();
    void* second = lib.create();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(classify(first, sports), tooShort);  // nothing loaded yet
    EXPECT_TRUE(lib.load(dir.slashed().c_str()));
    EXPECT_EQ(classify(first, sports), "体育");
    EXPECT_EQ(classify(second, sports), "体育");
    EXPECT_EQ(classify(first, {}), tooShort);
    // Releasing one handle must leave the tables in place for the other.
    lib.release(first);
    EXPECT_EQ(classify(second, sports), "体育");
    lib.releaseSource();
    EXPECT_EQ(classify(second, sports), tooShort);
    lib.release(second);
    lib.release(nullptr);
}

TEST_F(ExportsTest, LoadSourceFailuresKeepEarlierTables) {
    void* h = lib.create();
    ASSERT_TRUE(lib.load(dir.slashed().c_str()));
    const ScratchResources empty, damaged;
    // The count announces 5 records but only 5 bytes follow. The explicit length 9 is needed
    // because the text contains NUL bytes.
    damaged.overwrite("Source.dat", std::string("\x05\x00\x00\x00short", 9));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(lib.load(empty.slashed().c_str()));
    EXPECT_FALSE(lib.load(dir.path().c_str()));  // no trailing separator
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "open file fail.\nopen file fail.\n");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(lib.load(damaged.slashed().c_str()));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("damaged"), std::string::npos);
    EXPECT_FALSE(lib.load(nullptr));
    // Still answered from the first load, after four refused ones.
    EXPECT_EQ(classify(h, sports), "体育");
    lib.release(h);
}

TEST_F(ExportsTest, UnwritableTestFileIsReportedNotSilent) {
    void* h = lib.create();
    ASSERT_TRUE(lib.load(dir.slashed().c_str()));
    ASSERT_EQ(classify(h, sports), "体育");
    // A directory where the test file should be: it cannot be opened for writing, and the
    // result file of the call above must not be taken for this call's answer.
    dir.replaceWithDirectory("SVMTestFile.dat");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(classify(h, sports), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "can't open input file " + dir.file("SVMTestFile.dat") +
                                                            "\ncannot write the hand-off file " +
                                                            dir.file("SVMTestFile.dat") + ": Is a directory\n");
    dir.remove("SVMTestFile.dat");
    // The same handle recovers once the path is free again, without another load.
    EXPECT_EQ(classify(h, sports), "体育");
    lib.release(h);
}

// The return value is the full length without the terminator, whatever the buffer size. The
// category is two GBK characters, so 4 is returned even with room for 3 bytes, where the buffer
// gets the first 2 bytes and a NUL. A null buffer of size 0 just asks for the length.
TEST_F(ExportsTest, ClassificationNFollowsTheSnprintfRule) {
    void* h = lib.create();
    ASSERT_TRUE(lib.load(dir.slashed().c_str()));
    std::vector<const char*> words;
    for (const auto& w : sports) words.push_back(w.c_str());
    const std::string expected = common::toGbk("体育");

    char out[64];
    EXPECT_EQ(lib.classifyN(h, words.data(), int(words.size()), out, sizeof out), int(expected.size()));
    EXPECT_EQ(std::string(out), expected);
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(lib.classifyN(h, words.data(), int(words.size()), out, 3), int(expected.size()));
    EXPECT_EQ(std::string(out), expected.substr(0, 2));
    EXPECT_EQ(lib.classifyN(h, words.data(), int(words.size()), nullptr, 0), int(expected.size()));
    // No words at all is valid input with a message as its answer, unlike the negative count
    // below, which gives -1.
    EXPECT_EQ(lib.classifyN(h, words.data(), 0, out, sizeof out), int(common::toGbk(tooShort).size()));
    EXPECT_EQ(std::string(out), common::toGbk(tooShort));

    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(lib.classifyN(nullptr, words.data(), 1, out, sizeof out), -1);
    // A refused call still empties the buffer, so a caller that ignores the -1 does not read old
    // text.
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(lib.classifyN(h, words.data(), -1, out, sizeof out), -1);
    EXPECT_EQ(lib.classifyN(h, nullptr, 2, out, sizeof out), -1);
    const char* withNull[] = {nullptr, words[0]};
    // A null word does not end the list; the word after it still decides the category.
    EXPECT_EQ(lib.classifyN(h, withNull, 2, out, sizeof out), int(expected.size()));

    char plain[64];
    std::vector<std::string> list = sports;
    // This form returns nothing, so an empty text is the only sign of a null handle.
    lib.classify(nullptr, list, plain);
    EXPECT_EQ(plain[0], '\0');
    lib.classify(h, list, nullptr);  // nothing to write into, nothing happens
    lib.release(h);
}

}  // namespace
