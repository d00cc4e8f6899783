// EntityAssembler: the rule pass that runs over a sentence's words and its best tag
// sequence. It confirms, extends, re-draws or drops name entities with the RuleBase, adds
// entities the model missed, and hands runs of time words and numbers to the time, date and
// number rules (time_number_rules.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ne_tagger/rules/rule_base.h"
#include "ne_tagger/sentence.h"
#include "ne_tagger/tagger_resources.h"

namespace ne_tagger {

// The best pattern found by the last search; cleared at the start of every search.
struct BestPatternMatch {
    int32_t startWord = 0;
    int32_t endWord = 0;
    int32_t classNumber = 0;
    int32_t span = 0;  // number of tags in the pattern
    double weight = 0.0;
};

// Word positions are sentence positions (0 = first word), and so are tag positions: the tag
// list holds one tag per word in sentence order. "None" results are -1.
class EntityAssembler {
public:
    using Words = std::vector<WordRecord>;
    using Tags = std::vector<std::string>;

    // `rules` and `switches` are the process-wide ones; both are only read, the switches at
    // each test (nonzero is on).
    EntityAssembler(const RuleBase& rules, const Switches& switches) : rules_(rules), switches_(switches) {}

    // Rewrites `tags` (one per word, in sentence order) in place. A tag list of any other
    // length is left alone.
    void assembleEntities(const Words& words, Tags& tags);

    // The time step and the number step: each consumes its run and returns the position at
    // which the pass goes on (always beyond i).
    int applyTimeRules(const Words& words, Tags& tags, int i);
    int applyNumberRules(const Words& words, Tags& tags, int i);

    // "B-"+cls on word first, "I-"+cls on first+1 .. last; with "O", every word becomes "O".
    static void markWords(Tags& tags, int first, int last, std::string_view cls);
    // The last word of the entity whose "B-" tag stands on word i; -1 when it runs into the
    // end of the sentence.
    static int findEntityEnd(const Tags& tags, int i);
    // The first word of d+1 .. d+5 whose class in `list` is the list's number, unless a
    // boundary word comes first; -1 when none.
    int findEndWord(const Words& words, int d, ClassList list) const;
    bool checkSingleEntity(const Words& words, int i, std::string_view cls) const;
    // Searches the pattern table for the patterns that start at word s; true when one
    // matched, with the best in bestMatch().
    bool matchPatterns(const Words& words, int s);
    void applyBestMatch(Tags& tags) const;

    const BestPatternMatch& bestMatch() const { return best_; }

private:
    int taggedWordStep(const Words& words, Tags& tags, int i);
    int organisationStep(const Words& words, Tags& tags, int i);
    // The place and other-name steps, which differ only in their class and in what happens
    // to an entity that runs into the end of the sentence.
    int placeOrOtherNameStep(const Words& words, Tags& tags, int i, ClassList list, std::string_view cls);
    int startWordStep(const Words& words, Tags& tags, int i);

    const RuleBase& rules_;
    const Switches& switches_;
    BestPatternMatch best_;
    std::string tagString_;  // the tag string of a pattern search, reused between searches
};

}  // namespace ne_tagger
