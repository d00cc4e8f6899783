// SegmenterTables: the dictionary and the two HMMs the segmenter works with, read from
// the table file that segmenter/make_tables.py converts from jieba 0.42.1's data (MIT
// licence). The file is mapped read-only and checked once; one SegmenterTables serves
// every thread and every resource set of a process (shared()).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/status.h"
#include "segmenter/unicode_text.h"

namespace segmenter {

// One entry of the dictionary's trie: a word or a prefix of one (frequency 0). The
// children of a node are contiguous and in code point order.
constexpr uint32_t kNoTag = 0xFFFFFFFFu;
struct TrieNode {
    uint32_t codePoint;
    uint32_t frequency;
    uint32_t firstChild;
    uint32_t countAndTag;  // the number of children << 8 | the word's part of speech (0xFF: none)
    uint32_t childCount() const { return countAndTag >> 8; }
    // The word's part of speech, an index of tagNames(), or kNoTag.
    uint32_t tag() const { return (countAndTag & 0xFF) == 0xFF ? kNoTag : countAndTag & 0xFF; }
};

// A transition or emission of an HMM, as log probabilities.
struct TransitionEntry {
    uint32_t from, to;
    double logProbability;
};
struct EmissionEntry {
    uint32_t codePoint, state;
    double logProbability;
};
struct CharStateEntry {
    uint32_t codePoint, state;
};
// A state of the part-of-speech HMM: the character's place in its word (one of 'B', 'E',
// 'M', 'S') and the word's part of speech. States are numbered in the order of the pairs,
// which is how ties between paths are broken.
struct PosState {
    uint32_t place, tag;
};

// The word HMM's states, numbered in the order of their names.
enum WordState : uint32_t { kB = 0, kE = 1, kM = 2, kS = 3 };

// jieba's stand-in for the log of a probability it has no entry for.
constexpr double kMinLogProbability = -3.14e100;
constexpr uint32_t kNoGbk = 0xFFFF;

class SegmenterTables {
public:
    // Maps and checks the table file at `path`.
    static common::Status load(const std::string& path, std::shared_ptr<const SegmenterTables>& out);
    // The tables of `path`, loaded once per process and then shared.
    static common::Status shared(const std::string& path, std::shared_ptr<const SegmenterTables>& out);
    // Where the table file is: $ORVEK_SEGMENTER_TABLES, else share/orvek_nlp/segmenter.tables
    // beside the directory of the program or library this code is linked into.
    static std::string defaultPath();

    ~SegmenterTables();
    SegmenterTables(const SegmenterTables&) = delete;
    SegmenterTables& operator=(const SegmenterTables&) = delete;

    // Dictionary.
    const TrieNode* nodes() const { return nodes_; }
    size_t nodeCount() const { return nodeCount_; }
    // The root's child for `cp`, or 0 (the root itself: no such child).
    uint32_t rootChild(char32_t cp) const;
    // The child of node `n` for `cp`, or 0.
    uint32_t child(uint32_t n, char32_t cp) const;
    uint64_t total() const { return total_; }
    // Calls visit(word) for every word of the dictionary (an entry with a frequency above
    // 0), as UTF-8, in the trie's depth-first order.
    template <class Visit>
    void forEachWord(Visit&& visit) const;
    // The emissions of `cp` in state order, [first, last).
    const EmissionEntry* posEmissionsOf(char32_t cp, const EmissionEntry*& last) const {
        if (cp >= 0x10000) {
            last = posEmit_;
            return posEmit_;
        }
        last = posEmit_ + posEmitFirst_[cp + 1];
        return posEmit_ + posEmitFirst_[cp];
    }
    const std::vector<std::string>& tagNames() const { return tagNames_; }
    uint32_t tagId(const std::string& name) const;  // kNoTag when absent

    // Part-of-speech HMM.
    size_t posStateCount() const { return posStates_.size(); }
    const PosState& posState(uint32_t s) const { return posStates_[s]; }
    double posStart(uint32_t s) const { return posStart_[s]; }
    // log P(to | from), -infinity without an entry.
    double posTransition(uint32_t from, uint32_t to) const { return posTrans_[from * posStates_.size() + to]; }
    bool posHasSuccessors(uint32_t s) const { return posHasSuccessors_[s]; }
    // The successors of a state as a bit set of posBitWords() words.
    const uint64_t* posSuccessors(uint32_t s) const { return &posSuccessorBits_[s * posBitWords_]; }
    size_t posBitWords() const { return posBitWords_; }
    // log P(cp | s), kMinLogProbability without an entry.
    double posEmission(uint32_t s, char32_t cp) const;
    // The states jieba allows for `cp` as a bit set, or nullptr for a character it has no
    // list for (then every state).
    const uint64_t* posCharStates(char32_t cp) const;

    // Word HMM.
    double wordStart(uint32_t s) const { return wordStart_[s]; }
    double wordTransition(uint32_t from, uint32_t to) const { return wordTrans_[from * 4 + to]; }
    double wordEmission(uint32_t s, char32_t cp) const;

    // The GBK code of a code point (a byte below 0x80 for ASCII, lead << 8 | trail for two
    // bytes), or kNoGbk.
    uint32_t gbkCode(char32_t cp) const { return cp < 0x10000 ? gbk_[cp] : kNoGbk; }
    // Python's str.isspace and str.isdigit of one character (none outside the basic plane
    // has a GBK form, so the package's steps never ask there).
    bool isSpace(char32_t cp) const { return cp < 0x10000 && (classes_[cp] & 1) != 0; }
    bool isDigit(char32_t cp) const { return cp < 0x10000 && (classes_[cp] & 2) != 0; }

private:
    SegmenterTables() = default;
    common::Status parse(const std::string& path);

    void* map_ = nullptr;
    size_t mapSize_ = 0;
    const TrieNode* nodes_ = nullptr;
    size_t nodeCount_ = 0;
    std::vector<uint32_t> rootIndex_;  // BMP code point -> root child node, 0 for none
    uint64_t total_ = 0;
    std::vector<std::string> tagNames_;
    std::vector<PosState> posStates_;
    std::vector<double> posStart_, posTrans_;
    std::vector<uint8_t> posHasSuccessors_;
    size_t posBitWords_ = 0;
    std::vector<uint64_t> posSuccessorBits_;
    const EmissionEntry* posEmit_ = nullptr;
    std::vector<uint32_t> posEmitFirst_;       // by BMP code point, into posEmit_
    std::vector<uint32_t> posCharStateIndex_;  // BMP code point -> 1 + row of posCharStateBits_, 0 none
    std::vector<uint64_t> posCharStateBits_;
    double wordStart_[4] = {};
    double wordTrans_[16] = {};
    const EmissionEntry* wordEmit_ = nullptr;
    std::vector<uint32_t> wordEmitFirst_;
    const uint16_t* gbk_ = nullptr;
    const unsigned char* classes_ = nullptr;
};

template <class Visit>
void SegmenterTables::forEachWord(Visit&& visit) const {
    // Depth first with an explicit stack of (node, depth); the word so far in `word`.
    std::vector<std::pair<uint32_t, size_t>> stack;
    std::vector<size_t> lengths;  // the byte length of `word` at each depth
    std::string word;
    for (uint32_t c = nodes_[0].childCount(); c-- > 0;) stack.push_back({nodes_[0].firstChild + c, 0});
    while (!stack.empty()) {
        const auto [n, depth] = stack.back();
        stack.pop_back();
        lengths.resize(depth + 1);
        word.resize(depth == 0 ? 0 : lengths[depth - 1]);
        appendUtf8(nodes_[n].codePoint, word);
        lengths[depth] = word.size();
        if (nodes_[n].frequency != 0) visit(std::string_view(word));
        for (uint32_t c = nodes_[n].childCount(); c-- > 0;) stack.push_back({nodes_[n].firstChild + c, depth + 1});
    }
}

}  // namespace segmenter
