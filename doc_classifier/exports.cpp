// The C exports of doc_classifier: the one process-wide ClassifierSource, argument checks,
// and a catch-all in each export so no exception reaches the host.
#include "doc_classifier/doc_classifier.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/text_output.h"
#include "doc_classifier/classifier.h"

#define DC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

doc_classifier::ClassifierSource& sharedSource() {
    static doc_classifier::ClassifierSource source;
    return source;
}

// The word list of ClassificationN; reused so short words do not allocate per call.
std::vector<std::string> gWords;

}  // namespace

DC_EXPORT void* CreateClassifier(void) {
    try {
        return new doc_classifier::Classifier{&sharedSource()};
    } catch (...) {
        return nullptr;
    }
}

DC_EXPORT void releaseClassifier(void* classifier) { delete static_cast<doc_classifier::Classifier*>(classifier); }

DC_EXPORT bool LoadSource(const char* dir) {
    if (!dir) return false;
    try {
        return doc_classifier::loadSourceFile(sharedSource(), dir);
    } catch (...) {
        return false;
    }
}

DC_EXPORT void releasesource(void) { doc_classifier::releaseSourceTables(sharedSource()); }

DC_EXPORT void Classification(void* classifier, std::vector<std::string>& words, char* out) {
    if (!out) return;
    out[0] = '\0';
    if (!classifier) return;
    try {
        const std::string text =
            doc_classifier::classifyDocument(*static_cast<doc_classifier::Classifier*>(classifier)->source, words);
        std::memcpy(out, text.c_str(), text.size() + 1);
    } catch (...) {
        out[0] = '\0';
    }
}

DC_EXPORT int ClassificationN(void* classifier, const char* const* words, int count, char* out, size_t outSize) {
    if (!classifier || count < 0 || (!words && count > 0)) {
        common::copyBounded("", out, outSize);
        return -1;
    }
    try {
        gWords.resize(size_t(count));
        for (int i = 0; i < count; ++i) gWords[size_t(i)].assign(words[i] ? words[i] : "");
        const std::string text =
            doc_classifier::classifyDocument(*static_cast<doc_classifier::Classifier*>(classifier)->source, gWords);
        return common::copyBounded(text, out, outSize);
    } catch (...) {
        return common::copyBounded("", out, outSize);
    }
}
