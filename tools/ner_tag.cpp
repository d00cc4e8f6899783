// ner-tag: marks named entities in segmented, part-of-speech tagged sentences through the
// client layer's tagger engine. Reads one sentence per line, converts it to GBK, tags it on
// the worker threads and writes the results in input order.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/tag_sets.h"
#include "client/tagger_engine.h"
#include "tools/cli.h"
#include "tools/edge_codec.h"
#include "tools/input_lines.h"
#include "tools/progress.h"

namespace {

constexpr const char* kProgram = "ner-tag";
// Lines handed to the workers at a time, per thread.
constexpr size_t kBatchPerThread = 256;
// Longest line tagged by default, in bytes. The recogniser's working memory grows by
// about 2 kB per word (200 bytes per input byte), so this bounds it near 20 MB per thread;
// longer lines are reported and an empty line is written in their place (they are not
// kept, so a line of any length takes bounded memory).
constexpr size_t kDefaultMaxLineBytes = 100000;

void printHelp() {
    std::printf(
        "Usage: ner-tag [OPTION]... [FILE]...\n"
        "Marks named entities in segmented, part-of-speech tagged Chinese sentences.\n"
        "Input: one sentence per line, tokens word/pos separated by spaces, for example\n"
        "  \xE6\x9D\x8E\xE6\x98\x8E/nh \xE5\x88\xB0/v \xE4\xB8\x8A\xE6\xB5\xB7/ns \xE5\x8F\x82\xE5\x8A\xA0/v "
        "\xE4\xBC\x9A\xE8\xAE\xAE/n\n"
        "Reads the FILEs in turn, or standard input when there are none (\"-\" also means\n"
        "standard input), and writes one result line per input line to standard output.\n"
        "Entity classes: Nh persons, Ns places, Ni organisations, Nz other names, Nr dates,\n"
        "Nt times, Nm numbers.\n"
        "\n"
        "Options:\n"
        "  --format F       bracketed  [\xE6\x9D\x8E\xE6\x98\x8E/nh]Nh \xE5\x88\xB0/v\n"
        "                   merged     \xE6\x9D\x8E\xE6\x98\x8E/nh#Nh \xE5\x88\xB0/v#O\n"
        "                   tagged     \xE6\x9D\x8E\xE6\x98\x8E/nh#S-Nh \xE5\x88\xB0/v#O (default)\n"
        "  --encoding E     utf8 (default) or gbk, for input and output\n"
        "  --resources DIR  tagger resource directory (Template.dic, MEneBIO, rulefilelist.txt);\n"
        "                   default: the bundled resources,\n"
        "                   %s\n"
        "  --groups LIST    entity groups to mark, comma-separated from names, times, numbers\n"
        "                   (default: names,times,numbers)\n"
        "  --tagset T       the input's part-of-speech tags: platform (default: the 1998\n"
        "                   People's Daily tags with nh persons, ni organisations, nt time\n"
        "                   words, ns places, nz other names, m numerals), pku (the corpus's\n"
        "                   own: nr, nt, t) or jieba (nr, nrfg, nt, t, uj, eng ...); mapped to\n"
        "                   the platform's, which the output shows\n"
        "  --threads N      tag with N threads, one recogniser each (default 1); the output\n"
        "                   keeps the input order\n"
        "  --max-line-bytes N  longest line to tag, in bytes (default %zu; 0: no limit).\n"
        "                   Tagging takes about 200 bytes of memory per input byte; a longer\n"
        "                   line is reported and an empty line written in its place\n"
        "  --help           show this help and exit\n"
        "\n"
        "A line that is not valid in the input encoding or holds a NUL byte is reported on\n"
        "standard error with its line number and copied to the output unchanged; a line that\n"
        "is too long is reported and an empty line written in its place.\n"
        "A UTF-8 byte-order mark at the start of a file is skipped. When standard error is a\n"
        "terminal, a progress line shows the number of lines done.\n"
        "Exit status: 0 success, 1 an input file could not be read, 2 bad options or missing\n"
        "or broken resources.\n",
        tools::bundledResources("ner").c_str(), kDefaultMaxLineBytes);
}

struct Options {
    int format = 0;  // the library's codes: 1 bracketed, 3 merged, anything else tagged
    client::TagSet tagSet = client::TagSet::Platform;
    tools::Encoding encoding = tools::Encoding::Utf8;
    std::string resources;
    int names = 1, times = 1, numbers = 1;
    unsigned threads = 1;
    size_t maxLineBytes = kDefaultMaxLineBytes;
    std::vector<std::string> files;
};

bool parseGroups(const std::string& list, Options& options) {
    options.names = options.times = options.numbers = 0;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        const std::string group = list.substr(pos, comma - pos);
        if (group == "names")
            options.names = 1;
        else if (group == "times")
            options.times = 1;
        else if (group == "numbers")
            options.numbers = 1;
        else if (!group.empty())
            return false;
        pos = comma + 1;
    }
    // With every group off the output holds no entity at all: a request for nothing.
    return options.names || options.times || options.numbers;
}

// Takes one option's value; "" or the usage message.
std::string applyOption(const std::string& name, const std::string& value, Options& options) {
    if (name == "--format") {
        if (value == "bracketed")
            options.format = 1;
        else if (value == "merged")
            options.format = 3;
        else if (value == "tagged")
            options.format = 0;
        else
            return "unknown format '" + value + "' (bracketed, merged or tagged)";
    } else if (name == "--encoding") {
        return tools::applyEncoding(value, options.encoding);
    } else if (name == "--tagset") {
        if (!client::tagSetNamed(value, options.tagSet))
            return "unknown tag set '" + value + "' (platform, pku or jieba)";
    } else if (name == "--resources") {
        if (value.empty()) return "--resources needs a directory";
        options.resources = value;
    } else if (name == "--groups") {
        if (!parseGroups(value, options))
            return "--groups needs one or more of names,times,numbers, not '" + value + "'";
    } else if (name == "--max-line-bytes") {
        char* end = nullptr;
        errno = 0;
        const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
        if (value.empty() || value[0] == '-' || *end != '\0' || errno == ERANGE)
            return "--max-line-bytes needs a number of bytes, not '" + value + "'";
        options.maxLineBytes = size_t(n);
    } else {
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || n < 1 || n > 256)
            return "--threads needs a number from 1 to 256, not '" + value + "'";
        options.threads = unsigned(n);
    }
    return std::string();
}

// Reads the options; returns -1 to go on, else the exit status.
int parseOptions(int argc, char** argv, Options& options) {
    return tools::readOptions(
        argc, argv, kProgram, printHelp,
        {"--format", "--encoding", "--resources", "--groups", "--threads", "--max-line-bytes", "--tagset"},
        options.files,
        [&](const std::string& name, const std::string& value) { return applyOption(name, value, options); });
}

// The tagger engine of `dir`, or nullptr after saying why.
std::unique_ptr<client::TaggerEngine> openTagger(const std::string& dir, const Options& options) {
    client::LoadOutcome outcome;
    std::string message;
    std::unique_ptr<client::TaggerEngine> engine = client::TaggerEngine::open(
        dir, ne_tagger::TagOptions{options.names != 0, options.times != 0, options.numbers != 0}, outcome, message);
    if (!engine) {
        tools::complain(kProgram, message + (outcome == client::LoadOutcome::Missing ? " (use --resources DIR)" : ""));
        return nullptr;
    }
    if (engine->inputKind() == ne_tagger::InputKind::RawText) {
        tools::complain(kProgram, "the tagger resources in " + engine->directory() +
                                      " are for raw text, not for segmented word/pos sentences: tag raw text with "
                                      "orvek-nlp tag, or give --resources a directory for segmented input (the "
                                      "bundled default)");
        return nullptr;
    }
    if (!engine->loadNotices().empty())
        tools::complain(kProgram, "while loading " + engine->directory() + ": " + engine->loadNotices());
    return engine;
}

// One input line and what becomes of it.
struct Line {
    std::string text;      // as read
    std::string result;    // what is written
    size_t number = 0;     // within its file
    std::string fileName;  // for the message of a line that is not tagged
    std::string problem;   // why the line is copied unchanged instead of tagged, or empty
    bool dropped = false;  // too long: not kept, an empty line goes in its place
};

// A worker: its own converters and buffers; the engine lends it a recogniser per line.
class Worker {
public:
    Worker(const Options& options, const client::TaggerEngine& engine)
        : options_(options), engine_(engine), codec_(options.encoding) {}
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void tag(Line& line) {
        if (!line.problem.empty()) return;  // copied unchanged
        if (!codec_.toGbk(line.text, gbk_)) {
            line.problem = tools::textProblem(options_.encoding, line.text);
            return;
        }
        if (options_.tagSet != client::TagSet::Platform) {
            client::mapSentenceTags(options_.tagSet, gbk_, mapped_);
            gbk_.swap(mapped_);
        }
        engine_.tag(gbk_, client::TagFormat(options_.format), tagged_);
        if (!codec_.fromGbk(tagged_, line.result)) line.result.assign(tagged_);
    }

private:
    const Options& options_;
    const client::TaggerEngine& engine_;
    tools::EdgeCodec codec_;
    std::string gbk_;
    std::string mapped_;
    std::string tagged_;
};

// Tags the batch with all workers; each takes the next untagged line.
void tagBatch(std::vector<Line>& batch, size_t count, std::vector<std::unique_ptr<Worker>>& workers) {
    if (workers.size() == 1 || count < 2) {
        for (size_t i = 0; i < count; ++i) workers[0]->tag(batch[i]);
        return;
    }
    std::atomic<size_t> nextLine{0};
    auto work = [&](Worker& worker) {
        for (size_t i = nextLine++; i < count; i = nextLine++) worker.tag(batch[i]);
    };
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers.size(); ++w) threads.emplace_back(work, std::ref(*workers[w]));
    work(*workers[0]);
    for (std::thread& t : threads) t.join();
}

int run(const Options& options) {
    const std::string dir = options.resources.empty() ? tools::bundledResources("ner") : options.resources;
    const std::unique_ptr<client::TaggerEngine> engine = openTagger(dir, options);
    if (!engine) return tools::kExitUsage;

    std::vector<std::unique_ptr<Worker>> workers;
    for (unsigned t = 0; t < options.threads; ++t) workers.push_back(std::make_unique<Worker>(options, *engine));

    tools::InputLines input(kProgram, options.files);
    input.setSkipUtf8Bom(options.encoding == tools::Encoding::Utf8);
    input.setMaxLineBytes(options.maxLineBytes);
    // Someone typing at a terminal sees each result at once; otherwise lines go in batches.
    const bool interactive = input.interactive();
    const size_t batchSize = interactive ? 1 : kBatchPerThread * options.threads;
    std::vector<Line> batch(batchSize);
    tools::Progress progress(kProgram);
    for (;;) {
        size_t count = 0;
        while (count < batchSize && input.next(batch[count].text, batch[count].number)) {
            batch[count].fileName = input.currentName();
            batch[count].problem = input.problem();
            batch[count].dropped = input.dropped();
            ++count;
        }
        if (count == 0) break;
        tagBatch(batch, count, workers);
        for (size_t i = 0; i < count; ++i) {
            const Line& line = batch[i];
            if (!line.problem.empty())
                tools::complain(kProgram, line.fileName + ", line " + std::to_string(line.number) + ": " +
                                              line.problem +
                                              (line.dropped ? "; an empty line written" : "; copied unchanged"));
            const std::string& text = line.problem.empty() ? line.result : line.text;
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fputc('\n', stdout);
        }
        if (interactive) std::fflush(stdout);
        progress.advance(count);
    }
    progress.finish();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        tools::complain(kProgram, std::string("cannot write the output: ") + std::strerror(errno));
        return tools::kExitInput;
    }
    return input.failed() ? tools::kExitInput : tools::kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return tools::guardedMain<Options>(kProgram, argc, argv, parseOptions, run); }
