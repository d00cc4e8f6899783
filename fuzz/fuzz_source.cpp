// "Source.dat": every input is loaded as the classifier's source file (refused with a
// message when damaged, nothing half-loaded); a loaded source then classifies a document
// made of its own terms through the whole chain with the fixture's SVM model.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "doc_classifier/classifier.h"
#include "doc_classifier/classifier_source.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        const std::string scratch = fuzz::scratchDir() + "/";
        std::filesystem::copy_file(std::string(CLASSIFIER_FIXTURES) + "/SVMModel", scratch + "SVMModel");
        return scratch;
    }();
    fuzz::writeFile(dir + "Source.dat", std::string_view(reinterpret_cast<const char*>(data), size));
    doc_classifier::ClassifierSource source;
    if (!doc_classifier::loadSourceFile(source, dir)) {
        if (!source.vocabulary.empty() || !source.labelTable.empty() || !source.modelPath.empty()) __builtin_trap();
        return 0;
    }
    std::vector<std::string> words;
    for (const auto& entry : source.vocabulary) {
        if (words.size() >= 40) break;
        words.push_back(entry.first);
        words.push_back(entry.first);
    }
    for (const auto& entry : source.mergeTable) {
        if (words.size() >= 80) break;
        words.push_back(entry.first);
    }
    // One vectorizer and predictor across inputs, as the library's engine keeps them.
    static doc_classifier::DocumentVectorizer vectorizer;
    static doc_classifier::Predictor predictor;
    const std::string label = doc_classifier::classifyDocument(source, words, vectorizer, predictor);
    if (label.size() > 32) __builtin_trap();  // the exports promise that 33 bytes suffice
    return 0;
}
