// One document through the whole chain: term weighting, the test file, the prediction
// step, the result file and the label decision. The exports call this; tests drive it
// directly with a source of their own.
#pragma once
#include <string>
#include <vector>

#include "doc_classifier/classifier_source.h"
#include "doc_classifier/term_weighting.h"

namespace doc_classifier {

// Closeness of the runner-up to the top probability above which both are named.
inline constexpr double kCloseRatio = 0.95;

// The handle given to hosts: it only points at the shared source.
struct Classifier {
    ClassifierSource* source;
};

// The category text for `words`: the too-short message when no word is a known term, one
// label name, two names joined by " or ", or the empty text when the prediction step
// failed, its result held no prediction, or a class number above 36 came up. Uses the
// three hand-off files named in `source`; calls must not overlap.
std::string classifyDocument(const ClassifierSource& source, const std::vector<std::string>& words,
                             DocumentVectorizer& vectorizer);
std::string classifyDocument(const ClassifierSource& source, const std::vector<std::string>& words);

}  // namespace doc_classifier
