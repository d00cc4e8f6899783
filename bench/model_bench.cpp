// model_bench: the maximum-entropy model at a realistic size (500,000 predicates, 15
// outcomes, 1.5 million parameters): load speed of the text and the binary form (MB/s),
// evaluations per second of a 23-feature context, and tagging speed (words/s) of whole
// generated sentences with 23 templates through the recogniser. The files are generated on
// first run into build/bench-data/model/.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ne_tagger/maxent/maxent_model.h"
#include "training/ner/maxent_writer.h"
#include "ne_tagger/recogniser.h"
#include "ne_tagger/tagger_resources.h"

namespace {

// Outcome ids are positions in this list, written to the model in this order. The literals 14 and
// 15 further down assume its fifteen entries.
const char* const kOutcomes[] = {"O",    "B-Nh", "I-Nh", "B-Ns", "I-Ns", "B-Ni", "I-Ni", "B-Nz",
                                 "I-Nz", "B-Nt", "I-Nt", "B-Nr", "I-Nr", "B-Nm", "I-Nm"};
constexpr int kWordTypes = 20000;
constexpr int kPosTypes = 40;
// 23 templates, the tag-reading ones last.
const char* const kTemplates =
    "W0\nP0\nW-1\nW1\nP-1\nP1\nW-2\nW2\nP-2\nP2\nW-1/W0\nW0/W1\nP-1/P0\nP0/P1\nW0/P0\nN0\nS\nE\n"
    "W-1/P0\nP-1/W0\nT-1\nT-1/W0\nT-1/P0\n";

std::string wordOf(int k) { return "w" + std::to_string(k); }
std::string posOf(int k) { return "p" + std::to_string(k); }

// Predicate names in the shapes the templates produce, so that tagging finds most of them.
std::string predicateName(int k, std::mt19937& rng) {
    std::uniform_int_distribution<int> word(0, kWordTypes - 1), pos(0, kPosTypes - 1), tag(0, 14);
    // The number before the underscore is the template's position in kTemplates, counted from 1:
    // 11 is W-1/W0, 19 is W-1/P0, 22 is T-1/W0. Reordering the templates means renumbering these
    // cases.
    switch (k % 8) {
        case 0: return "1_" + wordOf(word(rng));
        case 1: return "3_" + wordOf(word(rng));
        case 2: return "4_" + wordOf(word(rng));
        case 3: return "11_" + wordOf(word(rng)) + "/" + wordOf(word(rng));
        case 4: return "12_" + wordOf(word(rng)) + "/" + wordOf(word(rng));
        case 5: return "15_" + wordOf(word(rng)) + "/" + posOf(pos(rng));
        case 6: return "22_" + std::string(kOutcomes[tag(rng)]) + "/" + wordOf(word(rng));
        default: return "19_" + wordOf(word(rng)) + "/" + posOf(pos(rng));
    }
}

struct ModelFiles {
    // Declared before text and binary because their initialisers read it.
    std::string dir = BENCH_DATA_DIR "model";
    std::string text = dir + "/text/MEneBIO";
    std::string binary = dir + "/MEneBIO";
    std::vector<std::string> sentences;
    size_t words = 0;

    ModelFiles() {
        std::mt19937 rng(7);
        // Only these two files are checked. After changing the vocabulary, templates or name
        // shapes, delete one of them to have the whole set written again.
        if (!std::filesystem::exists(binary) || !std::filesystem::exists(text)) {
            std::filesystem::create_directories(dir + "/text");
            maxent::ModelData data;
            data.outcomes.assign(std::begin(kOutcomes), std::end(kOutcomes));
            std::uniform_int_distribution<int> outcome(0, 14);
            std::normal_distribution<double> weight(0.0, 1.0);
            std::vector<bool> seen;
            maxent::NameTable names;
            // k counts attempts, not predicates, since repeated names are skipped. The three
            // single-word shapes can give at most 60,000 names together, so the pair shapes must
            // supply the rest for the loop to end.
            for (int k = 0; names.size() < 500000; ++k) {
                const std::string name = predicateName(k, rng);
                if (names.find(name) != maxent::NameTable::kAbsent) continue;
                names.add(name);
                data.predicates.push_back(name);
                // Three outcomes per predicate on average: 1.5 million parameters.
                std::vector<int32_t> ids;
                seen.assign(15, false);
                for (int m = 0; m < 3; ++m) {
                    const int o = outcome(rng);
                    // A repeated draw adds neither id nor weight: draws 4, 9, 4 leave ids 4, 9 and
                    // two values.
                    if (seen[size_t(o)]) continue;
                    seen[size_t(o)] = true;
                    ids.push_back(o);
                    // One flat list for the whole model, in the order the ids are pushed; each
                    // weight must be added together with its id or all later ones shift.
                    data.values.push_back(weight(rng));
                }
                data.outcomeIds.push_back(ids);
            }
            maxent::writeBinaryModel(binary, data);
            maxent::writeTextModel(text, data);
            std::ofstream(dir + "/Template.dic") << kTemplates;
            // Creates an empty list, so no rule files are named.
            std::ofstream(dir + "/rulefilelist.txt");
        }
        std::uniform_int_distribution<int> word(0, kWordTypes - 1), pos(0, kPosTypes - 1), length(10, 40);
        for (int s = 0; s < 200; ++s) {
            std::string sentence;
            // Each word is written as "w12/p3 " with a trailing space, and words counts it for the
            // words/s figure.
            for (int n = length(rng); n > 0; --n, ++words) sentence += wordOf(word(rng)) + "/" + posOf(pos(rng)) + " ";
            sentences.push_back(sentence);
        }
    }
};

// Built on the first call, so generating files and sentences happens before a timed loop starts.
const ModelFiles& files() {
    static const ModelFiles instance;
    return instance;
}

void loadForm(benchmark::State& state, const std::string& path) {
    const double bytes = double(std::filesystem::file_size(path));
    for (auto _ : state) {
        // A new model per iteration, so its construction and destruction are timed along with the
        // load.
        maxent::MaxentModel model;
        if (!model.load(path)) state.SkipWithError("the model does not load");
        benchmark::DoNotOptimize(model.parameterCount());
    }
    // The counter is multiplied by the iterations and divided by the time: a 20 MB file loaded 100
    // times in 2 s gives 1000 MB/s, with 1 MB as 1e6 bytes.
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LoadBinary(benchmark::State& state) { loadForm(state, files().binary); }
void BM_LoadText(benchmark::State& state) { loadForm(state, files().text); }

void BM_Evaluate(benchmark::State& state) {
    maxent::MaxentModel model;
    if (!model.load(files().binary)) state.SkipWithError("the model does not load");
    std::mt19937 rng(11);
    maxent::MaxentModel::Context context;
    // k from 0 to 22 runs through the eight name shapes almost three times. The names are drawn
    // independently of the model's, so some, word pairs above all, may be unknown to it.
    for (int k = 0; k < 23; ++k) context.push_back(predicateName(k, rng));
    maxent::MaxentModel::Result result;
    std::vector<double> accumulator;
    for (auto _ : state) {
        model.evaluate(context, result, true, accumulator);
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["evaluations/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TagSentences(benchmark::State& state) {
    ne_tagger::TaggerResources resources;
    resources.load(files().dir);
    ne_tagger::NErecoger recogniser(resources);
    std::string out;
    for (auto _ : state) {
        // One iteration tags all 200 sentences, which is why the rate below uses the total word
        // count and the reported time is for the whole set.
        for (const std::string& sentence : files().sentences) {
            recogniser.recognise(sentence, ne_tagger::TagOptions{}, 1, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["words/s"] =
        benchmark::Counter(double(files().words), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Evaluate);
BENCHMARK(BM_TagSentences)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
