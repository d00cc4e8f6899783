// ClassifierEngine: one set of classifier resources loaded for a host, and the category of
// a document computed in memory: the terms of the resources' term scheme, the weighted
// vector, the prediction (the linear fold or LIBSVM) and the label decision, with no
// hand-off files. Its answers are those of the library's Classification, whose files it
// skips; nothing is printed and no descriptor is redirected.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/tagger_engine.h"
#include "common/status.h"
#include "doc_classifier/classifier_source.h"
#include "doc_classifier/predictor.h"
#include "client/term_scheme.h"
#include "doc_classifier/term_weighting.h"

namespace client {

// One class of a document's ranking: its name (GBK) and the model's probability.
struct RankedClass {
    std::string name;
    double probability;
};

class ClassifierEngine {
public:
    // Loads Source.dat, SVMModel (checked before LIBSVM reads it) and TermScheme.txt of
    // `dir`. Missing: `dir` is no directory or lacks Source.dat or SVMModel; Broken: a file
    // is damaged. `message` says which and why, naming `dir`.
    static std::unique_ptr<ClassifierEngine> open(std::string dir, LoadOutcome& outcome, std::string& message);

    // The category text (GBK) of the document given as its GBK words: one name, "A or B",
    // or the too-short message when no term is known. A failure of the prediction (a model
    // file changed into a damaged one meanwhile) says why. Safe from many threads; the
    // calls of one engine take turns.
    common::Status classify(const std::vector<std::string>& words, std::string& label) const;
    // The same, and every class of the model with its probability, most probable first
    // (`ranked` stays empty when there is no prediction: no known term).
    common::Status classify(const std::vector<std::string>& words, std::string& label,
                            std::vector<RankedClass>& ranked) const;

    const client::TermScheme& scheme() const { return scheme_; }

    ClassifierEngine(const ClassifierEngine&) = delete;
    ClassifierEngine& operator=(const ClassifierEngine&) = delete;

private:
    ClassifierEngine() = default;

    std::string dir_;
    doc_classifier::ClassifierSource source_;
    client::TermScheme scheme_;
    mutable std::mutex mutex_;
    mutable doc_classifier::DocumentVectorizer vectorizer_;
    mutable doc_classifier::TextPredictor predictor_;
    mutable std::vector<std::string> terms_;
    mutable std::string testText_, resultText_;
};

}  // namespace client
