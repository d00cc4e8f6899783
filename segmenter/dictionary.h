// Dictionary: the segmenter's word frequencies and parts of speech: the tables' trie, with
// the edits of a word list of a resource set laid over it (words added, frequencies
// changed, words taken out with frequency 0), as jieba's own word lists edit its
// dictionary. Read-only after loading; shared by threads.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/status.h"
#include "segmenter/segmenter_tables.h"

namespace segmenter {

class Dictionary {
public:
    explicit Dictionary(std::shared_ptr<const SegmenterTables> tables);

    // Adds the words of a word list: UTF-8 lines "word [frequency] [tag]" (the tag in
    // lower-case Latin letters). A word with frequency 0 is taken out of the dictionary
    // and, in the default mode, never comes out of the HMM as one word. A line without a
    // frequency is refused (its frequency would depend on the words before it).
    common::Status addWordList(const std::string& path);

    // A position in the dictionary while a text is walked one character at a time: the
    // entry of the characters walked so far (a word or a prefix of one).
    struct Cursor {
        uint32_t base = 0;  // node of the tables' trie, 0: none
        uint32_t user = 0;  // node of the word list's trie, 0: none
        bool valid() const { return base != 0 || user != 0; }
    };
    // The entry of one more character (an invalid cursor: no entry starts so).
    Cursor start(char32_t cp) const;
    Cursor next(Cursor at, char32_t cp) const;
    // The frequency of the entry (0 for a prefix only, or a word taken out).
    uint64_t frequency(Cursor at) const;
    // log of frequency(at), 0 when that is 0.
    double logFrequency(Cursor at) const;
    uint32_t tag(Cursor at) const;  // kNoTag when the entry has none
    bool forcedSplit(Cursor at) const;

    // The same for a whole string (0, kNoTag, false for no entry).
    Cursor find(const char32_t* text, size_t n) const;
    uint64_t frequency(const char32_t* text, size_t n) const { return frequency(find(text, n)); }

    double logTotal() const { return logTotal_; }
    uint64_t total() const { return total_; }
    const std::vector<std::string>& tagNames() const { return tagNames_; }
    uint32_t tagId(const std::string& name) const;
    const SegmenterTables& tables() const { return *tables_; }

private:
    struct UserNode {
        char32_t codePoint = 0;
        uint32_t firstChild = 0, childCount = 0;
        bool isWord = false, forcedSplit = false;
        uint64_t frequency = 0;
        double logFrequency = 0;
        uint32_t tag = kNoTag;
    };
    uint32_t userChild(uint32_t n, char32_t cp) const;

    std::shared_ptr<const SegmenterTables> tables_;
    std::vector<UserNode> user_;  // node 0: the root
    std::vector<std::string> tagNames_;
    uint64_t total_;
    double logTotal_;
};

}  // namespace segmenter
