// Everything the exported calls of one process share: the source (word tables, label
// names, hand-off file paths), the prediction step with its kept model, node buffer and
// switches, the vectorizer's buffers and the word list of ClassificationN. The exports
// hold the one instance they use (exports.cpp); tests and benchmarks make their own, each
// starting as the library does at load.
#pragma once
#include <string>
#include <vector>

#include "doc_classifier/classifier.h"
#include "doc_classifier/classifier_source.h"
#include "doc_classifier/predictor.h"
#include "doc_classifier/term_weighting.h"

namespace doc_classifier {

class Engine {
public:
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // LoadSource: reads "Source.dat" from `dir` (which ends in a separator) into the source.
    bool loadSource(const std::string& dir) { return loadSourceFile(source_, dir); }
    // releasesource: frees the source's tables.
    void releaseSource() { releaseSourceTables(source_); }

    // The category text of `words` (classifyDocument over this engine's source and state).
    std::string classify(const std::vector<std::string>& words) {
        return classifyDocument(source_, words, vectorizer_, predictor_);
    }
    // The same for `count` C strings (a null one is the empty word), copied into a word
    // list kept between calls so short words do not allocate per call.
    std::string classify(const char* const* words, int count);

    ClassifierSource& source() { return source_; }
    const ClassifierSource& source() const { return source_; }
    Predictor& predictor() { return predictor_; }

private:
    ClassifierSource source_;
    Predictor predictor_;
    DocumentVectorizer vectorizer_;
    std::vector<std::string> words_;
};

// The handle given to hosts: it only points at the exports' engine.
struct Classifier {
    Engine* engine;
};

}  // namespace doc_classifier
