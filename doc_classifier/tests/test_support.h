// Helpers shared by the classifier tests: a scratch directory per test, whole-file
// reading and writing, and a Source.dat built from a few lines of table data.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <libsvm/svm.h>

#include <vector>

#include "common/tests/scratch_resources.h"
#include "doc_classifier/classifier_source.h"

namespace doc_classifier::testing {

// A fresh directory, removed with its contents at the end of the test. `path()` ends
// with '/' because the classifier appends its file names to the directory text.
class TempDir {
public:
    std::string path() const { return dir_.slashed(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    common_test::ScratchResources dir_;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string encode(const SourceFileData& data) {
    std::string bytes;
    const common::Status encoded = encodeSourceFile(data, bytes);
    EXPECT_TRUE(encoded.ok()) << encoded.message();
    return bytes;
}

// A tiny 2-feature training set: three well separated groups whose labels first appear
// in the order 3, 1, 2 (LIBSVM keeps labels in order of first appearance).
struct TrainingRow {
    double label;
    double x1, x2;
};
inline std::vector<TrainingRow> tinyRows() {
    std::vector<TrainingRow> rows;
    for (int i = 0; i < 8; ++i) {
        const double d = 0.02 * i;
        rows.push_back({3, 1.0 - d, 0.0 + d});
        rows.push_back({1, 0.0 + d, 1.0 - d});
        rows.push_back({2, 1.0 - d, 1.0 - d});
    }
    return rows;
}

inline void silence(const char*) {}

// Trains a model of the given LIBSVM kind on `rows` and saves it to `path`.
inline void trainModel(const std::string& path, int svmType, bool probability,
                       const std::vector<TrainingRow>& rows = tinyRows(), int kernel = RBF) {
    std::vector<std::vector<svm_node>> nodes;
    std::vector<svm_node*> x;
    std::vector<double> y;
    for (const auto& row : rows) {
        nodes.push_back({{1, row.x1}, {2, row.x2}, {-1, 0}});
        y.push_back(svmType == ONE_CLASS ? 1 : row.label);
    }
    for (auto& n : nodes) x.push_back(n.data());
    svm_problem problem{int(rows.size()), y.data(), x.data()};
    svm_parameter param{};
    param.svm_type = svmType;
    param.kernel_type = kernel;
    param.gamma = 1;
    param.cache_size = 10;
    param.eps = 1e-3;
    param.C = 10;
    param.nu = 0.5;
    param.p = 0.1;
    param.shrinking = 1;
    param.probability = probability ? 1 : 0;
    ASSERT_EQ(svm_check_parameter(&problem, &param), nullptr);
    svm_set_print_string_function(&silence);
    std::srand(1);
    svm_model* model = svm_train(&problem, &param);
    ASSERT_EQ(svm_save_model(path.c_str(), model), 0);
    svm_free_and_destroy_model(&model);
}

// Directory of the committed fixtures (set by CMake).
inline std::string fixtureDir() { return std::string(DOC_CLASSIFIER_FIXTURES) + "/"; }

}  // namespace doc_classifier::testing
