// The classification chain. A failed step ends the call with the empty text, so a
// result file left by an earlier document is never read as this document's answer, and
// says why on standard error.
#include "doc_classifier/classifier.h"

#include <cstdio>

#include "doc_classifier/messages.h"
#include "doc_classifier/predictor.h"
#include "doc_classifier/result_reader.h"

namespace doccls {

// Closeness of the runner-up to the top probability above which both are named.
constexpr double kCloseRatio = 0.95;

std::string classifyDocument(const ClassifierSource& source, const std::vector<std::string>& words,
                             DocumentVectorizer& vectorizer) {
    if (!vectorizer.vectorize(source, words)) return messages::kTooShort;
    if (writeTestFile(vectorizer.vector(), source.testFilePath) < 0) {
        // The prediction step would read this file next and fail to open it: its message.
        std::fprintf(stderr, messages::kCantOpenInput, source.testFilePath.c_str());
        return std::string();
    }
    if (runPredictor(1, source.testFilePath.c_str(), source.modelPath.c_str(), source.resultFilePath.c_str()) != 0)
        return std::string();
    ResultReader reader;
    reader.readResultFile(source.resultFilePath, kCloseRatio);
    if (reader.pairs().empty()) return std::string();
    return reader.decideLabel(source.labelTable);
}

std::string classifyDocument(const ClassifierSource& source, const std::vector<std::string>& words) {
    // Calls are serialised (the hand-off files are shared), so one set of buffers serves all.
    static DocumentVectorizer vectorizer;
    return classifyDocument(source, words, vectorizer);
}

}  // namespace doccls
