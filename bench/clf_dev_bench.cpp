// clf_dev_bench DIR/ DOCS VECTORS [REPEAT]: the classification rows of bench/bench.py on
// real headlines.
//
//   DIR/     a resource directory (Source.dat, SVMModel, TermScheme.txt when the model
//            wants more than the words); receives the hand-off files
//   DOCS     one segmented headline a line: a label, a tab, the GBK words separated by
//            spaces; the terms of DIR's scheme are built from them before timing
//   VECTORS  the same headlines as LIBSVM lines, from the library's own weighting
//            (clf-vectors vectors DIR/ DOCS VECTORS)
//
// Prints key-value lines: the mean time of one Classification call (the exported C++ entry
// point, model kept between calls; a linear model goes through its fold), of one bare
// in-memory svm_predict_probability on the same vectors and of the fold's own prediction
// (LinearModel) on them; each the best of REPEAT passes (by CPU time), wall-clock and CPU.
// All run over the headlines with at least one known word: the others are answered
// without a prediction. Also how far the fold and LIBSVM agree on these headlines: label
// mismatches and the largest probability difference.
#include <libsvm/svm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/line_reader.h"
#include "doc_classifier/doc_classifier.h"
#include "doc_classifier/linear_model.h"
#include "client/term_scheme.h"
#include "training/classifier/doc_line.h"

namespace {

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "clf_dev_bench: %s\n", message.c_str());
    std::exit(1);
}

double cpuNow() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double wallNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::vector<std::string> readLines(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) die("cannot read " + path);
    std::vector<std::string> lines;
    std::string line;
    while (common::readLine(file, line)) lines.push_back(line);
    std::fclose(file);
    return lines;
}

// The terms the library is given for one document line under `scheme`.
std::vector<std::string> termsOf(const std::string& line, const client::TermScheme& scheme) {
    std::vector<std::string> words, terms;
    training::docWords(line, words);
    client::buildTerms(scheme, words, terms);
    return terms;
}

// "label index:value ..." into nodes ending with index -1.
std::vector<svm_node> nodesOf(const std::string& line) {
    std::vector<svm_node> nodes;
    const char* p = line.c_str();
    std::strtod(p, const_cast<char**>(&p));  // the label
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        char* end;
        const long index = std::strtol(p, &end, 10);
        if (*end != ':') die("bad vector line: " + line);
        p = end + 1;
        const double value = std::strtod(p, &end);
        p = end;
        nodes.push_back(svm_node{int(index), value});
    }
    nodes.push_back(svm_node{-1, 0});
    return nodes;
}

// Wall-clock and CPU seconds, summed over runs.
struct Timing {
    double wall = 0, cpu = 0;
    template <class Run>
    void add(Run run) {
        const double w0 = wallNow(), c0 = cpuNow();
        run();
        wall += wallNow() - w0;
        cpu += cpuNow() - c0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: clf_dev_bench DIR/ DOCS VECTORS [REPEAT]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int repeat = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    const std::vector<std::string> docLines = readLines(argv[2]), vectorLines = readLines(argv[3]);
    if (docLines.empty() || docLines.size() != vectorLines.size())
        die("DOCS and VECTORS differ in length or are empty");
    client::TermScheme scheme;
    if (common::Status loaded = client::loadTermScheme(dir, scheme); !loaded) die(loaded.message());
    std::vector<std::vector<std::string>> docs;
    std::vector<std::vector<svm_node>> vectors;
    for (size_t k = 0; k < docLines.size(); ++k) {
        std::vector<svm_node> nodes = nodesOf(vectorLines[k]);
        if (nodes.size() == 1) continue;  // no known word
        docs.push_back(termsOf(docLines[k], scheme));
        vectors.push_back(std::move(nodes));
    }
    if (docs.empty()) die("no headline has a known word");

    if (!LoadSource(dir.c_str())) die("LoadSource failed for " + dir);
    void* classifier = CreateClassifier();
    char out[64];
    // The first call reads the model (the library keeps it from then on): not a call's cost.
    Classification(classifier, docs[0], out);
    svm_model* model = svm_load_model((dir + "SVMModel").c_str());
    if (!model) die("cannot load " + dir + "SVMModel");
    std::vector<double> probabilities(size_t(svm_get_nr_class(model))), folded(probabilities.size());
    double label = 0;
    doc_classifier::LinearModel linear;
    const bool isLinear = linear.fold(model);

    // Agreement of the fold with LIBSVM on every headline.
    size_t mismatches = 0, fallbacks = 0;
    double largestDifference = 0;
    if (isLinear)
        for (const auto& x : vectors) {
            double foldedLabel;
            const double libsvmLabel = svm_predict_probability(model, x.data(), probabilities.data());
            if (!linear.predictProbability(x.data(), folded.data(), foldedLabel)) {
                ++fallbacks;
                continue;
            }
            mismatches += foldedLabel != libsvmLabel;
            for (size_t c = 0; c < folded.size(); ++c)
                largestDifference = std::max(largestDifference, std::fabs(folded[c] - probabilities[c]));
        }

    // The two alternate in runs of 100 headlines, so a busy spell on a shared machine
    // falls on both alike; each run warms its own model copy first.
    constexpr size_t kRun = 100;
    Timing bestClassification{1e30, 1e30}, bestBare{1e30, 1e30}, bestFast{1e30, 1e30};
    for (int r = 0; r < repeat; ++r) {
        Timing classification, bare, fast;
        for (size_t first = 0; first < docs.size(); first += kRun) {
            const size_t last = std::min(docs.size(), first + kRun);
            classification.add([&] {
                for (size_t k = first; k < last; ++k) Classification(classifier, docs[k], out);
            });
            bare.add([&] {
                for (size_t k = first; k < last; ++k)
                    label += svm_predict_probability(model, vectors[k].data(), probabilities.data());
            });
            if (isLinear)
                fast.add([&] {
                    for (size_t k = first; k < last; ++k) {
                        double foldedLabel = 0;
                        linear.predictProbability(vectors[k].data(), folded.data(), foldedLabel);
                        label += foldedLabel;
                    }
                });
        }
        if (classification.cpu < bestClassification.cpu) bestClassification = classification;
        if (bare.cpu < bestBare.cpu) bestBare = bare;
        if (fast.cpu < bestFast.cpu) bestFast = fast;
    }
    const Timing& classification = bestClassification;
    const Timing& bare = bestBare;
    releaseClassifier(classifier);
    releasesource();
    if (label < 0) std::printf("unexpected negative label sum\n");  // keeps the predictions

    const double n = double(docs.size());
    std::printf("headlines %zu\npredicted %zu\nsupport_vectors %d\nclasses %d\n", docLines.size(), docs.size(),
                svm_get_nr_sv(model), svm_get_nr_class(model));
    std::printf("classification_s %.9f\nclassification_cpu_s %.9f\nbare_s %.9f\nbare_cpu_s %.9f\n",
                classification.wall / n, classification.cpu / n, bare.wall / n, bare.cpu / n);
    if (isLinear)
        std::printf(
            "fast_s %.9f\nfast_cpu_s %.9f\nlabel_mismatches %zu\nfallbacks %zu\nlargest_probability_difference %.3g\n",
            bestFast.wall / n, bestFast.cpu / n, mismatches, fallbacks, largestDifference);
    svm_free_and_destroy_model(&model);
    return 0;
}
