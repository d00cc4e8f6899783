// The SVM prediction step: reads a LIBSVM test file, predicts every line with the model
// file and writes the result file (labels header and class probabilities) that the label
// decision reads back. The parsed model is kept between calls and reloaded only when the
// model file changes (path, size, modification time or file identity); a linear model is
// also kept folded (linear_model.h) and predicted from the fold.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "common/status.h"

namespace doc_classifier {

class HandOffFile;

// The prediction step over the hand-off files, with what it keeps between calls: the
// parsed model (and its fold), the node buffer and the two switches below. The library's
// engine (engine.h) holds the one the exports use; tests and benchmarks make their own,
// so each starts as at library load. One call at a time per object.
class Predictor {
public:
    Predictor();
    ~Predictor();
    Predictor(const Predictor&) = delete;
    Predictor& operator=(const Predictor&) = delete;

    // Predicts every line of testFilePath with the model in modelPath into resultFilePath.
    // wantProbability asks for class probabilities (cleared, with a message, when the model
    // has none; that notice goes to standard error at once). Fails, with its message, when
    // a file cannot be opened, the model cannot be read or a test line is malformed.
    common::Status run(int wantProbability, const char* testFilePath, const char* modelPath,
                       const char* resultFilePath);

    // The same for a classification that keeps its hand-off files open between the steps:
    // the test file is read back through `testFile` (the descriptor it was just written
    // with) where that works, else opened by its path as above; the result file is written
    // through `resultFile`, which stays open for the label decision to read it back.
    common::Status run(int wantProbability, const char* testFilePath, const char* modelPath, const char* resultFilePath,
                       const HandOffFile& testFile, HandOffFile& resultFile);

    // Current size of the node buffer in nodes: 64 at first, doubled whenever a test line
    // needs more, never shrunk.
    int nodeCapacity() const;

    // Whether the parsed model is kept between calls (the default). When off, every call
    // loads the model file and frees it again; used to measure what keeping it saves.
    void setModelCaching(bool enabled);

    // Whether a model with a linear kernel is predicted through its fold (LinearModel, the
    // default) rather than through LIBSVM. Both give the same labels; used by the agreement
    // tests and the benchmarks.
    void setLinearFastPath(bool enabled);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The prediction step of one caller of its own, on text in memory instead of the hand-off
// files: the same model check, the same LIBSVM calls or linear fold and the same result
// text, with a kept model, node buffer and flag that belong to this object alone. One
// call at a time per object.
class TextPredictor {
public:
    TextPredictor();
    ~TextPredictor();
    TextPredictor(const TextPredictor&) = delete;
    TextPredictor& operator=(const TextPredictor&) = delete;

    // Predicts every line of `testText` (the test file's format) with the model of
    // `modelPath` into `resultText`, exactly as Predictor::run writes the result file.
    // `testName` names the text in the message of a malformed line.
    common::Status predict(int wantProbability, const char* modelPath, std::string_view testText, const char* testName,
                           std::string& resultText);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace doc_classifier
