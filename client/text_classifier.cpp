/*
 * Turns raw UTF-8 text into the GBK words a classifier engine takes, runs the engine and gives its
 * GBK names back as UTF-8. open builds the parts in the order they depend on each other: engine,
 * shared tables, dictionary, cutter. classify goes through words to classifierWords, then to the
 * engine, and last to gbkLabelToUtf8. Those two helpers are free functions, so they also work
 * without an engine. Buffers for decoding and cutting are thread-local, so concurrent calls do not
 * share them.
 */
#include "client/text_classifier.h"

#include <cstdio>
#include <cstdlib>

#include "client/text_tagger.h"
#include "common/gbk.h"
#include "segmenter/unicode_text.h"

namespace client {

std::unique_ptr<TextClassifier> TextClassifier::open(std::string dir, LoadOutcome& outcome, std::string& message) {
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<TextClassifier> c(new TextClassifier());
    c->engine_ = ClassifierEngine::open(dir, outcome, message);
    if (!c->engine_) return nullptr;
    common::Status status = segmenter::SegmenterTables::shared(segmenter::SegmenterTables::defaultPath(), c->tables_);
    if (!status.ok()) {
        // The engine did open, so outcome and message have to be set again for the failure of the
        // tables.
        outcome = LoadOutcome::Broken;
        message = status.message();
        return nullptr;
    }
    c->dictionary_ = std::make_unique<segmenter::Dictionary>(c->tables_);
    // The cutter is made from the dictionary, which is on the heap and declared before it, and is
    // therefore destroyed after it.
    c->cutter_ = std::make_unique<segmenter::WordCutter>(*c->dictionary_);
    outcome = LoadOutcome::Loaded;
    return c;
}

common::Status classifierWords(const segmenter::WordCutter& cutter, const segmenter::SegmenterTables& tables,
                               std::string_view utf8, bool search, std::vector<std::string>& gbkWords) {
    gbkWords.clear();
    thread_local std::vector<char32_t> text;
    thread_local std::vector<uint32_t> offsets;
    common::Status status = decodeText(utf8, text, offsets);
    if (!status.ok()) return status;
    thread_local segmenter::CutWork work;
    thread_local std::vector<segmenter::Token> tokens;
    // The vector outlives the call, so the tokens of this thread's last text must go first.
    tokens.clear();
    if (search)
        cutter.cutForSearch(text.data(), text.size(), work, tokens);
    else
        cutter.cut(text.data(), text.size(), work, tokens);
    std::string gbk;
    for (const segmenter::Token& t : tokens) {
        gbk.clear();
        bool usable = true;
        // One blank or one character without a GBK code drops the whole word. gbk may then hold
        // the bytes of earlier characters, so usable is tested before it is stored.
        for (uint32_t k = t.start; k < t.end && usable; ++k) {
            const uint32_t code = tables.gbkCode(text[k]);
            if (segmenter::isPythonSpace(text[k]) || code == segmenter::kNoGbk) {
                usable = false;
            } else if (code < 0x80) {
                gbk.push_back(char(code));
            } else {
                // Two-byte codes go out high byte first: 0xB0A1 becomes B0 A1.
                gbk.push_back(char(code >> 8));
                gbk.push_back(char(code & 0xFF));
            }
        }
        if (usable && !gbk.empty()) gbkWords.push_back(gbk);
    }
    return common::Status();
}

common::Status TextClassifier::words(std::string_view utf8, std::vector<std::string>& gbkWords) const {
    // A model without character n-grams gets the search cut.
    return classifierWords(*cutter_, *tables_, utf8, !engine_->scheme().withChars(), gbkWords);
}

std::string gbkLabelToUtf8(const std::string& gbk) {
    std::string out;
    if (common::gbkToUtf8(gbk, out)) return out;
    // A byte that is no GBK: the rest character by character, bad ones as U+FFFD.
    out.clear();
    std::string piece;
    for (size_t k = 0; k < gbk.size();) {
        // A byte from 0x81 up takes the next one with it, if there is one. For 41 B0 A1 FF the
        // pieces are 41, B0 A1 and FF, and the last gives U+FFFD. A bad pair gives one U+FFFD for
        // both bytes.
        const size_t len = (static_cast<unsigned char>(gbk[k]) >= 0x81 && k + 1 < gbk.size()) ? 2 : 1;
        if (common::gbkToUtf8(gbk.substr(k, len), piece)) {
            out += piece;
        } else {
            out += "\xEF\xBF\xBD";
        }
        k += len;
    }
    return out;
}

common::Status TextClassifier::classify(std::string_view utf8, int k, std::string& label,
                                        std::vector<RankedClass>& ranked) const {
    std::vector<std::string> gbkWords;
    common::Status status = words(utf8, gbkWords);
    if (!status.ok()) return status;
    std::string gbkLabel;
    ranked.clear();
    if (k > 0)
        status = engine_->classify(gbkWords, gbkLabel, ranked);
    else
        status = engine_->classify(gbkWords, gbkLabel);
    if (!status.ok()) return status;
    label = gbkLabelToUtf8(gbkLabel);
    // Keeps the first k, which relies on the engine ranking the most probable first.
    if (k > 0 && ranked.size() > size_t(k)) ranked.resize(size_t(k));
    for (RankedClass& c : ranked) {
        c.name = gbkLabelToUtf8(c.name);
        // Six significant digits, as the ranking of the word-list call writes them.
        char digits[32];
        // 0.123456789 becomes "0.123457" and is read back as that number.
        std::snprintf(digits, sizeof digits, "%.6g", c.probability);
        c.probability = std::strtod(digits, nullptr);
    }
    return common::Status();
}

}  // namespace client
