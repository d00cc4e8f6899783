// ner-eval: entity-level precision, recall and F1 of a tagger resource directory on days of
// the corpus. Three tables:
//  - the model alone: the beam search over the directory's templates and model, no rule
//    pass (the library's own tagging code, called directly);
//  - the model through the exported NERtesting path with no rule files (the rule pass then
//    runs with empty word lists: time, date and number rules only);
//  - the model with the directory's rules, through NERtesting (left out when the directory
//    has no "rulefilelist.txt").
//
// Before them, the names that the part-of-speech tags alone give (posOnlyTags), which shows
// what the model adds.
//
//   ner-eval --resources DIR --corpus FILE [--days 21-24] [--errors FILE] [--rule-errors FILE]
//            [--scores] [--no-bare] [--tagged]
// --tagged reads FILE as pre-tagged sentences (the form ner-train --write-tagged writes).
// --errors writes the sentences whose names the model alone gets wrong (UTF-8),
// --rule-errors those the model with the rules gets wrong. --scores adds the counts as
// "SCORE" lines (Scorer::scoreLines; systems pos, model, bare, rules) for the fold runner;
// --no-bare leaves out the table without rule files.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "ne_tagger/beam.h"
#include "ne_tagger/search_order.h"
#include "ne_tagger/maxent/maxent_model.h"
#include "ne_tagger/ne_tagger.h"
#include "ne_tagger/templates.h"
#include "training/ner/corpus.h"
#include "training/ner/scorer.h"

namespace fs = std::filesystem;

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: ner-eval --resources DIR --corpus FILE [--days 21-24] [--errors FILE]\n"
                 "                [--rule-errors FILE] [--scores] [--no-bare] [--tagged]\n");
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes the sentence to `errors` (UTF-8, word/pos#gold|tagged) when the names of `tags`
// differ from the gold ones.
void writeErrors(std::FILE* errors, const training::Sentence& s, const std::vector<std::string>& tags) {
    if (!errors || tags == s.tags) return;
    auto isName = [](const std::string& tag) {
        return tag.find('N') != std::string::npos && std::string("hsiz").find(tag.back()) != std::string::npos;
    };
    std::string line;
    bool differs = false;
    for (size_t k = 0; k < tags.size(); ++k) {
        line += common::toUtf8(s.words[k].word) + "/" + s.words[k].pos + "#" + s.tags[k];
        if (tags[k] != s.tags[k] && (isName(s.tags[k]) || isName(tags[k]))) line += "|" + tags[k], differs = true;
        line += ' ';
    }
    if (differs) std::fprintf(errors, "%s\n", line.c_str());
}

// Tags every sentence with the beam search alone; the sentences with wrong names go to
// `errors` when it is set.
bool scoreModelAlone(const std::string& dir, const std::vector<training::Sentence>& sentences, training::Scorer& scorer,
                     std::FILE* errors) {
    ne_tagger::TemplateSet templates;
    if (common::Status read = templates.load(dir + "/Template.dic"); !read) {
        std::fprintf(stderr, "ner-eval: %s/Template.dic: %s\n", dir.c_str(), read.message().c_str());
        return false;
    }
    maxent::MaxentModel model;
    if (common::Status read = model.load(dir + "/MEneBIO"); !read) {
        std::fprintf(stderr, "ner-eval: %s/MEneBIO: %s\n", dir.c_str(), read.message().c_str());
        return false;
    }
    ne_tagger::SearchSettings search;
    if (common::Status read = ne_tagger::loadSearchSettings(dir, search); !read) {
        std::fprintf(stderr, "ner-eval: %s\n", read.message().c_str());
        return false;
    }
    ne_tagger::TagFeatureIds tagIds;
    tagIds.build(model, templates);
    ne_tagger::Beam beam;
    std::vector<ne_tagger::WordRecord> words;
    std::vector<std::string> reversed, tags;
    for (const training::Sentence& s : sentences) {
        words = s.words;
        ne_tagger::searchBestPath(beam, model, templates, tagIds, search, words, reversed);
        tags.assign(reversed.rbegin(), reversed.rend());
        scorer.add(s.tags, tags);
        writeErrors(errors, s, tags);
    }
    return true;
}

// Tags every sentence through NERtestingN (default output form, one "w/p#TAG" per word)
// with the resources already loaded. Returns the number of outputs that could not be read
// back word by word (scored as untagged). Sentences with wrong names go to `errors` when it
// is set.
long scoreExported(const std::vector<training::Sentence>& sentences, training::Scorer& scorer,
                   std::FILE* errors = nullptr) {
    void* recogniser = CreateNErecoger();
    long unreadable = 0;
    std::vector<char> out;
    std::vector<std::string> tags;
    for (const training::Sentence& s : sentences) {
        const std::string text = training::sentenceText(s);
        out.resize(text.size() + 8 * s.words.size() + 16);
        const int size = NERtestingN(recogniser, text.c_str(), out.data(), out.size(), 2);
        if (size >= 0 && size_t(size) >= out.size()) {
            out.resize(size_t(size) + 1);
            NERtestingN(recogniser, text.c_str(), out.data(), out.size(), 2);
        }
        // Word k is written as its word, "/", its part of speech, "#", its tag and a space.
        tags.assign(s.words.size(), "O");
        const std::string_view result(out.data());
        size_t pos = 0;
        bool ok = true;
        for (size_t k = 0; k < s.words.size() && ok; ++k) {
            const std::string prefix = s.words[k].word + "/" + s.words[k].pos + "#";
            if (result.compare(pos, prefix.size(), prefix) != 0) {
                ok = false;
                break;
            }
            pos += prefix.size();
            const size_t space = result.find(' ', pos);
            if (space == std::string_view::npos) {
                ok = false;
                break;
            }
            tags[k] = training::plainTag(result.substr(pos, space - pos));
            pos = space + 1;
        }
        if (!ok || pos != result.size()) {
            ++unreadable;
            tags.assign(s.words.size(), "O");
        }
        scorer.add(s.tags, tags);
        writeErrors(errors, s, tags);
    }
    ReleaseNErecoger(recogniser);
    return unreadable;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir, corpus, errorsPath, ruleErrorsPath;
    bool scoreLines = false, withBare = true, tagged = false;
    training::DayRange days{21, 24};
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (k + 1 < argc && a == "--resources")
            dir = argv[++k];
        else if (k + 1 < argc && a == "--corpus")
            corpus = argv[++k];
        else if (k + 1 < argc && a == "--errors")
            errorsPath = argv[++k];
        else if (k + 1 < argc && a == "--rule-errors")
            ruleErrorsPath = argv[++k];
        else if (a == "--scores")
            scoreLines = true;
        else if (a == "--no-bare")
            withBare = false;
        else if (a == "--tagged")
            tagged = true;
        else if (k + 1 < argc && a == "--days") {
            if (!training::parseDayRange(argv[++k], days)) {
                std::fprintf(stderr, "ner-eval: bad day range %s\n", argv[k]);
                return 2;
            }
        } else {
            usage();
            return 2;
        }
    }
    if (dir.empty() || corpus.empty()) {
        usage();
        return 2;
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::vector<training::Sentence> sentences;
    std::string error;
    if (!(tagged ? training::readTaggedFile(corpus, days, sentences, error)
                 : training::readCorpus(corpus, days, sentences, error))) {
        std::fprintf(stderr, "ner-eval: %s\n", error.c_str());
        return 1;
    }
    size_t words = 0;
    for (const auto& s : sentences) words += s.words.size();
    std::printf("Days %s: %zu sentences, %zu words; resources %s\n\n", training::dayRangeText(days).c_str(),
                sentences.size(), words, dir.c_str());
    std::string scores;  // the SCORE lines, printed last

    training::Scorer posOnly;
    std::vector<std::string> pos;
    for (const training::Sentence& s : sentences) {
        pos.clear();
        for (const ne_tagger::WordRecord& w : s.words) pos.push_back(w.pos);
        posOnly.add(s.tags, training::posOnlyTags(pos));
    }
    std::printf("%s\n", posOnly.table("Part-of-speech tags alone (nh ns ni nz words as names)").c_str());
    scores += posOnly.scoreLines("pos");

    try {
        auto start = std::chrono::steady_clock::now();
        training::Scorer alone;
        std::FILE* errors = errorsPath.empty() ? nullptr : std::fopen(errorsPath.c_str(), "w");
        const bool scored = scoreModelAlone(dir, sentences, alone, errors);
        if (errors) std::fclose(errors);
        if (!scored) return 1;
        std::printf("%s  (%.1f s)\n\n", alone.table("Model alone (beam search, no rule pass)").c_str(),
                    secondsSince(start));
        scores += alone.scoreLines("model");

        if (withBare) {
            // A directory holding only the templates, the model and its search direction: no
            // rule list.
            char scratch[] = "/tmp/ner-eval-XXXXXX";
            if (!mkdtemp(scratch)) {
                std::fprintf(stderr, "ner-eval: cannot make a scratch directory\n");
                return 1;
            }
            const fs::path bare(scratch);
            fs::copy_file(dir + "/Template.dic", bare / "Template.dic");
            fs::create_symlink(fs::absolute(dir + "/MEneBIO"), bare / "MEneBIO");
            if (fs::exists(dir + "/Search.txt")) fs::copy_file(dir + "/Search.txt", bare / "Search.txt");
            start = std::chrono::steady_clock::now();
            const int loaded = loadResource(bare.c_str());
            fs::remove_all(bare);
            if (loaded != 1) {
                std::fprintf(stderr, "ner-eval: the library could not load %s\n", dir.c_str());
                return 1;
            }
            training::Scorer noRules;
            const long unreadable = scoreExported(sentences, noRules);
            std::printf("%s  (%.1f s%s)\n\n", noRules.table("NERtesting without rule files").c_str(),
                        secondsSince(start), unreadable ? ", some outputs unreadable" : "");
            scores += noRules.scoreLines("bare");
        }
        if (fs::exists(dir + "/rulefilelist.txt")) {
            start = std::chrono::steady_clock::now();
            if (loadResource(dir.c_str()) != 1) {
                std::fprintf(stderr, "ner-eval: the library could not load %s\n", dir.c_str());
                return 1;
            }
            training::Scorer withRules;
            std::FILE* ruleErrors = ruleErrorsPath.empty() ? nullptr : std::fopen(ruleErrorsPath.c_str(), "w");
            const long unreadable = scoreExported(sentences, withRules, ruleErrors);
            if (ruleErrors) std::fclose(ruleErrors);
            std::printf("%s  (%.1f s%s)\n", withRules.table("NERtesting with the rules (model + rules)").c_str(),
                        secondsSince(start), unreadable ? ", some outputs unreadable" : "");
            scores += withRules.scoreLines("rules");
        } else {
            std::printf("(no rulefilelist.txt in %s: no table with rules)\n", dir.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ner-eval: %s\n", e.what());
        return 1;
    }
    if (scoreLines) std::printf("\n%s", scores.c_str());
    return 0;
}
