// The cuts of jieba 0.42.1, written from its algorithms over our tables:
//   PosCutter   words with parts of speech (its posseg cut): the most probable route
//               through the dictionary's words, and the joint part-of-speech HMM over
//               runs of single characters that make no word of the dictionary;
//   WordCutter  words only (its default cut, and the finer cut for search engines), with
//               the word HMM over such runs.
// Both take a text as code points and give tokens as offsets into it, in order, covering
// it; ties between equally probable routes and paths are broken as jieba breaks them.
// Neither allocates once its CutWork has grown to the longest text it has seen.
#pragma once
#include <cstdint>
#include <vector>

#include "segmenter/dictionary.h"

namespace segmenter {

// One token: text[start, end) and its part of speech (an index of the dictionary's
// tagNames(); kNoTag from WordCutter).
struct Token {
    uint32_t start, end;
    uint32_t tag;
};

// Working storage of one thread's cuts, kept from call to call.
struct CutWork {
    std::vector<uint32_t> dagFirst, dagEnds;
    std::vector<double> dagLogFrequencies;
    std::vector<double> routeLogProbability;
    std::vector<uint32_t> routeEnd;
    std::vector<double> scorePrevious, scoreCurrent;
    std::vector<uint32_t> stepFirst;
    std::vector<uint16_t> stepStates, stepBack, candidates, previous;
    std::vector<uint64_t> bits;
    std::vector<uint8_t> wordBack;
    std::vector<uint16_t> path;
    std::vector<Token> words;
};

class PosCutter {
public:
    explicit PosCutter(const Dictionary& dictionary);
    // Appends the tokens of text[0, n) to `out`; hmm: the HMM for runs of single
    // characters (else such runs of Latin letters and digits are one "eng" token).
    void cut(const char32_t* text, size_t n, bool hmm, CutWork& work, std::vector<Token>& out) const;

    uint32_t tagX() const { return x_; }
    uint32_t tagM() const { return m_; }
    uint32_t tagEng() const { return eng_; }

private:
    void cutBlock(const char32_t* s, uint32_t first, uint32_t last, bool hmm, CutWork& w,
                  std::vector<Token>& out) const;
    void flushSingles(const char32_t* s, uint32_t first, uint32_t last, CutWork& w, std::vector<Token>& out) const;
    void cutDetail(const char32_t* s, uint32_t first, uint32_t last, CutWork& w, std::vector<Token>& out) const;
    void hmmCut(const char32_t* s, uint32_t first, uint32_t last, CutWork& w, std::vector<Token>& out) const;
    uint32_t wordTag(const char32_t* s, uint32_t first, uint32_t last) const;

    const Dictionary& dictionary_;
    const SegmenterTables& tables_;
    uint32_t x_, m_, eng_;
};

class WordCutter {
public:
    explicit WordCutter(const Dictionary& dictionary);
    // jieba's default cut with its HMM: appends the words of text[0, n) to `out`.
    void cut(const char32_t* text, size_t n, CutWork& work, std::vector<Token>& out) const;
    // The cut for search engines: each word of cut(), preceded by the dictionary words of
    // two and then three characters inside it (tokens may overlap).
    void cutForSearch(const char32_t* text, size_t n, CutWork& work, std::vector<Token>& out) const;

private:
    void cutBlock(const char32_t* s, uint32_t first, uint32_t last, CutWork& w, std::vector<Token>& out) const;
    void flushSingles(const char32_t* s, uint32_t first, uint32_t last, CutWork& w, std::vector<Token>& out) const;
    void hmmCut(const char32_t* s, uint32_t first, uint32_t last, CutWork& w, std::vector<Token>& out) const;

    const Dictionary& dictionary_;
    const SegmenterTables& tables_;
};

// The most probable route through the dictionary's words of s[first, last): in
// w.routeEnd[k - first], the last character of the word that starts at k.
void bestRoute(const Dictionary& dictionary, const char32_t* s, uint32_t first, uint32_t last, CutWork& w);

}  // namespace segmenter
