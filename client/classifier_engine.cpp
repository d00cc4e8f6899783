// Loading a ClassifierEngine and the in-memory classification chain.
#include "client/classifier_engine.h"

#include <sys/stat.h>

#include "client/library_messages.h"
#include "common/line_report.h"
#include "doc_classifier/classifier.h"
#include "doc_classifier/messages.h"
#include "doc_classifier/result_reader.h"
#include "doc_classifier/svm_model_check.h"

namespace client {

namespace {

bool isDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::unique_ptr<ClassifierEngine> ClassifierEngine::open(std::string dir, LoadOutcome& outcome, std::string& message) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    message.clear();
    outcome = LoadOutcome::Missing;
    if (dir.empty() || !isDirectory(dir)) {
        message = "no classifier resources: " + (dir.empty() ? std::string("''") : dir) + " is not a directory";
        return nullptr;
    }
    std::string missing;
    for (const char* file : {"Source.dat", "SVMModel"})
        if (!isFile(dir + "/" + file)) missing += std::string(missing.empty() ? "" : ", ") + file;
    if (!missing.empty()) {
        message = "no classifier resources in " + dir + ": missing " + missing;
        return nullptr;
    }
    outcome = LoadOutcome::Broken;
    // LIBSVM's reader trusts the model file, so the model is checked before it is used.
    const std::string modelPath = dir + "/SVMModel";
    std::string model;
    if (nlp::Status checked = doccls::checkSvmModelFile(modelPath.c_str(), model); !checked) {
        message = "broken classifier resources in " + dir + ": damaged model file " + modelPath + ": " +
                  checked.message();
        return nullptr;
    }
    std::unique_ptr<ClassifierEngine> engine(new ClassifierEngine());
    engine->dir_ = dir;
    if (nlp::Status loaded = doccls::loadTermScheme(dir, engine->scheme_); !loaded) {
        message = "broken classifier resources: " + loaded.message();
        return nullptr;
    }
    nlp::MessageCollector collected;
    if (!doccls::loadSourceFile(engine->source_, dir + "/")) {
        const std::string why = libraryMessagesAsText(collected.lines());
        message = "broken classifier resources in " + dir + (why.empty() ? "" : ": " + why);
        return nullptr;
    }
    outcome = LoadOutcome::Loaded;
    return engine;
}

nlp::Status ClassifierEngine::classify(const std::vector<std::string>& words, std::string& label) const {
    std::lock_guard<std::mutex> lock(mutex_);
    label.clear();
    doccls::buildTerms(scheme_, words, terms_);
    if (!vectorizer_.vectorize(source_, terms_)) {
        label = doccls::messages::kTooShort;
        return {};
    }
    // The test file's one line and the result file's text, as the library's chain writes
    // and reads them, so the answers agree with Classification to the last digit.
    testText_.clear();
    if (!vectorizer_.vector().entries.empty()) doccls::appendLibsvmLine(0, vectorizer_.vector(), testText_);
    nlp::MessageCollector collected;
    if (nlp::Status predicted =
            predictor_.predict(1, source_.modelPath.c_str(), testText_, "the document", resultText_);
        !predicted) {
        return nlp::Status::failure("the model in " + dir_ + " cannot be used: " +
                                    libraryMessagesAsText({predicted.message()}));
    }
    doccls::ResultReader reader;
    reader.readResultText(resultText_, doccls::kCloseRatio);
    if (reader.pairs().empty()) return {};  // no term left after the merge table: no category, as the library
    if (nlp::Status decided = reader.decideLabel(source_.labelTable, label); !decided)
        return nlp::Status::failure("the model in " + dir_ + ": " + libraryMessagesAsText({decided.message()}));
    return {};
}

}  // namespace client
