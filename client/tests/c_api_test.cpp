// The C interface of liborvek_client.so, reached through dlopen as a host reaches it: the
// result codes and messages, the size protocol of orvek_tagger_tag, and arguments a
// careless host passes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/orvek_client.h"
#include "common/gbk.h"

namespace {

struct ClientLibrary {
    void* handle = dlopen(ORVEK_CLIENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F get(const char* name) {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    decltype(&orvek_tagger_open) taggerOpen = get<decltype(&orvek_tagger_open)>("orvek_tagger_open");
    decltype(&orvek_tagger_close) taggerClose = get<decltype(&orvek_tagger_close)>("orvek_tagger_close");
    decltype(&orvek_tagger_tag) tag = get<decltype(&orvek_tagger_tag)>("orvek_tagger_tag");
    decltype(&orvek_classifier_open) classifierOpen = get<decltype(&orvek_classifier_open)>("orvek_classifier_open");
    decltype(&orvek_classifier_close) classifierClose =
        get<decltype(&orvek_classifier_close)>("orvek_classifier_close");
    decltype(&orvek_classify) classify = get<decltype(&orvek_classify)>("orvek_classify");
};

const std::string kNer = std::string(BUNDLED_RESOURCES) + "/ner";
const std::string kClassifier = std::string(BUNDLED_RESOURCES) + "/classifier";

TEST(ClientApi, TagWithTheSizeProtocol) {
    ClientLibrary lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    orvek_tagger* tagger = nullptr;
    char message[512];
    ASSERT_EQ(lib.taggerOpen(kNer.c_str(), 1, 1, 1, &tagger, message, sizeof message), ORVEK_OK) << message;
    EXPECT_STREQ(message, "");
    const std::string sentence = common::toGbk("李明/nh 到/v 上海/ns 参加/v 会议/n");
    const std::string expected = common::toGbk("[李明/nh]Nh 到/v [上海/ns]Ns 参加/v 会议/n ");
    char small[8];
    const long length = lib.tag(tagger, sentence.c_str(), ORVEK_FORMAT_BRACKETED, small, sizeof small);
    ASSERT_EQ(length, long(expected.size()));
    EXPECT_EQ(std::string(small), expected.substr(0, sizeof small - 1));                       // cut, NUL-terminated
    EXPECT_EQ(lib.tag(tagger, sentence.c_str(), ORVEK_FORMAT_BRACKETED, nullptr, 0), length);  // size only
    std::string out(size_t(length) + 1, '\0');
    EXPECT_EQ(lib.tag(tagger, sentence.c_str(), ORVEK_FORMAT_BRACKETED, out.data(), out.size()), length);
    EXPECT_EQ(out.c_str(), expected);
    EXPECT_EQ(lib.tag(nullptr, sentence.c_str(), 0, out.data(), out.size()), -1);
    EXPECT_EQ(lib.tag(tagger, nullptr, 0, out.data(), out.size()), -1);
    EXPECT_EQ(lib.tag(tagger, sentence.c_str(), 0, nullptr, 10), -1);
    lib.taggerClose(tagger);
    lib.taggerClose(nullptr);
}

TEST(ClientApi, OpenFailuresGiveTheirCodeAndMessage) {
    ClientLibrary lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    orvek_tagger* tagger = reinterpret_cast<orvek_tagger*>(1);
    char message[512];
    EXPECT_EQ(lib.taggerOpen("/no/such/dir", 1, 1, 1, &tagger, message, sizeof message), ORVEK_MISSING);
    EXPECT_EQ(tagger, nullptr);
    EXPECT_STREQ(message, "no tagger resources: /no/such/dir is not a directory");
    EXPECT_EQ(lib.taggerOpen(nullptr, 1, 1, 1, &tagger, message, sizeof message), ORVEK_ERROR);
    EXPECT_EQ(lib.taggerOpen(kNer.c_str(), 1, 1, 1, nullptr, message, sizeof message), ORVEK_ERROR);
    char tiny[5];
    EXPECT_EQ(lib.taggerOpen("/no/such/dir", 1, 1, 1, &tagger, tiny, sizeof tiny), ORVEK_MISSING);
    EXPECT_STREQ(tiny, "no t");
    EXPECT_EQ(lib.taggerOpen("/no/such/dir", 1, 1, 1, &tagger, nullptr, 0), ORVEK_MISSING);
    // The classifier resources are no tagger resources.
    EXPECT_EQ(lib.taggerOpen(kClassifier.c_str(), 1, 1, 1, &tagger, message, sizeof message), ORVEK_MISSING);
    orvek_classifier* classifier = nullptr;
    EXPECT_EQ(lib.classifierOpen(kNer.c_str(), &classifier, message, sizeof message), ORVEK_MISSING);
    EXPECT_EQ(std::string(message), "no classifier resources in " + kNer + ": missing Source.dat, SVMModel");
}

TEST(ClientApi, Classify) {
    ClientLibrary lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    orvek_classifier* classifier = nullptr;
    char message[512];
    ASSERT_EQ(lib.classifierOpen(kClassifier.c_str(), &classifier, message, sizeof message), ORVEK_OK) << message;
    const std::string words[] = {common::toGbk("球队"), common::toGbk("赢得"), common::toGbk("比赛"),
                                 common::toGbk("冠军")};
    const char* pointers[] = {words[0].c_str(), words[1].c_str(), words[2].c_str(), words[3].c_str()};
    char label[256];
    ASSERT_EQ(lib.classify(classifier, pointers, 4, label, sizeof label, message, sizeof message), ORVEK_OK);
    EXPECT_EQ(common::toUtf8(label), "体育");
    ASSERT_EQ(lib.classify(classifier, pointers, 0, label, sizeof label, message, sizeof message), ORVEK_OK);
    EXPECT_EQ(common::toUtf8(label), "文本内容太短或无效，不能确定类别");
    char tiny[3];
    EXPECT_EQ(lib.classify(classifier, pointers, 4, tiny, sizeof tiny, message, sizeof message), ORVEK_ERROR);
    EXPECT_STREQ(tiny, "");
    EXPECT_EQ(lib.classify(classifier, nullptr, 4, label, sizeof label, message, sizeof message), ORVEK_ERROR);
    EXPECT_EQ(lib.classify(classifier, pointers, -1, label, sizeof label, message, sizeof message), ORVEK_ERROR);
    EXPECT_EQ(lib.classify(nullptr, pointers, 4, label, sizeof label, nullptr, 0), ORVEK_ERROR);
    lib.classifierClose(classifier);
}

}  // namespace
