// The time, date and number steps of the rule pass: a run of "nt" words is marked as a date,
// a time or a number by the date and time characters inside its words; a run of numbers and
// measure words followed by the decade word becomes a date.
#include <string_view>

#include "ne_tagger/rules/entity_assembler.h"
#include "ne_tagger/rules/time_number_rules.h"
#include "ne_tagger/tag_set.h"

namespace ne_tagger {
namespace {

// The characters, as GBK bytes, the time step looks for.
constexpr std::string_view kYear = "\xC4\xEA";    // 年
constexpr std::string_view kMonth = "\xD4\xC2";   // 月
constexpr std::string_view kDay = "\xC8\xD5";     // 日
constexpr std::string_view kHour = "\xCA\xB1";    // 时
constexpr std::string_view kOClock = "\xB5\xE3";  // 点
constexpr std::string_view kMinute = "\xB7\xD6";  // 分

// A plain byte search: it may also match across the boundary of two characters.
bool holds(std::string_view word, std::string_view character) { return word.find(character) != std::string_view::npos; }
bool holdsDateCharacter(std::string_view w) { return holds(w, kYear) || holds(w, kMonth) || holds(w, kDay); }

}  // namespace

RunState nextState(RunState state, std::string_view word) {
    switch (state) {
        case RunState::None:
            if (holdsDateCharacter(word)) return RunState::Date;
            if (holds(word, kHour) || holds(word, kOClock)) return RunState::Time;
            if (holds(word, kMinute)) return RunState::Number;
            return RunState::None;
        case RunState::Date:
            if (holdsDateCharacter(word)) return RunState::Date;
            if (holds(word, kHour) || holds(word, kOClock) || holds(word, kMinute)) return RunState::Time;
            return RunState::Date;
        case RunState::Time: return RunState::Time;
        case RunState::Number:
            // A further time word joins the run; the run stays a number.
            return RunState::Number;
    }
    return state;
}

int EntityAssembler::applyTimeRules(const Words& words, Tags& tags, int i) {
    const int n = int(words.size());
    if (i < 0 || i >= n) return n;
    if (rules_.contains(WordSet::TimeExclusions, words[i].word)) return i + 1;
    const int start = i;
    RunState state = RunState::None;
    // The run always holds word i, whose part of speech brought the pass here.
    do {
        state = nextState(state, words[i].word);
        ++i;
    } while (i < n && words[i].pos == "nt");

    switch (state) {
        case RunState::Date: markWords(tags, start, i - 1, "Nr"); break;
        case RunState::Time: markWords(tags, start, i - 1, "Nt"); break;
        case RunState::Number: markWords(tags, start, i - 1, "Nm"); break;
        case RunState::None: break;
    }
    return i;
}

int EntityAssembler::applyNumberRules(const Words& words, Tags& tags, int i) {
    const int n = int(words.size());
    if (i < 0 || i >= n) return n;
    if (rules_.contains(WordSet::NumberExclusions, words[i].word)) return i + 1;
    const int start = i;
    while (i < n && (words[i].pos == "m" || words[i].pos == "q")) {
        ++i;
        // A decimal point written as a word of its own stays inside the run.
        if (i < n && words[i].word == ".") ++i;
    }
    if (i < n) {
        // The word that ended the run: a follower (unless a verb) or an excluded word
        // leaves the run as it is; the decade word makes a date of the run's first word and
        // the word after it, whatever the run's length.
        const WordRecord& after = words[i];
        const bool follower = rules_.contains(WordSet::NumberFollowers, after.word) && after.pos != "v";
        if (!follower && !rules_.contains(WordSet::NumberExclusions, after.word) && after.word == kDecade) {
            markWords(tags, start, start + 1, "Nr");
        }
    }
    // The word that ended the run is consumed too.
    return i + 1;
}

}  // namespace ne_tagger
