// Entity recognition and classification for the stand-in. The tagger and the classifier
// keep process-wide resources, so each is loaded once and reloaded only when the resource
// directory changes; the callers serialise all calls (see orvek_api.cpp).
#include "orvek_core/stages.h"

#include <dlfcn.h>
#include <limits.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

#include "doc_classifier/doc_classifier.h"
#include "doc_classifier/term_scheme.h"
#include "ne_tagger/ne_tagger.h"
#include "orvek_core/messages.h"
#include "orvek_core/report.h"

// The bundled resources, relative to the directory liborvek_core.so is in (set by the build:
// the build tree mirrors the installed layout).
#ifndef ORVEK_RESOURCES_FROM_LIB
#define ORVEK_RESOURCES_FROM_LIB "../share/orvek_nlp/resources"
#endif

namespace orvek {

namespace {

// The tagger's default output format: "w/p#B-Nh w/p#E-Nh w/p#O ".
constexpr int kTaggedFormat = 0;

bool isFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string fromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}

// Loads the tagger's resources from `dir` unless they are loaded already. The files are
// checked first: a tagger without its templates or model cannot do anything useful.
bool ensureTaggerResources(const std::string& dir) {
    static std::string loadedDir;
    if (!loadedDir.empty() && loadedDir == dir) return true;
    if (!isFile(dir + "/Template.dic") || !isFile(dir + "/MEneBIO")) {
        report(kNerResourcesMissing, dir);
        return false;
    }
    loadedDir.clear();
    if (!loadResource(dir.c_str())) {
        report(kNerLoadFailed, dir);
        return false;
    }
    loadedDir = dir;
    return true;
}

using Recogniser = std::unique_ptr<void, void (*)(void*)>;

bool tagSentence(void* recogniser, const Sentence& sentence, std::string& output, std::vector<std::string>& tags) {
    std::string input = taggerInput(sentence);
    if (output.size() < input.size() * 2 + 64) output.resize(input.size() * 2 + 64);
    int length = NERtestingN(recogniser, input.c_str(), output.data(), output.size(), kTaggedFormat);
    if (length < 0) return false;
    if (static_cast<size_t>(length) >= output.size()) {
        output.resize(static_cast<size_t>(length) + 1);
        length = NERtestingN(recogniser, input.c_str(), output.data(), output.size(), kTaggedFormat);
        if (length < 0 || static_cast<size_t>(length) >= output.size()) return false;
    }
    if (!readTaggedOutput(std::string_view(output.data(), static_cast<size_t>(length)), sentence, tags)) {
        report(kNerOutputMismatch, input);
        return false;
    }
    return true;
}

}  // namespace

// The directory this library was loaded from, found through one of its own functions.
std::string libraryDir() {
    Dl_info info;
    if (!::dladdr(reinterpret_cast<void*>(&libraryDir), &info) || !info.dli_fname) return ".";
    char resolved[PATH_MAX];
    std::string path = ::realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string bundledResources(const char* name) { return libraryDir() + "/" ORVEK_RESOURCES_FROM_LIB "/" + name; }

std::string nerResourceDir() { return fromEnvironment("ORVEK_NER_RESOURCES", bundledResources("ner").c_str()); }

std::string classifierResourceDir() {
    std::string dir = fromEnvironment("ORVEK_CLASSIFIER_RESOURCES", bundledResources("classifier").c_str());
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string taggerInput(const Sentence& sentence) {
    std::string input;
    for (const WordEntry& word : sentence.words) {
        if (!input.empty()) input += ' ';
        input += word.word;
        input += '/';
        input += word.pos;
    }
    return input;
}

bool readTaggedOutput(std::string_view output, const Sentence& sentence, std::vector<std::string>& tags) {
    tags.assign(sentence.words.size(), "O");
    size_t pos = 0;
    size_t index = 0;
    while (pos < output.size()) {
        size_t end = output.find(' ', pos);
        if (end == std::string_view::npos) end = output.size();
        std::string_view token = output.substr(pos, end - pos);
        pos = end + 1;
        if (token.empty()) continue;
        if (index >= sentence.words.size()) return false;
        const WordEntry& word = sentence.words[index];
        // The token repeats the word and its tag; what follows them is "#tag" or nothing.
        size_t prefix = word.word.size() + 1 + word.pos.size();
        if (token.size() < prefix || token.substr(0, word.word.size()) != word.word || token[word.word.size()] != '/' ||
            token.substr(word.word.size() + 1, word.pos.size()) != word.pos)
            return false;
        if (token.size() > prefix) {
            if (token[prefix] != '#' || token.size() == prefix + 1) return false;
            tags[index] = std::string(token.substr(prefix + 1));
        }
        ++index;
    }
    return index == sentence.words.size() || index == 0;
}

bool recogniseEntities(Document& document) {
    if (!ensureTaggerResources(nerResourceDir())) return false;
    Recogniser recogniser(CreateNErecoger(), &ReleaseNErecoger);
    if (!recogniser) return false;
    std::vector<std::vector<std::string>> tagsPerSentence;
    std::string output;
    for (const Paragraph& paragraph : document.paragraphs) {
        for (const Sentence& sentence : paragraph.sentences) {
            tagsPerSentence.emplace_back();
            if (!tagSentence(recogniser.get(), sentence, output, tagsPerSentence.back())) return false;
        }
    }
    size_t k = 0;
    for (Paragraph& paragraph : document.paragraphs)
        for (Sentence& sentence : paragraph.sentences) {
            std::vector<std::string>& tags = tagsPerSentence[k++];
            for (size_t w = 0; w < sentence.words.size(); ++w) sentence.words[w].ne = std::move(tags[w]);
        }
    document.neTagged = true;
    return true;
}

bool classifyDocument(Document& document) {
    static std::string loadedDir;
    static doccls::TermScheme scheme;
    static void* handle = nullptr;
    std::string dir = classifierResourceDir();
    if (loadedDir != dir) {
        if (!loadedDir.empty()) releasesource();
        loadedDir.clear();
        if (nlp::Status loaded = doccls::loadTermScheme(dir, scheme); !loaded) {
            report(kClassifierSchemeFailed, loaded.message());
            return false;
        }
        if (!LoadSource(dir.c_str())) {
            report(kClassifierLoadFailed, dir);
            return false;
        }
        loadedDir = dir;
    }
    if (!handle) handle = CreateClassifier();
    if (!handle) return false;
    // All words of the document, then the terms the model's scheme makes of them.
    std::vector<std::string> allWords, terms;
    for (const Paragraph& paragraph : document.paragraphs)
        for (const Sentence& sentence : paragraph.sentences)
            for (const WordEntry& word : sentence.words) allWords.push_back(word.word);
    doccls::buildTerms(scheme, allWords, terms);
    std::vector<const char*> words;
    for (const std::string& term : terms) words.push_back(term.c_str());
    std::string label(64, '\0');
    int length = ClassificationN(handle, words.data(), static_cast<int>(words.size()), label.data(), label.size());
    if (length >= 0 && static_cast<size_t>(length) >= label.size()) {
        label.resize(static_cast<size_t>(length) + 1);
        length = ClassificationN(handle, words.data(), static_cast<int>(words.size()), label.data(), label.size());
    }
    if (length <= 0 || static_cast<size_t>(length) >= label.size()) {
        // An empty text is the classifier's way of saying the prediction step failed.
        report(kClassifierFailed, dir);
        return false;
    }
    label.resize(static_cast<size_t>(length));
    document.textClass = std::move(label);
    document.classified = true;
    return true;
}

}  // namespace orvek
