// The result-file reader: every input is a result file, read with the classifier's
// closeness ratio and decided against a small label table.
#include <cstdint>
#include <string>
#include <string_view>

#include "doc_classifier/result_reader.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::scratchDir() + "/resultFile.dat";
    static const doc_classifier::LabelTable labels = {{0, "NULL"}, {1, "x A"}, {2, "B"}, {3, "C c"}, {36, "L"}};
    fuzz::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    doc_classifier::ResultReader reader;
    if (!reader.readResultFile(path, 0.95)) __builtin_trap();  // the file is there
    for (const doc_classifier::ClassPair& pair : reader.pairs())
        if (pair.class1 < 1 || pair.class2 < 0 || pair.class1 == pair.class2) __builtin_trap();
    std::string text;
    if (common::Status decided = reader.decideLabel(labels, text); !decided && !text.empty()) __builtin_trap();
    return 0;
}
