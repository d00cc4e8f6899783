// Writing maximum-entropy model files in the text and binary forms the reader accepts.
// Used by the trainer, the tests and the benchmarks; not part of the tagger library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace maxent {

class MaxentModel;

// A model as a trainer produces it. Predicate p carries a weight for each outcome id in
// outcomeIds[p]; the weights are stored in values in the same order, predicate after
// predicate (the reader numbers them with one running counter), so values.size() equals
// the total number of ids.
struct ModelData {
    std::vector<std::string> predicates;
    std::vector<std::string> outcomes;
    std::vector<std::vector<int32_t>> outcomeIds;
    std::vector<double> values;
};

// Both throw std::runtime_error when the data cannot be written faithfully (duplicate
// names, ids out of range, a value count that does not match, a name the form cannot
// hold) or the file cannot be written. Values are written so they read back bit for bit.
void writeTextModel(const std::string& path, const ModelData& model);
void writeBinaryModel(const std::string& path, const ModelData& model);

// The bytes of the two forms, for callers that keep models in memory.
std::string textModelBytes(const ModelData& model);
std::string binaryModelBytes(const ModelData& model);

// The tables of a loaded model, back in writer form.
ModelData modelData(const MaxentModel& model);

}  // namespace maxent
