// File-to-file SVM prediction over LIBSVM. The test file is small (one line per document),
// so it is read whole and parsed in memory; the result text is built in a reused buffer
// and written at once. Only the model is expensive, hence the cache keyed on the file's
// identity and modification time.
#include "doc_classifier/predictor.h"

#include <libsvm/svm.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/lenient_number.h"
#include "doc_classifier/hand_off_file.h"
#include "doc_classifier/linear_model.h"
#include "doc_classifier/messages.h"
#include "doc_classifier/number_format.h"
#include "doc_classifier/report.h"
#include "doc_classifier/svm_model_check.h"

namespace doc_classifier {
namespace {

constexpr int kInitialNodeCapacity = 64;

// LIBSVM's reader over text that passed the model check. The text goes to LIBSVM through
// an in-memory file, so what it reads is exactly what was checked even when the file on
// disk is replaced meanwhile; without one (no memfd or /proc), the file itself is read.
svm_model* loadCheckedModel(const std::string& text, const char* path) {
    const int fd = ::memfd_create("svm-model", MFD_CLOEXEC);
    if (fd < 0) return svm_load_model(path);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) break;
        written += size_t(n);
    }
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    svm_model* model = nullptr;
    if (written == text.size()) {
        struct stat info;
        model = ::stat(procPath, &info) == 0 ? svm_load_model(procPath) : svm_load_model(path);
    }
    ::close(fd);
    return model;
}

// The parsed model of one model file, kept while the file on disk stays the same.
class ModelCache {
public:
    ~ModelCache() { drop(); }

    // The model for `path`: the kept one when the file is unchanged, otherwise freshly
    // checked and loaded. nullptr when the file is missing (problem() empty) or damaged
    // (problem() says why).
    // `known` is the file's stat result when the caller has just taken it.
    svm_model* get(const char* path, const struct stat* known) {
        problem_.clear();
        struct stat info;
        if (known) {
            info = *known;
        } else if (::stat(path, &info) != 0) {
            drop();
            return nullptr;
        }
        if (model_ && path_ == path && sameFile(info)) return model_;
        drop();
        std::string text;
        if (common::Status checked = checkSvmModelFile(path, text); !checked) {
            problem_ = checked.message();
            return nullptr;
        }
        model_ = loadCheckedModel(text, path);
        if (!model_) problem_ = "LIBSVM cannot read it";
        if (model_) {
            path_ = path;
            info_ = info;
            linear_.fold(model_);
        }
        return model_;
    }

    void drop() {
        if (model_) svm_free_and_destroy_model(&model_);
        model_ = nullptr;
        path_.clear();
        linear_.clear();
    }

    const std::string& problem() const { return problem_; }

    // The kept model folded for the linear fast path (empty unless it has a linear kernel).
    LinearModel& linear() { return linear_; }

private:
    bool sameFile(const struct stat& info) const {
        return info.st_dev == info_.st_dev && info.st_ino == info_.st_ino && info.st_size == info_.st_size &&
               info.st_mtim.tv_sec == info_.st_mtim.tv_sec && info.st_mtim.tv_nsec == info_.st_mtim.tv_nsec;
    }

    svm_model* model_ = nullptr;
    std::string path_;
    std::string problem_;
    struct stat info_ {};
    LinearModel linear_;
};

// What a predictor keeps between calls: the flag of the current call, the node buffer
// (its size is the node capacity), the kept model, reused text buffers and the switches.
struct PredictorState {
    int wantProbability = 0;
    std::vector<svm_node> nodes = std::vector<svm_node>(kInitialNodeCapacity);
    std::vector<int> labels;
    std::vector<double> probabilities;
    std::string input;
    std::string output;
    ModelCache cache;
    bool caching = true;
    bool linearFastPath = true;
};

bool isBlankNotNewline(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one "index:value" pair at `pos` (which is at a non-blank character) the way
// "%d:%lf" does. False when the text there is not a pair.
bool readPair(std::string_view text, size_t& pos, svm_node& node) {
    size_t i = pos;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t digitsStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == digitsStart || i >= text.size() || text[i] != ':') return false;
    node.index = common::parseLenientInt(text.substr(pos, i - pos));
    std::string_view rest = text.substr(i + 1);
    const size_t length = common::readLenientDouble(rest, node.value);
    if (length == 0) return false;
    pos = i + 1 + length;
    return true;
}

// Predicts every line of the test text into s.output. False (after the message) when a
// line is malformed; the lines before it stay predicted.
common::Status predictAll(PredictorState& s, const svm_model* model, const char* testFilePath) {
    const int svmType = svm_get_svm_type(model);
    const int classes = svm_get_nr_class(model);
    const bool regression = svmType == EPSILON_SVR || svmType == NU_SVR;
    const bool withProbabilities = s.wantProbability && (svmType == C_SVC || svmType == NU_SVC);
    std::string& out = s.output;
    LinearModel* linear = s.linearFastPath && s.cache.linear().folded() ? &s.cache.linear() : nullptr;
    if (s.wantProbability && !regression) {
        s.labels.resize(size_t(classes));
        s.probabilities.resize(size_t(classes));
        svm_get_labels(model, s.labels.data());
        out += "labels";
        for (int label : s.labels) {
            out += ' ';
            appendInt(out, label);
        }
        out += '\n';
    }

    const std::string_view text = s.input;
    size_t pos = 0;
    auto badLine = [&] {
        const auto line = 1 + std::count(text.begin(), text.begin() + std::ptrdiff_t(pos), '\n');
        return common::Status::failure(common::formatMessage(messages::kBadTestLine, testFilePath, int(line)));
    };
    for (;;) {
        // The target value: blanks and empty lines before it are skipped; the end of the
        // file ends the prediction.
        const size_t targetEnd = pos + common::lenientDoublePrefix(text.substr(pos));
        if (targetEnd == pos) {
            while (pos < text.size() && (isBlankNotNewline(text[pos]) || text[pos] == '\n')) ++pos;
            if (pos >= text.size()) return common::Status();
            return badLine();
        }
        pos = targetEnd;

        size_t count = 0;
        for (;;) {
            if (count >= s.nodes.size() - 1) s.nodes.resize(s.nodes.size() * 2);
            while (pos < text.size() && isBlankNotNewline(text[pos])) ++pos;
            if (pos >= text.size()) break;
            if (text[pos] == '\n') {
                ++pos;
                break;
            }
            if (!readPair(text, pos, s.nodes[count])) return badLine();
            ++count;
        }
        s.nodes[count].index = -1;
        s.nodes[count].value = 0;

        if (withProbabilities) {
            double label;
            if (!linear || !linear->predictProbability(s.nodes.data(), s.probabilities.data(), label))
                label = svm_predict_probability(model, s.nodes.data(), s.probabilities.data());
            appendG(out, label);
            out += ' ';
            for (double p : s.probabilities) {
                appendG(out, p);
                out += ' ';
            }
            out += '\n';
        } else {
            double value;
            if (!linear || !linear->predict(s.nodes.data(), value)) value = svm_predict(model, s.nodes.data());
            appendG(out, value);
            out += '\n';
        }
    }
}

}  // namespace

namespace {

// A model that cannot be used: the load failure's own line always; a model our check
// refused adds what is wrong with it (`problem`) on a line of its own.
common::Status modelFailure(const char* modelPath, const std::string& problem) {
    std::string message = common::formatMessage(messages::kCantOpenModel, modelPath);
    if (!problem.empty()) message += "\n" + common::formatMessage(messages::kDamagedModel, modelPath, problem.c_str());
    return common::Status::failure(message);
}

// Probabilities asked of a model without them are switched off, with the notice.
void checkProbabilities(PredictorState& s, const svm_model* model) {
    if (s.wantProbability && svm_check_probability_model(model) == 0) {
        reportNotice(stderr, messages::kNoProbability);
        s.wantProbability = 0;
    }
}

// The prediction step over its two files: `testFile` is the test file still open from its
// writing (nullptr: open it by its path), `output` the result file, not yet open.
common::Status predictFiles(PredictorState& s, int wantProbability, const char* testFilePath, const char* modelPath,
                            const char* resultFilePath, const HandOffFile* testFile, HandOffFile& output) {
    s.wantProbability = wantProbability;

    // The test file: read back through the descriptor it was written with when there is
    // one that allows it (the same file, without opening it again), else opened by path.
    HandOffInput input;
    const bool kept = testFile && testFile->readBack(s.input);
    if (!kept && !input.open(testFilePath))
        return common::Status::failure(common::formatMessage(messages::kCantOpenInput, testFilePath));
    const struct stat* testInfo = kept ? testFile->info() : input.info();
    if (!output.open(resultFilePath))
        return common::Status::failure(common::formatMessage(messages::kCantOpenOutput, resultFilePath));
    // The model file's state, taken once: for the kept model's check and the test below.
    struct stat modelInfo;
    const bool modelFound = ::stat(modelPath, &modelInfo) == 0;
    // A result file that is also the test file or the model file was emptied by opening
    // it, before either was read; so it still is (only a caller's mistake gives one file
    // two roles). The model file is then looked at again.
    const struct stat* result = output.info();
    const bool shared =
        result && ((testInfo && sameFile(*result, *testInfo)) || (modelFound && sameFile(*result, modelInfo)));
    if (shared) {
        output.replace("");
        if (kept) s.input.clear();  // what a read after the emptying gives
    }
    const svm_model* model = s.cache.get(modelPath, modelFound && !shared ? &modelInfo : nullptr);
    if (!model) {
        output.replace("");  // emptied, as the open emptied it
        return modelFailure(modelPath, s.cache.problem());
    }
    checkProbabilities(s, model);

    s.output.clear();
    common::Status outcome =
        kept || input.readAll(s.input)
            ? common::Status()
            : common::Status::failure(common::formatMessage(messages::kCantOpenInput, testFilePath));
    if (outcome) outcome = predictAll(s, model, testFilePath);
    output.replace(s.output);
    if (!s.caching) s.cache.drop();
    return outcome;
}

}  // namespace

// ---- Predictor --------------------------------------------------------------------------

struct Predictor::State : PredictorState {};

Predictor::Predictor() : state_(new State()) {}
Predictor::~Predictor() = default;

common::Status Predictor::run(int wantProbability, const char* testFilePath, const char* modelPath,
                              const char* resultFilePath) {
    HandOffFile output;
    return predictFiles(*state_, wantProbability, testFilePath, modelPath, resultFilePath, nullptr, output);
}

common::Status Predictor::run(int wantProbability, const char* testFilePath, const char* modelPath,
                              const char* resultFilePath, const HandOffFile& testFile, HandOffFile& resultFile) {
    return predictFiles(*state_, wantProbability, testFilePath, modelPath, resultFilePath, &testFile, resultFile);
}

int Predictor::nodeCapacity() const { return int(state_->nodes.size()); }

void Predictor::setModelCaching(bool enabled) {
    state_->caching = enabled;
    if (!enabled) state_->cache.drop();
}

void Predictor::setLinearFastPath(bool enabled) { state_->linearFastPath = enabled; }

// ---- TextPredictor ----------------------------------------------------------------------

struct TextPredictor::State : PredictorState {};

TextPredictor::TextPredictor() : state_(new State()) {}
TextPredictor::~TextPredictor() = default;

common::Status TextPredictor::predict(int wantProbability, const char* modelPath, std::string_view testText,
                                      const char* testName, std::string& resultText) {
    State& s = *state_;
    s.wantProbability = wantProbability;
    resultText.clear();
    const svm_model* model = s.cache.get(modelPath, nullptr);
    if (!model) return modelFailure(modelPath, s.cache.problem());
    checkProbabilities(s, model);
    s.input.assign(testText);
    s.output.clear();
    const common::Status outcome = predictAll(s, model, testName);
    resultText.swap(s.output);
    return outcome;
}

}  // namespace doc_classifier
