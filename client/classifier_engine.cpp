// Loading a ClassifierEngine and the in-memory classification chain.
#include "client/classifier_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "client/library_messages.h"
#include "common/gbk.h"
#include "common/file_io.h"
#include "common/line_report.h"
#include "doc_classifier/classifier.h"
#include "doc_classifier/messages.h"
#include "doc_classifier/result_reader.h"
#include "doc_classifier/svm_model_check.h"

namespace client {

namespace {

// The number of classes the checked model text declares ("nr_class N"), 0 when it says none.
int modelClasses(const std::string& model) {
    const size_t at = model.find("nr_class ");
    return at == std::string::npos ? 0 : std::atoi(model.c_str() + at + 9);
}

// What in a loaded Source.dat would make every answer wrong, or empty: the label decision
// names class k of the model by label record k (record 0 stands for "no second class"), so
// records 0 to `classes` must be there and be GBK text; the weighting divides by the
// average length and multiplies by the weights, so these must be finite numbers.
std::string sourceProblem(const doc_classifier::ClassifierSource& source, int classes) {
    std::string utf8;
    for (int k = 0; k <= classes; ++k) {
        auto found = source.labelTable.find(k);
        if (found == source.labelTable.end())
            return "no label record " + std::to_string(k) + " for the model's " + std::to_string(classes) +
                   " classes (" + std::to_string(source.labelTable.size()) + " records)";
        if (found->second.empty() || !common::gbkToUtf8(found->second, utf8))
            return "label record " + std::to_string(k) + " is not GBK text";
    }
    if (!std::isfinite(source.averageLength) || source.averageLength <= 0)
        return "the average document length is " + std::to_string(source.averageLength);
    for (const auto& [term, weight] : source.weightTable)
        if (!std::isfinite(weight)) return "a term weight is " + std::to_string(weight);
    return std::string();
}

}  // namespace

std::unique_ptr<ClassifierEngine> ClassifierEngine::open(std::string dir, LoadOutcome& outcome, std::string& message) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    message.clear();
    outcome = LoadOutcome::Missing;
    if (dir.empty() || !common::isDirectory(dir)) {
        message = "no classifier resources: " + (dir.empty() ? std::string("''") : dir) + " is not a directory";
        return nullptr;
    }
    std::string missing;
    for (const char* file : {"Source.dat", "SVMModel"})
        if (!common::isFile(dir + "/" + file)) missing += std::string(missing.empty() ? "" : ", ") + file;
    if (!missing.empty()) {
        message = "no classifier resources in " + dir + ": missing " + missing;
        return nullptr;
    }
    outcome = LoadOutcome::Broken;
    // LIBSVM's reader trusts the model file, so the model is checked before it is used.
    const std::string modelPath = dir + "/SVMModel";
    std::string model;
    if (common::Status checked = doc_classifier::checkSvmModelFile(modelPath.c_str(), model); !checked) {
        message =
            "broken classifier resources in " + dir + ": damaged model file " + modelPath + ": " + checked.message();
        return nullptr;
    }
    std::unique_ptr<ClassifierEngine> engine(new ClassifierEngine());
    engine->dir_ = dir;
    if (common::Status loaded = client::loadTermScheme(dir, engine->scheme_); !loaded) {
        message = "broken classifier resources: " + loaded.message();
        return nullptr;
    }
    common::MessageCollector collected;
    if (!doc_classifier::loadSourceFile(engine->source_, dir + "/")) {
        const std::string why = libraryMessagesAsText(collected.lines());
        message = "broken classifier resources in " + dir + (why.empty() ? "" : ": " + why);
        return nullptr;
    }
    if (const std::string problem = sourceProblem(engine->source_, modelClasses(model)); !problem.empty()) {
        message = "broken classifier resources in " + dir + ": " + dir + "/Source.dat: " + problem;
        return nullptr;
    }
    outcome = LoadOutcome::Loaded;
    return engine;
}

common::Status ClassifierEngine::classify(const std::vector<std::string>& words, std::string& label) const {
    std::vector<RankedClass> ranked;
    return classify(words, label, ranked);
}

namespace {

// The classes of the result text's prediction line ("label p1 p2 ... "), field k (from 1)
// being class k of the label table, most probable first (equals in class order).
void rankClasses(std::string_view result, const doc_classifier::LabelTable& labels, std::vector<RankedClass>& ranked) {
    ranked.clear();
    const size_t header = result.find('\n');
    if (header == std::string_view::npos) return;
    std::string line(result.substr(header + 1));
    const size_t end = line.find('\n');
    if (end != std::string::npos) line.resize(end);
    const char* p = line.c_str();
    char* next = nullptr;
    std::strtod(p, &next);  // the predicted label
    if (next == p) return;
    p = next;
    for (int k = 1;; ++k) {
        const double probability = std::strtod(p, &next);
        if (next == p) break;
        p = next;
        auto found = labels.find(k);
        std::string name = found == labels.end() ? std::string() : found->second;
        const size_t space = name.find(' ');
        if (space != std::string::npos) name.erase(0, space + 1);  // as the label decision shows it
        ranked.push_back(RankedClass{name, probability});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const RankedClass& a, const RankedClass& b) { return a.probability > b.probability; });
}

}  // namespace

common::Status ClassifierEngine::classify(const std::vector<std::string>& words, std::string& label,
                                          std::vector<RankedClass>& ranked) const {
    std::lock_guard<std::mutex> lock(mutex_);
    label.clear();
    ranked.clear();
    client::buildTerms(scheme_, words, terms_);
    if (!vectorizer_.vectorize(source_, terms_)) {
        label = doc_classifier::messages::kTooShort;
        return {};
    }
    // The test file's one line and the result file's text, as the library's chain writes
    // and reads them, so the answers agree with Classification to the last digit.
    testText_.clear();
    if (!vectorizer_.vector().entries.empty()) doc_classifier::appendLibsvmLine(0, vectorizer_.vector(), testText_);
    common::MessageCollector collected;
    if (common::Status predicted =
            predictor_.predict(1, source_.modelPath.c_str(), testText_, "the document", resultText_);
        !predicted) {
        return common::Status::failure("the model in " + dir_ +
                                       " cannot be used: " + libraryMessagesAsText({predicted.message()}));
    }
    doc_classifier::ResultReader reader;
    reader.readResultText(resultText_, doc_classifier::kCloseRatio);
    if (reader.pairs().empty()) return {};  // no term left after the merge table: no category, as the library
    if (common::Status decided = reader.decideLabel(source_.labelTable, label); !decided)
        return common::Status::failure("the model in " + dir_ + ": " + libraryMessagesAsText({decided.message()}));
    rankClasses(resultText_, source_.labelTable, ranked);
    return {};
}

}  // namespace client
