// The classification chain. A failed step ends the call with the empty text, so a
// result file left by an earlier document is never read as this document's answer; the
// chain says why on standard error, once, through the reporter.
#include "doc_classifier/classifier.h"

#include "doc_classifier/hand_off_file.h"
#include "doc_classifier/messages.h"
#include "doc_classifier/predictor.h"
#include "doc_classifier/report.h"
#include "doc_classifier/result_reader.h"

namespace doccls {

std::string classifyDocument(const ClassifierSource& source, const std::vector<std::string>& words,
                             DocumentVectorizer& vectorizer) {
    if (!vectorizer.vectorize(source, words)) return messages::kTooShort;
    // Both hand-off files stay open from their writing to their reading in the next step,
    // which reads them back through the same descriptors instead of opening them again.
    HandOffFile testFile, resultFile;
    if (writeTestFile(vectorizer.vector(), source.testFilePath, testFile) < 0) {
        // The prediction step would read this file next and fail to open it: its message.
        report(nlp::Status::failure(nlp::formatMessage(messages::kCantOpenInput, source.testFilePath.c_str())));
        return std::string();
    }
    if (nlp::Status predicted =
            runPredictor(1, source.testFilePath.c_str(), source.modelPath.c_str(), source.resultFilePath.c_str(),
                         testFile, resultFile);
        !predicted) {
        report(predicted);
        return std::string();
    }
    ResultReader reader;
    if (nlp::Status read = reader.readResultFile(source.resultFilePath, kCloseRatio, resultFile); !read)
        report(read);
    if (reader.pairs().empty()) return std::string();
    std::string text;
    if (nlp::Status decided = reader.decideLabel(source.labelTable, text); !decided) report(decided);
    return text;
}

std::string classifyDocument(const ClassifierSource& source, const std::vector<std::string>& words) {
    // Calls are serialised (the hand-off files are shared), so one set of buffers serves all.
    static DocumentVectorizer vectorizer;
    return classifyDocument(source, words, vectorizer);
}

}  // namespace doccls
