// RawTextSegmenter: raw text to the tagger's input, the steps of the raw-text resources:
// look-alikes of GBK characters and full-width digits and Latin letters folded (one
// character for one, so offsets stay), sentences ended after 。！？!?；; and at line
// breaks, chunks without blanks or characters that have no GBK form, the part-of-speech
// cut of each chunk, numerals and date units split off, and each token's part of speech
// in the tag set the resources were trained on (their lexicon's tag for a word it knows,
// else the segmenter's, mapped to the platform's and marked as the resources' settings
// say). Read-only after loading; shared by threads, each with a RawTextWork of its own.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/status.h"
#include "segmenter/dictionary.h"
#include "segmenter/jieba_cut.h"
#include "segmenter/word_map.h"

namespace segmenter {

// The segmenter settings of a raw-text resource directory: Segmenter.txt ("hmm 0|1",
// "unknown-tags TAG,TAG", "new-word-tags TAG,TAG", "units words|chars"), the word list
// SegmenterWords.txt and the part-of-speech lexicon SegmenterTags.txt, each used when
// present. With "units chars" the tagger reads characters, not words: each token is cut
// into its characters, each with its token's part of speech and its place in the token
// ("ns_B", "ns_M", "ns_E"; "ns_S" alone); the last character (and a character alone)
// also carries the part of speech of the token before it in the sentence ("n_E<ns",
// "^" at the start), so that 局 of 公安局 sees the place before its word.
struct RawTextSettings {
    bool hmm = true;
    bool characters = false;           // "units chars"
    std::string wordList, posLexicon;  // paths, empty for none
    std::unordered_set<std::string> unknownTags, newWordTags;
};
common::Status readRawTextSettings(const std::string& dir, RawTextSettings& settings);

// One token of raw text: text[start, end) in code points, its part of speech an index of
// RawTextSegmenter::posNames().
struct RawToken {
    uint32_t start, end;
    uint32_t pos;
};
// One sentence: tokens [firstToken, firstToken + tokenCount).
struct RawSentence {
    uint32_t firstToken, tokenCount;
};

struct RawTextWork {
    std::vector<char32_t> folded;
    CutWork cut;
    std::vector<Token> pieces, split;
};

class RawTextSegmenter {
public:
    static common::Status open(std::shared_ptr<const SegmenterTables> tables, const RawTextSettings& settings,
                               std::unique_ptr<RawTextSegmenter>& out);

    // The sentences and tokens of text[0, n) (code points), appended to the two lists.
    // Whitespace and characters with no GBK form belong to no token; every other
    // character belongs to exactly one, in text order (with characters as units, one
    // token per character). Fails only when a cut does not
    // give back the text's own characters (which would move every offset after it).
    common::Status segment(const char32_t* text, size_t n, RawTextWork& work, std::vector<RawToken>& tokens,
                           std::vector<RawSentence>& sentences) const;

    // The tagger's input for one sentence, in GBK: "word/pos word/pos", the words as the
    // tagger sees them (folded). The text must hold no NUL.
    void taggerInput(const char32_t* text, const RawToken* tokens, size_t count, std::string& gbk) const;
    // The word of a token as the tagger sees it, in UTF-8.
    void word(const char32_t* text, const RawToken& token, std::string& utf8) const;

    const std::vector<std::string>& posNames() const { return posNames_; }
    const SegmenterTables& tables() const { return *tables_; }
    const Dictionary& dictionary() const { return dictionary_; }

private:
    explicit RawTextSegmenter(std::shared_ptr<const SegmenterTables> tables)
        : tables_(std::move(tables)), dictionary_(tables_), cutter_(dictionary_) {}
    uint32_t posOf(const std::string& name);

    std::shared_ptr<const SegmenterTables> tables_;
    Dictionary dictionary_;
    PosCutter cutter_;
    bool hmm_ = true;
    bool characters_ = false;
    std::vector<std::string> posNames_, posGbk_;
    // With characters, as indices of posNames_: per part of speech, those of its first and
    // inner characters (B, M), and per pair of it and the part of speech before it (or none),
    // those of its last character and of a character alone (E, S): lastCharPos().
    std::vector<std::array<uint32_t, 2>> charPos_;
    std::vector<std::array<uint32_t, 2>> lastCharPos_;
    size_t wordPosCount_ = 0;
    const std::array<uint32_t, 2>& lastCharPos(uint32_t pos, uint32_t before) const {
        return lastCharPos_[size_t(pos) * (wordPosCount_ + 1) + (before == kNoTag ? 0 : before + 1)];
    }
    std::unordered_map<std::string, uint32_t> posIndex_;
    // Per tag of the dictionary: its part of speech, and the one of a word the dictionary
    // lacks (the "made up" mark), as indices of posNames_.
    std::vector<uint32_t> markedPos_, newWordPos_;
    WordMap lexicon_;  // word (folded) -> index of posNames_
    uint32_t tagM_ = kNoTag, tagMq_ = kNoTag, tagQ_ = kNoTag;
};

// The platform's tag for one of jieba's part-of-speech tags (nr -> nh, nt -> ni, t -> nt,
// jieba's refinements folded back into the corpus's tags, its nz as "nzj").
std::string platformTag(const std::string& jiebaTag);

}  // namespace segmenter
