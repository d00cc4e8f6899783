// Entity recognition and classification for the stand-in, through the client layer's
// engines: one per resource directory, loaded when first asked for and kept, with
// resources of their own (nothing shared with a host that uses the libraries itself, no
// hand-off files). The callers serialise all calls (see orvek_api.cpp).
#include "orvek_core/stages.h"

#include <dlfcn.h>
#include <limits.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

#include <map>

#include "client/classifier_engine.h"
#include "client/tagger_engine.h"
#include "orvek_core/messages.h"
#include "orvek_core/report.h"

// The bundled resources, relative to the directory liborvek_core.so is in (set by the build:
// the build tree mirrors the installed layout).
#ifndef ORVEK_RESOURCES_FROM_LIB
#define ORVEK_RESOURCES_FROM_LIB "../share/orvek_nlp/resources"
#endif

namespace orvek_core {

namespace {

std::string fromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}

// The engine of `dir`, opened on first use with `open(dir, outcome, message)` and kept for
// the process; nullptr after reporting `failed` with the reason.
template <class Engine, class Open>
const Engine* engineFor(const std::string& dir, const char* failed, Open open) {
    static std::map<std::string, std::unique_ptr<Engine>> engines;
    auto found = engines.find(dir);
    if (found != engines.end()) return found->second.get();
    client::LoadOutcome outcome;
    std::string message;
    std::unique_ptr<Engine> engine = open(dir, outcome, message);
    if (!engine) {
        report(failed, dir + ": " + message);
        return nullptr;
    }
    return engines.emplace(dir, std::move(engine)).first->second.get();
}

const client::TaggerEngine* taggerFor(const std::string& dir) {
    return engineFor<client::TaggerEngine>(dir, kNerLoadFailed, [](const std::string& d, auto& outcome, auto& message) {
        return client::TaggerEngine::open(d, ne_tagger::TagOptions{}, outcome, message);
    });
}

const client::ClassifierEngine* classifierFor(const std::string& dir) {
    return engineFor<client::ClassifierEngine>(dir, kClassifierLoadFailed,
                                               [](const std::string& d, auto& outcome, auto& message) {
                                                   return client::ClassifierEngine::open(d, outcome, message);
                                               });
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

bool recogniseEntities(Document& document) {
    const std::string dir = nerResourceDir();
    const client::TaggerEngine* tagger = taggerFor(dir);
    if (!tagger) return false;
    std::vector<std::vector<std::string>> tagsPerSentence;
    for (const Paragraph& paragraph : document.paragraphs) {
        for (const Sentence& sentence : paragraph.sentences) {
            tagsPerSentence.emplace_back();
            const std::string input = taggerInput(sentence);
            std::vector<std::string>& tags = tagsPerSentence.back();
            tagger->tags(input, tags);
            // A word of a switched-off class has no tag; an empty sentence none at all.
            for (std::string& tag : tags)
                if (tag.empty()) tag = "O";
            if (tags.size() != sentence.words.size()) {
                report(kNerOutputMismatch, input);
                return false;
            }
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
    const std::string dir = classifierResourceDir();
    const client::ClassifierEngine* classifier = classifierFor(dir);
    if (!classifier) return false;
    std::vector<std::string> allWords;
    for (const Paragraph& paragraph : document.paragraphs)
        for (const Sentence& sentence : paragraph.sentences)
            for (const WordEntry& word : sentence.words) allWords.push_back(word.word);
    std::string label;
    if (common::Status classified = classifier->classify(allWords, label); !classified || label.empty()) {
        // An empty text is the classifier's way of saying it has no category to give.
        report(kClassifierFailed, dir + (classified ? "" : ": " + classified.message()));
        return false;
    }
    document.textClass = std::move(label);
    document.classified = true;
    return true;
}

}  // namespace orvek_core
