// TextClassifier: the category of raw UTF-8 text: jieba's default cut (for a model with
// character n-grams) or its cut for search engines (a words-only model), blanks and words
// without a GBK form left out, then a ClassifierEngine. Safe from many threads.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "client/classifier_engine.h"
#include "segmenter/jieba_cut.h"

namespace client {

class TextClassifier {
public:
    static std::unique_ptr<TextClassifier> open(std::string dir, LoadOutcome& outcome, std::string& message);

    // The words of the text as the model was trained on them, in GBK.
    common::Status words(std::string_view utf8, std::vector<std::string>& gbkWords) const;
    // The category (UTF-8) and, with k > 0, the k most probable classes (UTF-8 names).
    common::Status classify(std::string_view utf8, int k, std::string& label, std::vector<RankedClass>& ranked) const;

    const ClassifierEngine& engine() const { return *engine_; }

private:
    TextClassifier() = default;
    std::unique_ptr<ClassifierEngine> engine_;
    std::shared_ptr<const segmenter::SegmenterTables> tables_;
    std::unique_ptr<segmenter::Dictionary> dictionary_;
    std::unique_ptr<segmenter::WordCutter> cutter_;
};

// The words of raw UTF-8 text as a classifier takes them, in GBK: jieba's default cut, or
// with `search` its cut for search engines, blanks and words with a character that has no
// GBK form left out. Fails for text that is not UTF-8 or holds a NUL.
common::Status classifierWords(const segmenter::WordCutter& cutter, const segmenter::SegmenterTables& tables,
                               std::string_view utf8, bool search, std::vector<std::string>& gbkWords);

// GBK text (the libraries' labels and class names) as UTF-8, a bad byte as U+FFFD.
std::string gbkLabelToUtf8(const std::string& gbk);

}  // namespace client
