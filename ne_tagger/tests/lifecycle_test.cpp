// The tagger's resources over their whole life, through the exports as a host calls them:
// several recognisers tagging at once on several threads against one loaded model (also
// run in a ThreadSanitizer build by ./run test), and load, tag, release and reload cycles
// that leave nothing behind (checked by LeakSanitizer in the sanitizer build). Outputs go
// into buffers of exactly the documented size, so AddressSanitizer sees any write past it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/gbk.h"
#include "common/tests/scratch_resources.h"
#include "ne_tagger/tests/tagger_fixture.h"
#include "ne_tagger/tests/tagger_library.h"

#if defined(__SANITIZE_ADDRESS__)
#define NLP_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NLP_LEAK_CHECK 1
#endif
#endif
#ifdef NLP_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// strlen(text) + 6 * words + 1, words being the non-empty space-separated tokens.
size_t documentedSize(const std::string& text) {
    size_t words = 0;
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i == text.size()) break;
        ++words;
        while (i < text.size() && text[i] != ' ') ++i;
    }
    return text.size() + 6 * words + 1;
}

class Lifecycle : public testing::Test {
protected:
    Lifecycle() {
        ne_tagger_test::writeTaggerResources(dir_.path());
        for (const std::string& s : ne_tagger_test::fixtureSentences()) sentences_.push_back(common::toGbk(s));
    }

    std::string tag(void* recogniser, const std::string& text, int format) {
        std::vector<char> out(documentedSize(text));
        lib_.tag(recogniser, text.c_str(), out.data(), format);
        return std::string(out.data());
    }

    // Every sentence in formats 1, 2 and 3, in one text.
    std::string tagAll(void* recogniser) {
        std::string all;
        for (const std::string& s : sentences_)
            for (int format : {1, 2, 3}) all += tag(recogniser, s, format) + "\n";
        return all;
    }

    int load() {
        testing::internal::CaptureStderr();
        const int result = lib_.load(dir_.path().c_str());
        loadErrors_ = testing::internal::GetCapturedStderr();
        return result;
    }

    common_test::ScratchResources dir_;
    ne_tagger_test::TaggerLibrary lib_;
    std::vector<std::string> sentences_;
    std::string loadErrors_;
};

TEST_F(Lifecycle, RecognisersOnSeveralThreadsShareOneModel) {
    ASSERT_NE(lib_.handle, nullptr);
    ASSERT_EQ(load(), 1) << loadErrors_;
    void* reference = lib_.create();
    const std::string expected = tagAll(reference);
    lib_.release(reference);
    // The fixture gives entities of several classes, so every step of the pipeline runs.
    for (const char* cls : {"]Nh", "]Ns", "]Ni", "]Nr", "]Nm"})
        EXPECT_NE(expected.find(cls), std::string::npos) << cls << " in\n" << common::toUtf8(expected);

    constexpr int kThreads = 4;
    constexpr int kRounds = 10;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            void* recogniser = lib_.create();
            for (int round = 0; round < kRounds; ++round) {
                if (tagAll(recogniser) != expected) ++mismatches;
                // The bounded variant from the same threads: its result is the same text.
                const std::string& s = sentences_[size_t(t + round) % sentences_.size()];
                char small[16];
                const int full = lib_.tagN(recogniser, s.c_str(), small, sizeof small, 1);
                if (full != int(tag(recogniser, s, 1).size())) ++mismatches;
            }
            lib_.release(recogniser);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(Lifecycle, LoadTagReleaseAndReloadLeaveNothingBehind) {
    ASSERT_NE(lib_.handle, nullptr);
    std::string expected;
    for (int cycle = 0; cycle < 4; ++cycle) {
        SCOPED_TRACE(cycle);
        // Odd cycles reload the model in binary form over the loaded text one.
        ne_tagger_test::writeTaggerResources(dir_.path(), cycle % 2 == 1);
        ASSERT_EQ(load(), 1) << loadErrors_;
        void* a = lib_.create();
        void* b = lib_.create();
        const std::string first = tagAll(a);
        if (cycle == 0) expected = first;
        EXPECT_EQ(first, expected);
        EXPECT_EQ(tagAll(b), expected);
        lib_.release(a);
        lib_.releaseResource();
        // Without the pattern texts tagging still works (the model's and the word lists'
        // entities only); a later load brings them back.
        tagAll(b);
        lib_.release(b);
    }
    // A reload whose model does not read keeps the earlier model and frees what it read.
    dir_.overwrite("MEneBIO", "#txt,maxent\n1\na\n1\nO\n1 7\n1\n1\n");
    EXPECT_EQ(load(), 0);
    EXPECT_NE(loadErrors_.find("Malformed model file"), std::string::npos) << loadErrors_;
    void* c = lib_.create();
    EXPECT_EQ(tagAll(c), expected);
    lib_.release(c);
    lib_.releaseResource();
#ifdef NLP_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks (report above)";
#endif
}

}  // namespace
