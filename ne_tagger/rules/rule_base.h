// RuleBase: the hand-written knowledge of the tagger, read once from the rule files named in
// "rulefilelist.txt": three class lists of entity end words, eight word sets, and a fixed
// table of weighted part-of-speech patterns with its index by the patterns' first two tags.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "common/status.h"

namespace ne_tagger {

// The kinds of rule file, as numbered in the list file.
enum RuleKind : int {
    kPatternTable = 0,
    kNsEndWords = 1,
    kNiEndWords = 2,
    kNzEndWords = 3,
    kBoundaryWords = 4,
    kNhCueWords = 5,
    kTimeExclusions = 6,
    kNumberFollowers = 7,
    kNumberExclusions = 8,
    kNiStartWords = 9,
    kNiAbbreviations = 10,
    kNsAbbreviations = 11,
    kRuleKindCount = 12,
};

// The class numbers of the class lists: 1 Ns, 2 Ni, 3 Nz.
enum class ClassList : int { NsEndWords = kNsEndWords, NiEndWords = kNiEndWords, NzEndWords = kNzEndWords };

enum class WordSet : int {
    BoundaryWords = kBoundaryWords,
    NhCueWords = kNhCueWords,
    TimeExclusions = kTimeExclusions,
    NumberFollowers = kNumberFollowers,
    NumberExclusions = kNumberExclusions,
    NiStartWords = kNiStartWords,
    NiAbbreviations = kNiAbbreviations,
    NsAbbreviations = kNsAbbreviations,
};

// One slot of the pattern table. An empty slot has no text.
struct PatternRule {
    std::unique_ptr<char[]> text;  // tags each followed by one space, NUL-terminated
    double weight = 0.0;
    int32_t classNumber = 0;
};

// The first and last slot whose pattern has a given key; (0, 0) when the key is unknown.
using SlotRange = std::pair<int32_t, int32_t>;

// The key a pattern is indexed under: its text up to, not including, the second space (the
// whole text when it holds fewer than two spaces).
std::string_view patternKey(std::string_view pattern);

class RuleBase {
public:
    static constexpr int kPatternSlots = 3570;

    RuleBase();  // allocates the pattern table once

    // Reads dir + "/rulefilelist.txt" and the rule files it names (each joined to `dir` as
    // written). Ok when the list was read to its end; fails without a message when the list
    // cannot be opened, and with "加载规则文件有误!" when a rule file failed. What was loaded
    // before a failure stays loaded. An entry of an unknown kind is said on standard output
    // as the loading goes on, a full pattern table on standard error (report.h).
    common::Status loadRules(const std::string& dir);

    // One pattern file (kind 0) into the table from slot 0, or one word file into the list
    // or set of `kind` (1 to 11). Fail (with the rule loading message) only when the file
    // cannot be opened.
    common::Status loadPatternFile(const std::string& path);
    common::Status loadWordFile(const std::string& path, int kind);

    // End characters of a class (1 Ns, 2 Ni, 3 Nz), one per line, as "Search.txt" names
    // them for resource sets of our own: a word whose last character is listed counts as
    // an end word of the class, as if it were in that class's end-word list. They reach
    // the words that the lists cannot name, such as organisations ending in an unseen
    // word. Fails with `failure` as the message when the file cannot be read.
    common::Status loadEndChars(int classNumber, const std::string& path, const std::string& failure);

    // Frees the pattern texts and forgets the index, so no lookup reaches an emptied slot.
    // The word lists stay.
    void releasePatterns();

    // Empties everything (word lists, pattern texts, index): a reload starts from here.
    void clear();

    // The list's class number when `word` is in it or its last character is one of the
    // class's end characters, -1 otherwise.
    int classOf(ClassList list, std::string_view word) const;
    bool contains(WordSet set, std::string_view word) const;

    SlotRange lookupPattern(std::string_view key) const;
    // Slot k (0 <= k < kPatternSlots); its text is null when the slot is empty.
    const PatternRule& slot(int k) const { return table_[k]; }
    int filledSlots() const { return filled_; }

private:
    void indexSlot(int k);

    std::map<std::string, int, std::less<>> classLists_[3];  // kinds 1 to 3
    std::set<std::string, std::less<>> wordSets_[8];         // kinds 4 to 11
    std::set<std::string, std::less<>> endChars_[3];         // classes 1 to 3 (loadEndChars)
    std::unique_ptr<PatternRule[]> table_;
    std::map<std::string, SlotRange, std::less<>> patternIndex_;
    int filled_ = 0;  // slots at or beyond this hold no text
};

}  // namespace ne_tagger
