// One document through the whole chain: term weighting, the test file, the prediction
// step, the result file and the label decision. The engine (engine.h) calls this for the
// exports; tests drive it directly with a source of their own.
#pragma once
#include <string>
#include <vector>

#include "doc_classifier/classifier_source.h"
#include "doc_classifier/predictor.h"
#include "doc_classifier/term_weighting.h"

namespace doc_classifier {

// Closeness of the runner-up to the top probability above which both are named.
inline constexpr double kCloseRatio = 0.95;

// The category text for `words`: the too-short message when no word is a known term, one
// label name, two names joined by " or ", or the empty text when the prediction step
// failed, its result held no prediction, or a class number above 36 came up. Uses the
// three hand-off files named in `source`, `vectorizer`'s buffers and `predictor` (its
// kept model and node buffer); calls sharing any of them must not overlap.
std::string classifyDocument(const ClassifierSource& source, const std::vector<std::string>& words,
                             DocumentVectorizer& vectorizer, Predictor& predictor);

}  // namespace doc_classifier
