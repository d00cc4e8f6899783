// The C exports of doc_classifier: the one process-wide engine, argument checks, and a
// catch-all in each export so no exception reaches the host.
#include "doc_classifier/doc_classifier.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/text_output.h"
#include "doc_classifier/engine.h"

// Gives hosts a C interface to a shared Engine. A handle from CreateClassifier is a small heap
// object pointing at that engine, so a source loaded through LoadSource, which takes no handle,
// serves every handle. Both classification calls reach the engine through the handle.
#define DC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// What every exported call of the process shares: the library's only process-wide state.
doc_classifier::Engine& engine() {
    // Built on the first call, under the language's thread-safe initialization; if construction
    // throws, the next call tries again.
    static doc_classifier::Engine instance;
    return instance;
}

doc_classifier::Engine& engineOf(void* classifier) {
    return *static_cast<doc_classifier::Classifier*>(classifier)->engine;
}

}  // namespace

DC_EXPORT void* CreateClassifier(void) {
    try {
        return new doc_classifier::Classifier{&engine()};
    } catch (...) {
        return nullptr;
    }
}

// A null handle is a no-op, as delete ignores it.
DC_EXPORT void releaseClassifier(void* classifier) { delete static_cast<doc_classifier::Classifier*>(classifier); }

DC_EXPORT bool LoadSource(const char* dir) {
    if (!dir) return false;
    try {
        return engine().loadSource(dir);
    } catch (...) {
        return false;
    }
}

DC_EXPORT void releasesource(void) {
    try {
        engine().releaseSource();
    } catch (...) {
    }
}

DC_EXPORT void Classification(void* classifier, std::vector<std::string>& words, char* out) {
    if (!out) return;
    out[0] = '\0';
    if (!classifier) return;
    try {
        const std::string text = engineOf(classifier).classify(words);
        // The extra byte is the terminator; with no size passed, `out` must have room for the
        // whole text.
        std::memcpy(out, text.c_str(), text.size() + 1);
    } catch (...) {
        out[0] = '\0';
    }
}

DC_EXPORT int ClassificationN(void* classifier, const char* const* words, int count, char* out, size_t outSize) {
    // Null `words` with count 0 passes as an empty document; with count 3 it returns -1.
    if (!classifier || count < 0 || (!words && count > 0)) {
        common::copyBounded("", out, outSize);
        return -1;
    }
    try {
        const std::string text = engineOf(classifier).classify(words, count);
        return common::copyBounded(text, out, outSize);
    } catch (...) {
        return common::copyBounded("", out, outSize);
    }
}
