// ner_bench: the measurements behind the tagger rows of `./run bench` (bench/bench.py runs
// each mode in its own process, so every figure comes with that process's peak memory).
//
//   ner_bench prepare CORPUS OUT            days 21-24 as test sentences, one per line (GBK)
//   ner_bench synth CORPUS DIR              a stand-in model of realistic size into DIR
//   ner_bench tag DIR INPUT [REPEAT]        loadResource + NERtesting over every line
//   ner_bench floor INPUT [REPEAT]          parsing and formatting only, every word tagged O
//   ner_bench load MODEL [REPEAT]           model load time against a plain read of the file
//   ner_bench totext MODEL OUT              the model in text form (for the load comparison)
//
// Each timing mode prints "key value" lines; times are the fastest of REPEAT runs, which
// on a shared machine is the figure closest to the code's own cost.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/line_reader.h"
#include "ne_tagger/maxent/maxent_model.h"
#include "ne_tagger/ne_tagger.h"
#include "ne_tagger/sentence.h"
#include "ne_tagger/templates.h"
#include "ne_tagger/writers.h"
#include "training/ner/corpus.h"
#include "training/ner/maxent_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// CPU time of the process: on a machine shared with other jobs, wall time also counts the
// time the process waited for a core.
double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "ner_bench: %s\n", message.c_str());
    std::exit(2);
}

std::string readFile(const std::string& path) {
    std::string text;
    if (!common::readWholeFile(path, text)) die("cannot read " + path);
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    common::LineCursor cursor(text);
    std::string_view line;
    while (cursor.next(line))
        if (!line.empty()) out.emplace_back(line);
    return out;
}

// ---- The corpus ------------------------------------------------------------------------

struct Token {
    std::string word;
    std::string pos;
};

// The sentences of the corpus days [firstDay, lastDay], as the trainer reads them
// (training/ner/corpus.h: compound brackets removed, tags mapped, each paragraph cut after
// its sentence ends): words and parts of speech only.
std::vector<std::vector<Token>> corpusSentences(const std::string& path, int firstDay, int lastDay) {
    std::vector<training::Sentence> read;
    std::string error;
    training::DayRange days;
    days.first = firstDay;
    days.last = lastDay;
    if (!training::readCorpus(path, days, read, error)) {
        std::fprintf(stderr, "ner_bench: %s\n", error.c_str());
        std::exit(1);
    }
    std::vector<std::vector<Token>> sentences;
    sentences.reserve(read.size());
    for (const training::Sentence& sentence : read) {
        std::vector<Token> tokens;
        tokens.reserve(sentence.words.size());
        for (const ne_tagger::WordRecord& w : sentence.words) tokens.push_back(Token{w.word, w.pos});
        sentences.push_back(std::move(tokens));
    }
    return sentences;
}

int prepare(const std::string& corpus, const std::string& out) {
    std::string text;
    size_t words = 0;
    const auto sentences = corpusSentences(corpus, 21, 24);
    for (const auto& sentence : sentences) {
        for (size_t k = 0; k < sentence.size(); ++k) {
            if (k > 0) text += ' ';
            text += sentence[k].word;
            text += '/';
            text += sentence[k].pos;
        }
        text += '\n';
        words += sentence.size();
    }
    std::ofstream file(out, std::ios::binary);
    file << text;
    if (!file.flush()) die("cannot write " + out);
    std::printf("sentences %zu\nwords %zu\n", sentences.size(), words);
    return 0;
}

// ---- A stand-in model ------------------------------------------------------------------

// Word, part-of-speech and placeholder items over a five-word window; the previous-tag
// templates come last, so every feature before them is shared by all passes over a word.
constexpr const char* kSyntheticTemplates =
    "W-2\nW-1\nW0\nW1\nW2\nP-2\nP-1\nP0\nP1\nP2\nW-1/W0\nW0/W1\nP-1/P0\nP0/P1\nP-1/P0/P1\n"
    "W0/P0\nN0\nS\nE\nW-1/P0\nT-1\nT-2/T-1\nT-1/W0\n";

constexpr const char* kTags[] = {"O",    "B-Nh", "I-Nh", "B-Ns", "I-Ns", "B-Ni", "I-Ni", "B-Nz",
                                 "I-Nz", "B-Nt", "I-Nt", "B-Nr", "I-Nr", "B-Nm", "I-Nm"};
constexpr int kTagCount = 15;

// A rough tag per word from its part of speech, so the previous-tag features of the
// stand-in model take the values a trained model knows.
int roughTag(const std::vector<Token>& sentence, size_t i) {
    const std::string& pos = sentence[i].pos;
    const bool continues = i > 0 && sentence[i - 1].pos == pos;
    if (pos == "nh") return continues ? 2 : 1;
    if (pos == "ns") return 3;
    if (pos == "ni") return 5;
    if (pos == "nz") return 7;
    if (pos == "nt") return continues ? 10 : 9;
    if (pos == "m") return continues ? 14 : 13;
    return 0;
}

// The features of days 01-20 with the library's own feature code; a predicate gets a
// weight for each tag it was seen with (log of the count, plus a fixed jitter), as a
// trained model has parameters only for the pairs seen in training. The model is written
// in both forms: MEneBIO (binary) and MEneBIO.txt (text).
int synth(const std::string& corpus, const std::string& dir) {
    std::filesystem::create_directories(dir);
    ne_tagger::TemplateSet templates;
    if (common::Status read = templates.loadFromText(kSyntheticTemplates); !read) die(read.message());

    struct Counts {
        int32_t byTag[kTagCount] = {};
    };
    std::unordered_map<std::string, Counts> counts;
    counts.reserve(4u << 20);
    std::vector<std::string> predicateOrder;
    std::vector<ne_tagger::WordRecord> words;
    std::vector<int> tags;
    std::string feature;
    for (const auto& sentence : corpusSentences(corpus, 1, 20)) {
        words.resize(sentence.size());
        tags.resize(sentence.size());
        for (size_t k = 0; k < sentence.size(); ++k) {
            words[k].word = sentence[k].word;
            words[k].pos = sentence[k].pos;
            tags[k] = roughTag(sentence, k);
        }
        auto tagAt = [&](size_t p) { return std::string_view(kTags[tags[p]]); };
        for (size_t i = 0; i < words.size(); ++i) {
            for (int t = 1; t <= ne_tagger::kTemplateCount; ++t) {
                ne_tagger::buildFeature(t, templates.slot(t), i, words, tagAt, feature);
                auto [it, added] = counts.try_emplace(feature);
                if (added) predicateOrder.push_back(feature);
                ++it->second.byTag[tags[i]];
            }
        }
    }

    maxent::ModelData model;
    for (const char* tag : kTags) model.outcomes.emplace_back(tag);
    uint64_t jitter = 0x9E3779B97F4A7C15ull;
    for (const std::string& name : predicateOrder) {
        const Counts& c = counts[name];
        std::vector<int32_t> ids;
        for (int o = 0; o < kTagCount; ++o) {
            if (c.byTag[o] == 0) continue;
            ids.push_back(o);
            jitter = jitter * 6364136223846793005ull + 1442695040888963407ull;
            const double noise = double(jitter >> 40) / double(1ull << 24) - 0.5;
            model.values.push_back(0.4 * std::log1p(double(c.byTag[o])) + 0.2 * noise);
        }
        model.predicates.push_back(name);
        model.outcomeIds.push_back(std::move(ids));
    }
    maxent::writeBinaryModel(dir + "/MEneBIO", model);
    maxent::writeTextModel(dir + "/MEneBIO.txt", model);
    std::ofstream(dir + "/Template.dic", std::ios::binary) << kSyntheticTemplates;
    std::ofstream(dir + "/rulefilelist.txt", std::ios::binary);  // no rule files
    std::printf("predicates %zu\nparameters %zu\n", model.predicates.size(), model.values.size());
    return 0;
}

// ---- Timings ---------------------------------------------------------------------------

// Tagged format ("w/p#B-Ni"): the default of the command-line tagger.
constexpr int kFormat = 2;

size_t wordCount(const std::vector<std::string>& sentences) {
    size_t words = 0;
    for (const std::string& s : sentences) words += size_t(std::count(s.begin(), s.end(), ' ')) + 1;
    return words;
}

// FNV-1a over every output, so two runs can be compared for identical results.
struct Checksum {
    uint64_t value = 0xcbf29ce484222325ull;
    void add(const char* text) {
        for (; *text; ++text) value = (value ^ uint8_t(*text)) * 0x100000001b3ull;
        value = (value ^ '\n') * 0x100000001b3ull;
    }
};

int tag(const std::string& dir, const std::string& input, int repeat) {
    const auto start = Clock::now();
    const double startCpu = cpuNow();
    if (!loadResource(dir.c_str())) die("cannot load resources from " + dir);
    const double load = seconds(start);
    const double loadCpu = cpuNow() - startCpu;
    const std::vector<std::string> sentences = lines(readFile(input));
    void* recogniser = CreateNErecoger();
    std::vector<char> out;
    double best = 1e30, bestCpu = 1e30;
    Checksum sum;
    for (int r = 0; r < repeat; ++r) {
        Checksum run;
        const auto t0 = Clock::now();
        const double c0 = cpuNow();
        for (const std::string& s : sentences) {
            out.resize(s.size() + 6 * s.size() + 16);  // more than the words can need
            NERtesting(recogniser, s.c_str(), out.data(), kFormat);
            run.add(out.data());
        }
        bestCpu = std::min(bestCpu, cpuNow() - c0);
        best = std::min(best, seconds(t0));
        sum = run;
    }
    ReleaseNErecoger(recogniser);
    ReleaseResource();
    std::printf(
        "load_s %.6f\nload_cpu_s %.6f\ntag_s %.6f\ntag_cpu_s %.6f\nsentences %zu\nwords %zu\nchecksum %016llx\n", load,
        loadCpu, best, bestCpu, sentences.size(), wordCount(sentences), (unsigned long long)sum.value);
    return 0;
}

int floorRun(const std::string& input, int repeat) {
    const std::vector<std::string> sentences = lines(readFile(input));
    std::vector<ne_tagger::WordRecord> words;
    std::vector<std::string> tags;
    std::string out;
    const ne_tagger::TagOptions options;
    double best = 1e30, bestCpu = 1e30;
    for (int r = 0; r < repeat; ++r) {
        const auto t0 = Clock::now();
        const double c0 = cpuNow();
        for (const std::string& s : sentences) {
            ne_tagger::parseSentence(s, ' ', words);
            tags.resize(words.size());
            for (std::string& t : tags) t.assign("O");
            ne_tagger::writeOutput(kFormat, words, tags, options, out);
        }
        bestCpu = std::min(bestCpu, cpuNow() - c0);
        best = std::min(best, seconds(t0));
    }
    std::printf("tag_s %.6f\ntag_cpu_s %.6f\nsentences %zu\nwords %zu\n", best, bestCpu, sentences.size(),
                wordCount(sentences));
    return 0;
}

// A plain read: the file's bytes with read(2) into a buffer that is already mapped, nothing
// else. The buffer is kept and pre-touched across calls: a fresh buffer of this size comes
// from mmap and its first-touch page faults (milliseconds per ten megabytes on a virtual
// machine) would be counted as reading, or not, depending on the allocator's threshold.
size_t plainRead(const std::string& path) {
    static std::vector<char> buffer;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) die("cannot read " + path);
    struct stat st {};
    ::fstat(fd, &st);
    if (buffer.size() < size_t(st.st_size) + 1) buffer.assign(size_t(st.st_size) + 1, 0);
    size_t done = 0;
    while (done < size_t(st.st_size)) {
        const ssize_t got = ::read(fd, buffer.data() + done, size_t(st.st_size) - done);
        if (got <= 0) break;
        done += size_t(got);
    }
    ::close(fd);
    return done;
}

int load(const std::string& path, int repeat) {
    double read = 1e30, parse = 1e30, readCpu = 1e30, parseCpu = 1e30;
    size_t bytes = plainRead(path);  // maps the buffer and brings the file into the page cache
    for (int r = 0; r < repeat; ++r) {
        auto t0 = Clock::now();
        double c0 = cpuNow();
        bytes = plainRead(path);
        readCpu = std::min(readCpu, cpuNow() - c0);
        read = std::min(read, seconds(t0));
        maxent::MaxentModel model;
        t0 = Clock::now();
        c0 = cpuNow();
        if (common::Status read = model.load(path); !read) die(read.message());
        parseCpu = std::min(parseCpu, cpuNow() - c0);
        parse = std::min(parse, seconds(t0));
    }
    std::printf("read_s %.6f\nread_cpu_s %.6f\nload_s %.6f\nload_cpu_s %.6f\nbytes %zu\n", read, readCpu, parse,
                parseCpu, bytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto repeatAt = [&](size_t k) { return args.size() > k ? std::max(1, std::atoi(args[k].c_str())) : 1; };
    try {
        if (args.size() >= 3 && args[0] == "prepare") return prepare(args[1], args[2]);
        if (args.size() >= 3 && args[0] == "synth") return synth(args[1], args[2]);
        if (args.size() >= 3 && args[0] == "tag") return tag(args[1], args[2], repeatAt(3));
        if (args.size() >= 2 && args[0] == "floor") return floorRun(args[1], repeatAt(2));
        if (args.size() >= 2 && args[0] == "load") return load(args[1], repeatAt(2));
        if (args.size() >= 3 && args[0] == "totext") {
            maxent::MaxentModel model;
            if (common::Status read = model.load(args[1]); !read) die(read.message());
            maxent::writeTextModel(args[2], maxent::modelData(model));
            return 0;
        }
    } catch (const std::exception& e) {
        die(e.what());
    }
    std::fprintf(stderr, "usage: ner_bench prepare|synth|tag|floor|load|totext ... (see the source)\n");
    return 2;
}
