// ner-eval: entity-level precision, recall and F1 of a tagger resource directory on days of
// the corpus. Three tables:
//  - the model alone: the beam search over the directory's templates and model, no rule
//    pass (the library's own tagging code, called directly);
//  - the model and the rule pass with no rule files (an empty rule list: the rule pass then
//    runs with empty word lists, time, date and number rules only);
//  - the model and the rule pass with the directory's rules (left out when the directory
//    has no "rulefilelist.txt").
// The last two tag through the client layer's engine, which gives one tag per word: the
// recogniser that the tagger's entry points run.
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

#include "client/tagger_engine.h"
#include "common/gbk.h"
#include "ne_tagger/beam.h"
#include "ne_tagger/search_order.h"
#include "ne_tagger/maxent/maxent_model.h"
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
    std::vector<std::string> tags;
    for (const training::Sentence& s : sentences) {
        words = s.words;
        ne_tagger::searchBestPath(beam, model, templates, tagIds, search, words, tags);
        scorer.add(s.tags, tags);
        writeErrors(errors, s, tags);
    }
    return true;
}

// Tags every sentence with the recogniser of `engine` (the model, then the rule pass, as
// the tagger's entry points run them), one tag per word. Returns the number of sentences
// whose tags did not come one per word (scored as untagged). Sentences with wrong names go
// to `errors` when it is set.
long scoreWithRulePass(const client::TaggerEngine& engine, const std::vector<training::Sentence>& sentences,
                       training::Scorer& scorer, std::FILE* errors = nullptr) {
    long unreadable = 0;
    std::vector<std::string> found, tags;
    for (const training::Sentence& s : sentences) {
        engine.tags(training::sentenceText(s), found);
        tags.assign(s.words.size(), "O");
        if (found.size() == s.words.size()) {
            for (size_t k = 0; k < found.size(); ++k) tags[k] = training::plainTag(found[k]);
        } else {
            ++unreadable;
        }
        scorer.add(s.tags, tags);
        writeErrors(errors, s, tags);
    }
    return unreadable;
}

// The engine of `dir` with every entity group on, or null after saying why.
std::unique_ptr<client::TaggerEngine> openEngine(const std::string& dir, const std::string& shownAs) {
    client::LoadOutcome outcome;
    std::string message;
    std::unique_ptr<client::TaggerEngine> engine =
        client::TaggerEngine::open(dir, ne_tagger::TagOptions(), outcome, message);
    if (!engine) std::fprintf(stderr, "ner-eval: %s: %s\n", shownAs.c_str(), message.c_str());
    return engine;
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
            // The directory's files with an empty rule list: the templates, the model and its
            // search settings (with the end characters they name), but no rule file read.
            char scratch[] = "/tmp/ner-eval-XXXXXX";
            if (!mkdtemp(scratch)) {
                std::fprintf(stderr, "ner-eval: cannot make a scratch directory\n");
                return 1;
            }
            const fs::path bare(scratch);
            for (const fs::directory_entry& file : fs::directory_iterator(dir))
                if (file.path().filename() != "rulefilelist.txt")
                    fs::create_symlink(fs::absolute(file.path()), bare / file.path().filename());
            std::FILE* emptyList = std::fopen((bare / "rulefilelist.txt").c_str(), "w");
            if (emptyList) std::fclose(emptyList);
            start = std::chrono::steady_clock::now();
            const std::unique_ptr<client::TaggerEngine> engine = openEngine(bare.string(), dir + " without rules");
            fs::remove_all(bare);
            if (!engine) return 1;
            training::Scorer noRules;
            const long unreadable = scoreWithRulePass(*engine, sentences, noRules);
            std::printf("%s  (%.1f s%s)\n\n", noRules.table("Model and rule pass, no rule files").c_str(),
                        secondsSince(start), unreadable ? ", some sentences not tagged word by word" : "");
            scores += noRules.scoreLines("bare");
        }
        if (fs::exists(dir + "/rulefilelist.txt")) {
            start = std::chrono::steady_clock::now();
            const std::unique_ptr<client::TaggerEngine> engine = openEngine(dir, dir);
            if (!engine) return 1;
            training::Scorer withRules;
            std::FILE* ruleErrors = ruleErrorsPath.empty() ? nullptr : std::fopen(ruleErrorsPath.c_str(), "w");
            const long unreadable = scoreWithRulePass(*engine, sentences, withRules, ruleErrors);
            if (ruleErrors) std::fclose(ruleErrors);
            std::printf("%s  (%.1f s%s)\n", withRules.table("Model and rule pass with the rules").c_str(),
                        secondsSince(start), unreadable ? ", some sentences not tagged word by word" : "");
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
