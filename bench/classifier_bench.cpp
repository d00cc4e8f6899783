// classifier_bench: mean latency of one Classification call on a realistic model (10
// classes, several thousand support vectors, probability information), with the parsed
// model kept between calls and with a load per call, against a bare in-memory
// svm_predict_probability on the same vectors.
#include <benchmark/benchmark.h>
#include <libsvm/svm.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "doc_classifier/doc_classifier.h"
#include "doc_classifier/engine.h"
#include "doc_classifier/testdata/make_dataset.h"

namespace {

constexpr int kClasses = 10;
constexpr int kDocsPerClass = 300;
constexpr int kVocabulary = 3000;
constexpr int kDocuments = 64;  // held-out documents the calls cycle through

struct BenchData {
    std::string dir = CLASSIFIER_BENCH_DATA;
    doc_classifier::testdata::DatasetRecipe recipe =
        doc_classifier::testdata::syntheticRecipe(kClasses, kDocsPerClass, kVocabulary);
    std::vector<doc_classifier::testdata::Document> documents;
    doc_classifier::ClassifierSource source;

    BenchData() {
        std::filesystem::create_directories(dir);
        if (!std::filesystem::exists(dir + "SVMModel") || !std::filesystem::exists(dir + "Source.dat")) {
            std::fprintf(stderr, "training the benchmark model into %s (once; takes a while)\n", dir.c_str());
            std::string error;
            if (!doc_classifier::testdata::makeResourceDir(recipe, dir, error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                std::exit(1);
            }
        }
        doc_classifier::loadSourceFile(source, dir);
        auto all = doc_classifier::testdata::makeDocuments(recipe, 4242);
        documents.assign(all.begin(), all.begin() + kDocuments);
    }
};

BenchData& data() {
    static BenchData instance;
    return instance;
}

// Through the exported entry point, as a host calls it (model kept between calls).
void BM_Classification_Kept(benchmark::State& state) {
    BenchData& d = data();
    static bool loaded = LoadSource(d.dir.c_str());
    if (!loaded) state.SkipWithError("LoadSource failed");
    void* handle = CreateClassifier();
    char out[64];
    size_t i = 0;
    for (auto _ : state) {
        Classification(handle, d.documents[i++ % d.documents.size()].words, out);
        benchmark::DoNotOptimize(out);
    }
    releaseClassifier(handle);
}

// The same chain, on an engine of its own, with the model file parsed anew on every call.
void BM_Classification_LoadPerCall(benchmark::State& state) {
    BenchData& d = data();
    doc_classifier::Engine engine;
    if (!engine.loadSource(d.dir)) state.SkipWithError("loading Source.dat failed");
    engine.predictor().setModelCaching(false);
    size_t i = 0;
    for (auto _ : state) {
        std::string text = engine.classify(d.documents[i++ % d.documents.size()].words);
        benchmark::DoNotOptimize(text);
    }
}

// Only the prediction: the model in memory, the vectors built beforehand.
void BM_BarePredictProbability(benchmark::State& state) {
    BenchData& d = data();
    svm_model* model = svm_load_model((d.dir + "SVMModel").c_str());
    std::vector<std::vector<svm_node>> vectors;
    doc_classifier::DocumentVectorizer vectorizer;
    for (const auto& doc : d.documents) {
        vectorizer.vectorize(d.source, doc.words);
        std::vector<svm_node> nodes;
        for (const auto& [n, w] : vectorizer.vector().entries) nodes.push_back(svm_node{n, w});
        nodes.push_back(svm_node{-1, 0});
        vectors.push_back(std::move(nodes));
    }
    std::vector<double> probabilities(size_t(svm_get_nr_class(model)));
    size_t i = 0;
    for (auto _ : state) {
        double label = svm_predict_probability(model, vectors[i++ % vectors.size()].data(), probabilities.data());
        benchmark::DoNotOptimize(label);
        benchmark::DoNotOptimize(probabilities.data());
    }
    state.counters["support_vectors"] = svm_get_nr_sv(model);
    svm_free_and_destroy_model(&model);
}

}  // namespace

BENCHMARK(BM_BarePredictProbability)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Classification_Kept)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Classification_LoadPerCall)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
