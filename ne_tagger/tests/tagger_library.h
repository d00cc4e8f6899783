// The tagger library's exports, reached through dlopen exactly as a host reaches them.
#pragma once
#include <dlfcn.h>

#include <cstddef>

namespace ne_tagger_test {

// Members initialise in declaration order, so handle must stay first: every pointer below it is
// looked up through it.
struct TaggerLibrary {
    // RTLD_NOW makes an unresolved symbol fail here, with a null handle, instead of at the first
    // call.
    void* handle = dlopen(NE_TAGGER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F get(const char* name) {
        // The cast is unchecked: F must match the export's real signature, and an unknown name
        // gives null.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    void* (*create)() = get<void* (*)()>("CreateNErecoger");
    void (*release)(void*) = get<void (*)(void*)>("ReleaseNErecoger");
    int (*load)(const char*) = get<int (*)(const char*)>("loadResource");
    void (*releaseResource)() = get<void (*)()>("ReleaseResource");
    void (*setOption)(int, int, int) = get<void (*)(int, int, int)>("SetNEOption");
    int (*tag)(void*, const char*, char*, int) = get<int (*)(void*, const char*, char*, int)>("NERtesting");
    int (*tagN)(void*, const char*, char*, size_t,
                int) = get<int (*)(void*, const char*, char*, size_t, int)>("NERtestingN");
};

}  // namespace ne_tagger_test
