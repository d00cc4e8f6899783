// The predictor's test-file parsing: every input is a test file, predicted with the
// fixture's SVM model with and without probabilities. A malformed line is refused with
// the message; nothing may loop or read past the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "doc_classifier/predictor.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string test = fuzz::scratchDir() + "/SVMTestFile.dat";
    static const std::string result = fuzz::scratchDir() + "/resultFile.dat";
    static const std::string model = std::string(CLASSIFIER_FIXTURES) + "/SVMModel";
    static doc_classifier::Predictor predictor;  // keeps the model and node buffer across inputs
    fuzz::writeFile(test, std::string_view(reinterpret_cast<const char*>(data), size));
    for (int probability : {1, 0}) {
        const common::Status predicted = predictor.run(probability, test.c_str(), model.c_str(), result.c_str());
        if (!predicted && predicted.message().empty()) __builtin_trap();  // every failure says why
    }
    if (predictor.nodeCapacity() < 64) __builtin_trap();
    return 0;
}
