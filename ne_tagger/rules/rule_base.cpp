// Reading the rule list and the rule files into the RuleBase, and releasing the pattern
// texts. Loading happens once per loadResource and never overlaps tagging.
#include "ne_tagger/rules/rule_base.h"

#include <cstdio>
#include <cstring>

#include "common/lenient_number.h"
#include "common/line_reader.h"
#include "ne_tagger/messages.h"
#include "ne_tagger/report.h"
#include "ne_tagger/word_chars.h"

namespace ne_tagger {
namespace {

// The list file's name; on Linux it is joined to the resource directory with a slash.
constexpr const char* kRuleListName = "/rulefilelist.txt";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The list file is a stream of blank-separated tokens; line structure does not matter.
class TokenCursor {
public:
    explicit TokenCursor(std::string_view text) : text_(text) {}
    // Tokens are views into the text given to the constructor, so that text must outlive them. At
    // the end of the text the call returns false and leaves `token` as it was.
    bool next(std::string_view& token) {
        while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return false;
        size_t start = pos_;
        while (pos_ < text_.size() && !isBlank(text_[pos_])) ++pos_;
        token = text_.substr(start, pos_ - start);
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

common::Status ruleFileFailed() { return common::Status::failure(messages::kRuleLoadFailed); }

}  // namespace

// The result is a view into the argument. "n v n " gives "n v", while "n " holds a single space
// and comes back whole, trailing space included, so a lookup key for a one-tag pattern must carry
// that space too.
std::string_view patternKey(std::string_view pattern) {
    size_t first = pattern.find(' ');
    if (first == std::string_view::npos) return pattern;
    size_t second = pattern.find(' ', first + 1);
    if (second == std::string_view::npos) return pattern;
    return pattern.substr(0, second);
}

RuleBase::RuleBase() : table_(new PatternRule[kPatternSlots]) {}

common::Status RuleBase::loadRules(const std::string& dir) {
    std::string list;
    if (!common::readWholeFile(dir + kRuleListName, list)) return common::Status::failure(std::string());

    // The cursor and both views below point into `list`, which must stay unchanged until the loop
    // ends. An empty list succeeds, because `outcome` is tested only inside the loop.
    TokenCursor tokens(list);
    std::string_view name;
    std::string_view kindText;  // a final name without a kind keeps the previous kind text
    // A bad kind in the first entry therefore counts as a failure.
    common::Status outcome = ruleFileFailed();
    std::string path;
    while (tokens.next(name)) {
        std::string_view token;
        if (tokens.next(token)) kindText = token;
        const int kind = common::parseLenientInt(kindText);
        path.assign(dir).append(name);  // entries carry their own leading separator
        if (kind == kPatternTable) {
            outcome = loadPatternFile(path);
        } else if (kind > kPatternTable && kind < kRuleKindCount) {
            outcome = loadWordFile(path, kind);
        } else {
            // `outcome` keeps its earlier value here, so after a good entry an unknown kind costs
            // a notice and the loading goes on.
            reportNotice(stdout, messages::kRuleKindInvalid);
        }
        if (!outcome) return outcome;
    }
    return common::Status();
}

common::Status RuleBase::loadPatternFile(const std::string& path) {
    std::string content;
    if (!common::readWholeFile(path, content)) return ruleFileFailed();

    common::LineCursor lines(content);
    std::string_view line;
    int k = 0;
    bool toldFull = false;
    while (lines.next(line)) {
        if (line.empty()) continue;
        // Pattern, then "#", the weight, one character, "*", the class. Lines that lack
        // either mark have no defined fields and take no slot.
        const size_t hash = line.find('#');
        if (hash == std::string_view::npos) continue;
        // The search starts after "#", so a "*" inside the pattern itself does not end the weight.
        const size_t star = line.find('*', hash + 1);
        if (star == std::string_view::npos) continue;
        if (k >= kPatternSlots) {
            if (!toldFull) reportNotice(stderr, messages::kPatternTableFull);
            toldFull = true;
            continue;
        }

        // For "n v n #0.5 *2" the marks stand at 6 and 11: the pattern is "n v n " with its last
        // space, the weight text "0.5 " loses its final character, and the class is 2.
        const std::string_view pattern = line.substr(0, hash);
        std::string_view weightText = line.substr(hash + 1, star - hash - 1);
        // The character just before "*" is not part of the weight (a space when well formed).
        if (!weightText.empty()) weightText.remove_suffix(1);

        PatternRule& rule = table_[k];
        // The extra byte holds the NUL, which memcpy does not supply; indexSlot reads the text
        // back up to it, so it must be written before that call.
        rule.text.reset(new char[pattern.size() + 1]);
        std::memcpy(rule.text.get(), pattern.data(), pattern.size());
        rule.text[pattern.size()] = '\0';
        rule.weight = common::parseLenientDouble(weightText);
        rule.classNumber = common::parseLenientInt(line.substr(star + 1));
        indexSlot(k);
        ++k;
    }
    // The count never falls here: a shorter file loaded later leaves texts in the higher slots,
    // and releasePatterns frees only the slots below `filled_`.
    if (k > filled_) filled_ = k;
    return common::Status();
}

// A range spans from the first to the last slot of its key and may enclose slots of other keys:
// the same key in slots 4 and 7 gives (4, 7), whatever 5 and 6 hold. Users of a range must
// therefore still compare each pattern.
void RuleBase::indexSlot(int k) {
    const std::string_view key = patternKey(table_[k].text.get());
    auto found = patternIndex_.find(key);
    if (found == patternIndex_.end()) {
        patternIndex_.emplace(std::string(key), SlotRange(k, k));
    } else if (k > found->second.second) {
        found->second.second = k;
    }
}

// Entries add to what earlier files of the same kind left, and duplicates change nothing. The kind
// is stored as the map's value, which classOf returns as the class number. Word sets are numbered
// from kind 4, so kind 5 goes to wordSets_[1].
common::Status RuleBase::loadWordFile(const std::string& path, int kind) {
    std::string content;
    if (!common::readWholeFile(path, content)) return ruleFileFailed();

    common::LineCursor lines(content);
    std::string_view line;
    while (lines.next(line)) {
        if (line.empty()) continue;
        if (kind >= kNsEndWords && kind <= kNzEndWords) {
            classLists_[kind - kNsEndWords].emplace(std::string(line), kind);
        } else if (kind >= kBoundaryWords && kind <= kNsAbbreviations) {
            wordSets_[kind - kBoundaryWords].emplace(line);
        }
    }
    return common::Status();
}

common::Status RuleBase::loadEndChars(int classNumber, const std::string& path, const std::string& failure) {
    std::string content;
    // The range test comes first because the class number indexes `endChars_` below.
    if (classNumber < kNsEndWords || classNumber > kNzEndWords || !common::readWholeFile(path, content))
        return common::Status::failure(failure);
    common::LineCursor lines(content);
    std::string_view line;
    while (lines.next(line))
        if (!line.empty()) endChars_[classNumber - kNsEndWords].emplace(line);
    return common::Status();
}

void RuleBase::releasePatterns() {
    for (int k = 0; k < filled_; ++k) table_[k] = PatternRule();
    filled_ = 0;
    patternIndex_.clear();
}

// The slot array itself stays allocated, so slot() remains valid and shows empty slots until the
// next load.
void RuleBase::clear() {
    for (auto& list : classLists_) list.clear();
    for (auto& set : wordSets_) set.clear();
    for (auto& set : endChars_) set.clear();
    releasePatterns();
}

// The word list is asked before the end characters, and both ways give the same number. An empty
// word can match only through the list.
int RuleBase::classOf(ClassList list, std::string_view word) const {
    const auto& map = classLists_[int(list) - kNsEndWords];
    auto found = map.find(word);
    if (found != map.end()) return found->second;
    const auto& chars = endChars_[int(list) - kNsEndWords];
    if (!chars.empty() && !word.empty() && chars.find(gbkLastChars(word, 1)) != chars.end()) return int(list);
    return -1;
}

bool RuleBase::contains(WordSet set, std::string_view word) const {
    const auto& words = wordSets_[int(set) - kBoundaryWords];
    return words.find(word) != words.end();
}

// (0, 0) is also the range of a key found in slot 0 alone, so the result does not tell a hit from
// a miss; the text of slot 0, null when empty, has to decide.
SlotRange RuleBase::lookupPattern(std::string_view key) const {
    auto found = patternIndex_.find(key);
    return found == patternIndex_.end() ? SlotRange(0, 0) : found->second;
}

}  // namespace ne_tagger
