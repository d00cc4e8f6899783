// ner-train: trains the tagger's maximum-entropy model "MEneBIO" from the corpus with the
// features of a "Template.dic".
//
//   ner-train --corpus FILE --days 1-20 --templates Template.dic --out MEneBIO
//             [--tagged] [--write-tagged FILE] [--text-out FILE] [--cutoff N] [--sigma2 X] [--iterations N]
//             [--dump-events FILE] [--threads N] [--all-outcomes-from N | --all-outcomes]
//             [--o-bias X] [--bias TAG=X ...] [--right-to-left] [--extra FILE] [--verbose]
// The model does not depend on the number of threads. A predicate has a weight for each
// outcome it was seen with; --all-outcomes-from N gives the predicates seen in at least N
// events a weight for every outcome, --all-outcomes gives it to every predicate (the
// parameters of a dense multinomial logistic regression). --o-bias X adds X to the score
// of the tag O in every model call (see addOutcomeBias): below 0, more entities. --bias
// TAG=X (repeatable) does the same for any tag ("--bias I-Ni=0.3"); --o-bias X is --bias O=X.
// --tagged reads the --corpus FILE as pre-tagged sentences ("DAY<TAB>word/pos#TAG ...", the
// form of raw text segmented by the package's segmenter) instead of the corpus format;
// --write-tagged FILE writes the sentences read in that form (and trains only when --out
// or --text-out is given too).
// --extra FILE trains on the pre-tagged sentences of FILE (of the same --days) as well, after
// the corpus's; they count towards neither the cutoff nor --all-outcomes-from, so the model
// keeps the predicates and the shape that the corpus alone gives it (copies of the corpus's
// sentences with other names in them add weight, not size).
// --right-to-left trains the model on every sentence read backwards (its last word first,
// each entity's B- on its last word as read), for a search that runs right to left. The
// direction goes into "Search.txt" beside the model file (--out, else --text-out), which
// the tagger reads with the model: "direction right-to-left", or "direction left-to-right"
// without the option.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "training/ner/maxent_writer.h"
#include "ne_tagger/search_order.h"
#include "ne_tagger/templates.h"
#include "training/ner/corpus.h"
#include "training/ner/maxent_trainer.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: ner-train --corpus FILE [--tagged] --templates Template.dic --out MEneBIO [--days A-B]\n"
                 "                 [--write-tagged FILE] [--text-out FILE] [--cutoff N] [--sigma2 X] [--iterations N]\n"
                 "                 [--dump-events FILE] [--threads N] [--all-outcomes-from N | --all-outcomes]\n"
                 "                 [--o-bias X] [--bias TAG=X ...] [--right-to-left] [--extra FILE] [--verbose]\n");
}

// Writes the model's search direction into "Search.txt" in the directory of `modelPath`:
// the direction line first, then the file's other lines as they were (the end-character
// lists that build_rules.py names there).
bool writeSearchFile(const std::string& modelPath, ne_tagger::SearchOrder order) {
    const std::filesystem::path path = std::filesystem::path(modelPath).parent_path() / "Search.txt";
    std::string others;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        char line[4096];
        while (std::fgets(line, sizeof line, in))
            if (std::strncmp(line, "direction ", 10) != 0) others += line;
        std::fclose(in);
        if (!others.empty() && others.back() != '\n') others += '\n';
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool written = f && std::fprintf(f, "direction %s\n%s", ne_tagger::searchOrderName(order), others.c_str()) > 0;
    if (f && std::fclose(f) != 0) written = false;
    if (!written) std::fprintf(stderr, "ner-train: cannot write %s\n", path.c_str());
    return written;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string corpus, templatesPath, out, textOut, dump, writeTagged, extra;
    bool tagged = false;
    ne_tagger::SearchOrder order = ne_tagger::SearchOrder::LeftToRight;
    training::DayRange days;
    int cutoff = 1;
    // Score offsets per tag, in the order given; a later one for the same tag replaces it.
    std::vector<std::pair<std::string, double>> biases;
    auto setBias = [&biases](const std::string& tag, double bias) {
        for (auto& entry : biases)
            if (entry.first == tag) {
                entry.second = bias;
                return;
            }
        biases.emplace_back(tag, bias);
    };
    training::TrainOptions options;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        auto value = [&]() -> std::string {
            if (k + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++k];
        };
        if (a == "--corpus")
            corpus = value();
        else if (a == "--templates")
            templatesPath = value();
        else if (a == "--out")
            out = value();
        else if (a == "--text-out")
            textOut = value();
        else if (a == "--tagged")
            tagged = true;
        else if (a == "--write-tagged")
            writeTagged = value();
        else if (a == "--extra")
            extra = value();
        else if (a == "--dump-events")
            dump = value();
        else if (a == "--cutoff")
            cutoff = std::atoi(value().c_str());
        else if (a == "--sigma2")
            options.sigma2 = std::atof(value().c_str());
        else if (a == "--iterations")
            options.maxIterations = std::atoi(value().c_str());
        else if (a == "--threads")
            options.threads = std::atoi(value().c_str());
        else if (a == "--o-bias")
            setBias("O", std::atof(value().c_str()));
        else if (a == "--bias") {
            const std::string setting = value();
            const size_t eq = setting.find('=');
            if (eq == 0 || eq == std::string::npos || eq + 1 == setting.size()) {
                std::fprintf(stderr, "ner-train: --bias wants TAG=X, not %s\n", setting.c_str());
                return 2;
            }
            setBias(setting.substr(0, eq), std::atof(setting.c_str() + eq + 1));
        } else if (a == "--verbose")
            options.verbose = true;
        else if (a == "--right-to-left")
            order = ne_tagger::SearchOrder::RightToLeft;
        else if (a == "--all-outcomes")
            options.allOutcomesFrom = 1;
        else if (a == "--all-outcomes-from")
            options.allOutcomesFrom = std::atoi(value().c_str());
        else if (a == "--days") {
            if (!training::parseDayRange(value(), days)) {
                std::fprintf(stderr, "ner-train: bad day range %s\n", argv[k]);
                return 2;
            }
        } else {
            usage();
            return 2;
        }
    }
    if (corpus.empty() || (templatesPath.empty() && writeTagged.empty()) ||
        (out.empty() && textOut.empty() && dump.empty() && writeTagged.empty()) || options.sigma2 <= 0) {
        usage();
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        std::vector<training::Sentence> sentences;
        if (!(tagged ? training::readTaggedFile(corpus, days, sentences, error)
                     : training::readCorpus(corpus, days, sentences, error))) {
            std::fprintf(stderr, "ner-train: %s\n", error.c_str());
            return 1;
        }
        if (!writeTagged.empty()) {
            std::FILE* f = std::fopen(writeTagged.c_str(), "wb");
            bool written = f != nullptr;
            for (size_t k = 0; written && k < sentences.size(); ++k) {
                const std::string line = training::taggedLine(sentences[k]) + "\n";
                written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
            }
            if (f && std::fclose(f) != 0) written = false;
            if (!written) {
                std::fprintf(stderr, "ner-train: cannot write %s\n", writeTagged.c_str());
                return 1;
            }
            if (out.empty() && textOut.empty() && dump.empty()) return 0;
        }
        if (!extra.empty()) {
            std::vector<training::Sentence> more;
            if (!training::readTaggedFile(extra, days, more, error)) {
                std::fprintf(stderr, "ner-train: %s\n", error.c_str());
                return 1;
            }
            for (training::Sentence& s : more) {
                s.counted = false;
                sentences.push_back(std::move(s));
            }
        }
        ne_tagger::TemplateSet templates;
        if (common::Status read = templates.load(templatesPath); !read) {
            std::fprintf(stderr, "ner-train: %s: %s\n", templatesPath.c_str(), read.message().c_str());
            return 1;
        }
        if (order == ne_tagger::SearchOrder::RightToLeft)
            for (training::Sentence& s : sentences) ne_tagger::reverseForTraining(s.words, s.tags);
        const training::EventSet events = training::buildEvents(sentences, templates, cutoff);
        std::fprintf(stderr, "ner-train: days %s: %zu sentences, %zu events, %zu predicates (cutoff %d), %.1f s\n",
                     training::dayRangeText(days).c_str(), sentences.size(), events.size(),
                     events.predicateNames.size(), cutoff, secondsSince(start));
        if (!dump.empty()) {
            if (!training::writeEvents(events, dump)) {
                std::fprintf(stderr, "ner-train: cannot write %s\n", dump.c_str());
                return 1;
            }
            if (out.empty() && textOut.empty()) return 0;
        }
        const auto trainStart = std::chrono::steady_clock::now();
        training::TrainReport report;
        maxent::ModelData model = training::trainModel(events, options, report);
        std::fprintf(stderr,
                     "ner-train: %zu unique events, %zu parameters, %d iterations (status %d), objective %.3f, "
                     "training %.1f s\n",
                     report.uniqueEvents, report.parameters, report.iterations, report.status, report.objective,
                     secondsSince(trainStart));
        for (const auto& [tag, bias] : biases) {
            if (bias == 0.0) continue;
            const int slot = training::addOutcomeBias(model, templates, tag, bias);
            std::fprintf(stderr, "ner-train: score of %s %+g in every call (template slot %d, T-1)\n", tag.c_str(),
                         bias, slot);
        }
        if (!out.empty()) maxent::writeBinaryModel(out, model);
        if (!textOut.empty()) maxent::writeTextModel(textOut, model);
        if (!writeSearchFile(out.empty() ? textOut : out, order)) return 1;
        std::fprintf(stderr, "ner-train: total %.1f s\n", secondsSince(start));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ner-train: %s\n", e.what());
        return 1;
    }
    return 0;
}
