// The C exports, reached through dlopen exactly as a host reaches them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/gbk.h"

namespace {

struct TaggerLibrary {
    void* handle = dlopen(NE_TAGGER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F get(const char* name) {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    void* (*create)() = get<void* (*)()>("CreateNErecoger");
    void (*release)(void*) = get<void (*)(void*)>("ReleaseNErecoger");
    int (*load)(const char*) = get<int (*)(const char*)>("loadResource");
    void (*releaseResource)() = get<void (*)()>("ReleaseResource");
    void (*setOption)(int, int, int) = get<void (*)(int, int, int)>("SetNEOption");
    int (*tag)(void*, const char*, char*, int) = get<int (*)(void*, const char*, char*, int)>("NERtesting");
    int (*tagN)(void*, const char*, char*, size_t, int) =
        get<int (*)(void*, const char*, char*, size_t, int)>("NERtestingN");
};

TEST(Exports, AllPresent) {
    TaggerLibrary lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    EXPECT_TRUE(lib.create && lib.release && lib.load && lib.releaseResource && lib.setOption && lib.tag && lib.tagN);
}

TEST(Exports, WithoutResourcesOutputIsEmptyAndNothingCrashes) {
    TaggerLibrary lib;
    void* r = lib.create();
    ASSERT_NE(r, nullptr);
    std::string text = nlp::toGbk("李明/nh 到/v 上海/ns");
    char out[256];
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
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(lib.tagN(r, "a/n", out, sizeof out, 1), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(lib.tagN(nullptr, "a/n", out, sizeof out, 1), -1);
    EXPECT_EQ(lib.tagN(r, "a/n", nullptr, 0, 1), 0);
    lib.release(r);
}

}  // namespace
