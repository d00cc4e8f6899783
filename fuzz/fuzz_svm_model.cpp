// The model file path of the classifier: every input is an SVMModel that the predictor
// checks and, when the check passes, loads with LIBSVM and predicts a few documents with,
// with and without probabilities. A damaged model must be refused with its message; the
// check must never pass a file that LIBSVM then cannot read.
#include <cstdint>
#include <string>
#include <string_view>

#include "doc_classifier/predictor.h"
#include "doc_classifier/svm_model_check.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string model = fuzz::scratchDir() + "/SVMModel";
    static const std::string result = fuzz::scratchDir() + "/resultFile.dat";
    static doc_classifier::Predictor predictor;
    static const std::string test = [] {
        const std::string path = fuzz::scratchDir() + "/SVMTestFile.dat";
        fuzz::writeFile(path, "1 1:0.5 3:0.25 24:1\n2 2:1\n1\n");
        predictor.setModelCaching(false);  // the same path holds a new model every time
        return path;
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::writeFile(model, text);
    const bool passes = doc_classifier::checkSvmModelText(text).ok();
    for (int probability : {1, 0}) {
        const bool predicted = predictor.run(probability, test.c_str(), model.c_str(), result.c_str()).ok();
        if (passes && !predicted) __builtin_trap();  // a checked model loads and predicts
        if (!passes && predicted) __builtin_trap();
    }
    return 0;
}
