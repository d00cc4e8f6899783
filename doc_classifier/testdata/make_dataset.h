// Generated classifier resource directories for the tests, the committed fixture and the
// benchmark: a Source.dat, documents drawn from per-class word lists, and an SVMModel
// trained with probability information on the vectors this library computes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace doc_classifier::testdata {

struct DatasetRecipe {
    std::vector<std::string> labels;                          // Source.dat label records; [0] is normally "NULL"
    std::vector<std::vector<std::string>> classWords;         // words typical of class k + 1
    std::vector<std::string> commonWords;                     // words any class uses
    std::vector<std::pair<std::string, std::string>> merges;  // extra term -> counting key records
    int docsPerClass = 20;
    int wordsPerDoc = 12;
    double classShare = 0.6;  // chance that a word comes from the document's class list
    uint32_t seed = 1;
    double gamma = 0;  // RBF kernel width; 0 means 1 / vocabulary size
};

struct Document {
    int label = 0;  // class number (1-based model label)
    std::vector<std::string> words;
};

// The tiny three-class GBK fixture (体育, 经济, 科技).
DatasetRecipe fixtureRecipe();
// A larger synthetic set: `classes` classes over `vocabulary` ASCII terms, noisy enough
// that most training documents end up as support vectors.
DatasetRecipe syntheticRecipe(int classes, int docsPerClass, int vocabulary);

// Deterministic documents of the recipe, classes taking turns (so the model's label order
// is 1, 2, ..., n).
std::vector<Document> makeDocuments(const DatasetRecipe& recipe, uint32_t seed);

// Writes dir + "Source.dat" and dir + "SVMModel" (dir ends with its separator). False
// with `error` set when something cannot be written.
bool makeResourceDir(const DatasetRecipe& recipe, const std::string& dir, std::string& error);

}  // namespace doc_classifier::testdata
