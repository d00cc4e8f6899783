// The C exports of ne_tagger: argument checks, a catch-all so no exception reaches the
// host, and calls into the recogniser and the one process-wide engine.
#include "ne_tagger/ne_tagger.h"

#include <cstring>
#include <new>
#include <string>

#include "common/text_output.h"
#include "ne_tagger/recogniser.h"
#include "ne_tagger/report.h"
#include "ne_tagger/engine.h"

#define NE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// What every exported call of the process shares: the library's only process-wide state.
ne_tagger::Engine& engine() {
    static ne_tagger::Engine instance;
    return instance;
}

// Tags `text` into `result`; false when the call must produce the empty output.
bool tagInto(void* handle, const char* text, int format, std::string& result) {
    result.clear();
    if (!handle) return false;
    ne_tagger::TagOptions options = engine().options();
    if (!options.any()) return true;  // all groups off: the empty output
    auto* recogniser = static_cast<ne_tagger::NErecoger*>(handle);
    recogniser->recognise(text ? std::string_view(text) : std::string_view(), options, format, result);
    return true;
}

// Each thread's result buffer, reused so tagging does not allocate per call: every call
// clears it before writing, so no call sees what an earlier one left.
thread_local std::string tResult;

}  // namespace

NE_EXPORT void* CreateNErecoger(void) {
    try {
        return new ne_tagger::NErecoger(engine().resources());
    } catch (...) {
        return nullptr;
    }
}

NE_EXPORT void ReleaseNErecoger(void* recogniser) { delete static_cast<ne_tagger::NErecoger*>(recogniser); }

NE_EXPORT int loadResource(const char* dir) {
    if (!dir) return 0;
    try {
        return engine().load(dir);
    } catch (const std::exception& e) {
        ne_tagger::report(common::Status::failure(e.what()));
        return 0;
    } catch (...) {
        return 0;
    }
}

NE_EXPORT void ReleaseResource(void) {
    try {
        engine().releaseResource();
    } catch (...) {
    }
}

NE_EXPORT void SetNEOption(int names, int times, int numbers) {
    try {
        engine().setSwitches(names, times, numbers);
    } catch (...) {
    }
}

NE_EXPORT int NERtesting(void* recogniser, const char* text, char* out, int format) {
    if (!out) return 0;
    try {
        tagInto(recogniser, text, format, tResult);
        std::memcpy(out, tResult.c_str(), tResult.size() + 1);
    } catch (...) {
        out[0] = '\0';
    }
    return 0;
}

NE_EXPORT int NERtestingN(void* recogniser, const char* text, char* out, size_t outSize, int format) {
    if (!recogniser) {
        common::copyBounded("", out, outSize);
        return -1;
    }
    try {
        tagInto(recogniser, text, format, tResult);
        return common::copyBounded(tResult, out, outSize);
    } catch (...) {
        return common::copyBounded("", out, outSize);
    }
}
