// The linear fast path against LIBSVM: on generated linear models of every shape (two
// classes, many classes, a class with a single support vector, labels in unusual order, no
// probability information), on a model LIBSVM trains, and on the bundled model, every test
// vector must get LIBSVM's label, and decision values and probabilities must agree to
// rounding. Also: what the fold refuses, and the predictor's result file either way.
//
// Tolerance: the fold only changes the order of the additions in each decision value
// (sum_t x_t * sum_s coef_s * s_t instead of sum_s coef_s * sum_t x_t * s_t), so decision
// values differ by a few units in the last place of the sum of the magnitudes of their
// terms. The sigmoid's slope is at most |A|/4, and the pairwise coupling is a smooth map of
// the pairwise probabilities for a fixed number of iterations; rounding differences of
// 1e-15 therefore stay far below 1e-9 unless the coupling's stopping test sits within that
// distance of its threshold, which no vector here does. 1e-9 is far above what the
// reordering can cause and far below the 1e-6 the result file prints. A model with fewer
// support vectors than class pairs is folded per support vector and sums in LIBSVM's order,
// so there the values are equal (tested on their own below).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "doc_classifier/linear_model.h"
#include "doc_classifier/predictor.h"
#include "test_support.h"

namespace doc_classifier {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

constexpr double kProbabilityTolerance = 1e-9;

struct ModelShape {
    const char* name;
    std::vector<int> labels;          // in model order
    std::vector<int> supportVectors;  // per class
    int terms;                        // indices 1..terms
    bool probability;
};

// A linear C-SVC model file with random support vectors, coefficients, rho and sigmoid
// parameters: LIBSVM reads it like any saved model.
std::string randomModelText(const ModelShape& shape, std::mt19937& random) {
    const int k = int(shape.labels.size());
    const int pairs = k * (k - 1) / 2;
    std::uniform_real_distribution<double> unit(0, 1), coefficient(-2, 2);
    std::ostringstream text;
    text.precision(17);
    int total = 0;
    for (int n : shape.supportVectors) total += n;
    text << "svm_type c_svc\nkernel_type linear\nnr_class " << k << "\ntotal_sv " << total << "\nrho";
    for (int p = 0; p < pairs; ++p) text << ' ' << coefficient(random) * 0.5;
    text << "\nlabel";
    for (int label : shape.labels) text << ' ' << label;
    if (shape.probability) {
        text << "\nprobA";
        for (int p = 0; p < pairs; ++p) text << ' ' << -(0.5 + 4 * unit(random));
        text << "\nprobB";
        for (int p = 0; p < pairs; ++p) text << ' ' << coefficient(random) * 0.2;
    }
    text << "\nnr_sv";
    for (int n : shape.supportVectors) text << ' ' << n;
    text << "\nSV\n";
    for (int c = 0; c < k; ++c)
        for (int s = 0; s < shape.supportVectors[size_t(c)]; ++s) {
            for (int j = 0; j < k - 1; ++j) text << coefficient(random) << ' ';
            for (int t = 1; t <= shape.terms; ++t)
                if (unit(random) < 0.3) text << t << ':' << unit(random) << ' ';
            text << '\n';
        }
    return text.str();
}

// A random sparse vector with ascending indices, some beyond the model's terms (and some
// empty vectors), values like normalised term weights.
std::vector<svm_node> randomVector(int terms, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<svm_node> x;
    const double density = unit(random) < 0.05 ? 0 : 0.05 + 0.4 * unit(random);
    double norm = 0;
    for (int t = 1; t <= terms + 5; ++t)
        if (unit(random) < density) {
            x.push_back({t, unit(random)});
            norm += x.back().value * x.back().value;
        }
    for (auto& node : x) node.value /= std::sqrt(norm);
    x.push_back({-1, 0});
    return x;
}

// Compares the fold with LIBSVM on `vectors`: labels equal, decision values and
// probabilities within the tolerance.
void expectAgreement(const svm_model* model, const std::vector<std::vector<svm_node>>& vectors,
                     const std::string& what) {
    LinearModel linear;
    ASSERT_TRUE(linear.fold(model)) << what;
    const int k = svm_get_nr_class(model);
    std::vector<double> expected(static_cast<size_t>(k)), got(static_cast<size_t>(k)),
        decision(static_cast<size_t>(k * (k - 1) / 2));
    double largestDecision = 0, largestProbability = 0;
    for (size_t v = 0; v < vectors.size(); ++v) {
        const svm_node* x = vectors[v].data();
        SCOPED_TRACE(what + ", vector " + std::to_string(v));
        double label = 0;
        ASSERT_TRUE(linear.predict(x, label));
        EXPECT_EQ(label, svm_predict(model, x));
        svm_predict_values(model, x, decision.data());
        for (size_t p = 0; p < decision.size(); ++p) {
            const double difference = std::fabs(linear.decisionValues()[p] - decision[p]);
            largestDecision = std::max(largestDecision, difference);
            EXPECT_LE(difference, 1e-12 * std::max(1.0, std::fabs(decision[p])));
        }
        if (svm_check_probability_model(model)) {
            ASSERT_TRUE(linear.predictProbability(x, got.data(), label));
            EXPECT_EQ(label, svm_predict_probability(model, x, expected.data()));
            for (int c = 0; c < k; ++c) {
                const double difference = std::fabs(got[size_t(c)] - expected[size_t(c)]);
                largestProbability = std::max(largestProbability, difference);
                EXPECT_LE(difference, kProbabilityTolerance) << "class " << c;
            }
        } else {
            EXPECT_FALSE(linear.predictProbability(x, got.data(), label)) << "no probability information";
        }
    }
    std::printf("[ agreement ] %s: %zu vectors, largest difference: decision value %.3g, probability %.3g\n",
                what.c_str(), vectors.size(), largestDecision, largestProbability);
}

struct ModelDeleter {
    void operator()(svm_model* model) const { svm_free_and_destroy_model(&model); }
};
using ModelPtr = std::unique_ptr<svm_model, ModelDeleter>;

// A random model of the shape, written to a file and read back by LIBSVM.
ModelPtr loadRandomModel(const TempDir& dir, const ModelShape& shape, std::mt19937& random) {
    writeFile(dir.file("model"), randomModelText(shape, random));
    return ModelPtr(svm_load_model(dir.file("model").c_str()));
}

TEST(LinearModelAgreement, GeneratedModelsOfEveryShape) {
    const ModelShape shapes[] = {
        {"two classes", {1, -1}, {12, 9}, 30, true},
        {"two classes, labels 0 and 5 in reverse", {5, 0}, {7, 15}, 25, true},
        {"three classes, labels 3 1 2", {3, 1, 2}, {10, 8, 12}, 40, true},
        {"a class with one support vector", {2, 4, 1, 3}, {11, 1, 9, 6}, 35, true},
        {"every class with one support vector", {10, 20, 30}, {1, 1, 1}, 20, true},
        {"many classes, negative and scattered labels",
         {9, -3, 27, 0, 14, 5, -8, 33, 2, 11, 7, 21},
         {6, 3, 9, 1, 4, 8, 5, 2, 7, 3, 6, 4},
         60,
         true},
        {"no probability information", {2, 1, 3}, {5, 6, 7}, 30, false},
        // Fewer support vectors than class pairs: folded per support vector (kernel form).
        {"one support vector per class, ten classes",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         50,
         true},
        {"fewer support vectors than pairs, uneven classes", {4, 8, 15, 16, 23, 42}, {2, 1, 3, 1, 2, 1}, 40, true},
    };
    std::mt19937 random(17);
    TempDir dir;
    for (const ModelShape& shape : shapes) {
        ModelPtr model = loadRandomModel(dir, shape, random);
        ASSERT_TRUE(model) << shape.name;
        std::vector<std::vector<svm_node>> vectors;
        for (int v = 0; v < 400; ++v) vectors.push_back(randomVector(shape.terms, random));
        expectAgreement(model.get(), vectors, shape.name);
    }
}

// With fewer support vectors than class pairs the fold keeps each vector's values and sums
// the kernel values and then the decision values in LIBSVM's own order: the results are
// LIBSVM's bit for bit, not merely within rounding.
TEST(LinearModelAgreement, FewSupportVectorsGiveLibsvmsExactValues) {
    const ModelShape shapes[] = {
        {"ten classes, one vector each", {3, 1, 2, 10, 9, 8, 7, 4, 5, 6}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 80, true},
        {"five classes, seven vectors", {1, 2, 3, 4, 5}, {2, 1, 2, 1, 1}, 30, true},
    };
    std::mt19937 random(23);
    TempDir dir;
    for (const ModelShape& shape : shapes) {
        ModelPtr model = loadRandomModel(dir, shape, random);
        ASSERT_TRUE(model) << shape.name;
        LinearModel linear;
        ASSERT_TRUE(linear.fold(model.get())) << shape.name;
        const int k = svm_get_nr_class(model.get());
        std::vector<double> decision(static_cast<size_t>(k * (k - 1) / 2)), expected(static_cast<size_t>(k)),
            got(static_cast<size_t>(k));
        for (int v = 0; v < 300; ++v) {
            const std::vector<svm_node> x = randomVector(shape.terms, random);
            SCOPED_TRACE(std::string(shape.name) + ", vector " + std::to_string(v));
            double label = 0;
            ASSERT_TRUE(linear.predictProbability(x.data(), got.data(), label));
            EXPECT_EQ(label, svm_predict_probability(model.get(), x.data(), expected.data()));
            EXPECT_EQ(got, expected);
            svm_predict_values(model.get(), x.data(), decision.data());
            EXPECT_EQ(linear.decisionValues(), decision);
        }
    }
}

TEST(LinearModelAgreement, ModelsTrainedByLibsvm) {
    TempDir dir;
    std::mt19937 random(5);
    for (const bool probability : {true, false}) {
        testing::trainModel(dir.file("model"), C_SVC, probability, testing::tinyRows(), LINEAR);
        ModelPtr model(svm_load_model(dir.file("model").c_str()));
        ASSERT_TRUE(model);
        std::vector<std::vector<svm_node>> vectors;
        for (int v = 0; v < 200; ++v) vectors.push_back(randomVector(2, random));
        expectAgreement(model.get(), vectors, probability ? "trained, labels 3 1 2" : "trained, no probabilities");
    }
}

// The bundled classifier: vectors made of the terms of its own support vectors (so the
// folded rows are used), mixed with random terms.
TEST(LinearModelAgreement, BundledModel) {
    const std::string path = std::string(DOC_CLASSIFIER_BUNDLED) + "/SVMModel";
    if (std::FILE* file = std::fopen(path.c_str(), "r")) {
        std::fclose(file);
    } else {
        GTEST_SKIP() << "no bundled model at " << path;
    }
    ModelPtr model(svm_load_model(path.c_str()));
    ASSERT_TRUE(model);
    int maxIndex = 1;
    for (int s = 0; s < model->l; ++s)
        for (const svm_node* node = model->SV[s]; node->index != -1; ++node) maxIndex = std::max(maxIndex, node->index);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> pickVector(0, model->l - 1), pickTerm(1, maxIndex + 10);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<std::vector<svm_node>> vectors;
    for (int v = 0; v < 300; ++v) {
        std::vector<int> terms;
        for (const svm_node* node = model->SV[pickVector(random)]; node->index != -1; ++node)
            if (unit(random) < 0.6) terms.push_back(node->index);
        for (int extra = int(unit(random) * 4); extra > 0; --extra) terms.push_back(pickTerm(random));
        std::sort(terms.begin(), terms.end());
        terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
        std::vector<svm_node> x;
        double norm = 0;
        for (int t : terms) {
            x.push_back({t, 0.1 + unit(random)});
            norm += x.back().value * x.back().value;
        }
        for (auto& node : x) node.value /= std::sqrt(norm);
        x.push_back({-1, 0});
        vectors.push_back(std::move(x));
    }
    expectAgreement(model.get(), vectors, "bundled resources/classifier");
}

TEST(LinearModelFold, RefusesWhatItCannotReproduce) {
    TempDir dir;
    // Not linear: the fixture's RBF model.
    ModelPtr rbf(svm_load_model((testing::fixtureDir() + "SVMModel").c_str()));
    ASSERT_TRUE(rbf);
    LinearModel linear;
    EXPECT_FALSE(linear.fold(rbf.get()));
    EXPECT_FALSE(linear.folded());

    // Regression with a linear kernel.
    testing::trainModel(dir.file("svr"), EPSILON_SVR, false, testing::tinyRows(), LINEAR);
    ModelPtr svr(svm_load_model(dir.file("svr").c_str()));
    ASSERT_TRUE(svr);
    EXPECT_FALSE(linear.fold(svr.get()));

    // A support vector whose indices do not ascend (LIBSVM's kernel would merge it
    // differently from a plain dot product).
    writeFile(dir.file("unordered"),
              "svm_type c_svc\nkernel_type linear\nnr_class 2\ntotal_sv 2\nrho 0.1\nlabel 1 2\n"
              "probA -1\nprobB 0\nnr_sv 1 1\nSV\n1 3:0.5 1:0.2\n-1 2:0.4\n");
    ModelPtr unordered(svm_load_model(dir.file("unordered").c_str()));
    ASSERT_TRUE(unordered);
    EXPECT_FALSE(linear.fold(unordered.get()));

    // A term number near 10^9 among two entries: a row table that long is not made.
    writeFile(dir.file("far"),
              "svm_type c_svc\nkernel_type linear\nnr_class 2\ntotal_sv 2\nrho 0.1\nlabel 1 2\n"
              "probA -1\nprobB 0\nnr_sv 1 1\nSV\n1 1:0.2 999999999:0.5\n-1 2:0.4\n");
    ModelPtr far(svm_load_model(dir.file("far").c_str()));
    ASSERT_TRUE(far);
    EXPECT_FALSE(linear.fold(far.get()));
}

TEST(LinearModelFold, VectorsLibsvmReadsDifferentlyAreLeftToIt) {
    TempDir dir;
    std::mt19937 random(9);
    writeFile(dir.file("model"), randomModelText({"three", {1, 2, 3}, {3, 3, 3}, 6, true}, random));
    ModelPtr model(svm_load_model(dir.file("model").c_str()));
    ASSERT_TRUE(model);
    LinearModel linear;
    ASSERT_TRUE(linear.fold(model.get()));
    double probabilities[3], label;
    const std::vector<std::vector<svm_node>> refused = {
        {{2, 0.5}, {2, 0.5}, {-1, 0}},  // repeated index
        {{4, 0.5}, {2, 0.5}, {-1, 0}},  // descending
        {{1, std::nan("")}, {-1, 0}},   // not a number
        {{3, HUGE_VAL}, {-1, 0}},       // infinite
    };
    for (const auto& x : refused) {
        EXPECT_FALSE(linear.predictProbability(x.data(), probabilities, label));
        EXPECT_FALSE(linear.predict(x.data(), label));
    }
    // Index -1 ends the vector wherever it stands; indices below 1 match no term.
    const std::vector<svm_node> cut = {{-5, 1.0}, {0, 2.0}, {2, 0.5}, {-1, 0}, {3, 9.0}, {-1, 0}};
    std::vector<std::vector<svm_node>> vectors = {cut};
    expectAgreement(model.get(), vectors, "vector cut at index -1");
}

// Through the prediction step: the fast path and LIBSVM write the same labels, header and
// probabilities to %g's six digits (a probability on a rounding boundary may differ in the
// last printed digit, so they are compared as numbers).
TEST(LinearModelPredictor, ResultFileAgreesWithLibsvm) {
    TempDir dir;
    std::mt19937 random(11);
    writeFile(dir.file("model"), randomModelText({"four", {4, 2, 9, 1}, {8, 1, 6, 5}, 30, true}, random));
    std::string test;
    for (int v = 0; v < 50; ++v) {
        test += "0";
        for (const svm_node& node : randomVector(30, random))
            if (node.index != -1) test += " " + std::to_string(node.index) + ":" + std::to_string(node.value);
        test += "\n";
    }
    writeFile(dir.file("test"), test);
    std::string results[2];
    for (const bool fast : {true, false}) {
        Predictor predictor;
        predictor.setLinearFastPath(fast);
        ASSERT_TRUE(
            predictor.run(1, dir.file("test").c_str(), dir.file("model").c_str(), dir.file("result").c_str()).ok());
        results[fast] = readFile(dir.file("result"));
    }
    std::istringstream fastLines(results[1]), libsvmLines(results[0]);
    std::string fastLine, libsvmLine;
    ASSERT_TRUE(std::getline(fastLines, fastLine) && std::getline(libsvmLines, libsvmLine));
    EXPECT_EQ(fastLine, "labels 4 2 9 1");
    EXPECT_EQ(fastLine, libsvmLine);
    int lines = 0;
    while (std::getline(libsvmLines, libsvmLine)) {
        ASSERT_TRUE(std::getline(fastLines, fastLine));
        std::istringstream a(fastLine), b(libsvmLine);
        std::string labelA, labelB;
        a >> labelA;
        b >> labelB;
        EXPECT_EQ(labelA, labelB) << "line " << lines;
        for (double pa, pb; b >> pb;) {
            ASSERT_TRUE(a >> pa);
            EXPECT_NEAR(pa, pb, 1e-5 * pb + 1e-12);
        }
        ++lines;
    }
    EXPECT_EQ(lines, 50);
    EXPECT_FALSE(std::getline(fastLines, fastLine));
}

}  // namespace
}  // namespace doc_classifier
