// The rule pass over the name entities: one left-to-right walk in which every step writes
// tags only at or after the current word and names the word at which the walk resumes, so a
// later write overrides an earlier tag in its span.
#include "ne_tagger/rules/entity_assembler.h"

#include <algorithm>

#include "ne_tagger/tag_set.h"

namespace ne_tagger {
namespace {

constexpr std::string_view kOutside = "O";
constexpr int kLookAhead = 5;      // words findEndWord looks at
constexpr int kPatternWords = 10;  // words of the tag string a pattern is matched against

bool beginsWith(std::string_view tag, char c) { return !tag.empty() && tag.front() == c; }

// A tag that ends the entity before it: "O" or a new "B-" tag.
bool endsEntity(std::string_view tag) { return tag == kOutside || beginsWith(tag, 'B'); }

std::string_view className(int classNumber) {
    switch (classNumber) {
        case kNsEndWords: return "Ns";
        case kNiEndWords: return "Ni";
        case kNzEndWords: return "Nz";
        default: return {};
    }
}

}  // namespace

void EntityAssembler::markWords(Tags& tags, int first, int last, std::string_view cls) {
    for (int w = first; w <= last; ++w) {
        std::string& tag = tags[w];
        if (cls == kOutside) {
            tag.assign(kOutside);
        } else {
            tag.assign(w == first ? "B-" : "I-").append(cls);
        }
    }
}

int EntityAssembler::findEntityEnd(const Tags& tags, int i) {
    const int n = int(tags.size());
    for (int w = i + 1; w < n; ++w) {
        if (endsEntity(tags[w])) return w - 1;
    }
    return -1;
}

int EntityAssembler::findEndWord(const Words& words, int d, ClassList list) const {
    const int n = int(words.size());
    const int last = std::min(d + kLookAhead, n - 1);
    for (int w = d + 1; w <= last; ++w) {
        const std::string& word = words[w].word;
        if (rules_.contains(WordSet::BoundaryWords, word)) return -1;
        if (rules_.classOf(list, word) == int(list)) return w;
    }
    return -1;
}

bool EntityAssembler::checkSingleEntity(const Words& words, int i, std::string_view cls) const {
    const int n = int(words.size());
    const bool last = i == n - 1;
    if (cls == "Nh") {
        return i == 0 || last || rules_.contains(WordSet::NhCueWords, words[i + 1].word) ||
               rules_.contains(WordSet::NhCueWords, words[i - 1].word);
    }
    return last || rules_.contains(WordSet::BoundaryWords, words[i + 1].word);
}

bool EntityAssembler::matchPatterns(const Words& words, int s) {
    best_ = BestPatternMatch();
    const int n = int(words.size());

    // R: the parts of speech of words s, s+1, ... (at most ten), each followed by a space.
    tagString_.clear();
    const int end = std::min(s + kPatternWords, n);
    for (int w = s; w < end; ++w) tagString_.append(words[w].pos).push_back(' ');
    if (s >= n - 1) return false;

    // The key is R's first two tags with the space between them.
    const std::string_view r = tagString_;
    const SlotRange range = rules_.lookupPattern(r.substr(0, words[s].pos.size() + 1 + words[s + 1].pos.size()));
    const int first = range.first, last = range.second;
    // A first slot of 0 counts as a miss; the resource files are written around it.
    if (!(first > 0 && first < RuleBase::kPatternSlots && last > 0 && last < RuleBase::kPatternSlots &&
          first <= last)) {
        return false;
    }

    bool found = false;
    for (int k = first; k <= last; ++k) {
        const PatternRule& rule = rules_.slot(k);
        if (!rule.text) continue;
        const std::string_view p = rule.text.get();
        if (p.size() > r.size() || r.compare(0, p.size(), p) != 0) continue;
        const int span = int(std::count(p.begin(), p.end(), ' '));
        // A pattern covering no word would name the word before s and never advance the pass.
        if (span == 0) continue;
        // Only the three class numbers name a class; anything else would match on the mere
        // absence of the end word from a list and write a tag without a class.
        if (className(rule.classNumber).empty()) continue;
        const int e = s + span - 1;
        const std::string& endWord = words[e].word;
        const bool classFits = rule.classNumber == rules_.classOf(ClassList::NsEndWords, endWord) ||
                               rule.classNumber == rules_.classOf(ClassList::NiEndWords, endWord) ||
                               rule.classNumber == rules_.classOf(ClassList::NzEndWords, endWord);
        if (!classFits) continue;
        if (span > best_.span || (span == best_.span && rule.weight > best_.weight)) {
            best_ = BestPatternMatch{s, e, rule.classNumber, span, rule.weight};
            found = true;
        }
    }
    return found;
}

void EntityAssembler::applyBestMatch(Tags& tags) const {
    markWords(tags, best_.startWord, best_.endWord, className(best_.classNumber));
}

void EntityAssembler::assembleEntities(const Words& words, Tags& tags) {
    const int n = int(words.size());
    if (int(tags.size()) != n) return;
    int i = 0;
    while (i < n) {
        const WordRecord& record = words[i];
        if (switches_.times() != 0 && record.pos == "nt") {
            i = applyTimeRules(words, tags, i);
        } else if (switches_.numbers() != 0 && record.pos == "m") {
            i = applyNumberRules(words, tags, i);
        } else if (switches_.names() != 0) {
            std::string& tag = tags[i];
            if (record.pos == "nz" && tag == kOutside) {
                tag.assign("B-Nz");
                ++i;
            } else if (tag != kOutside) {
                i = taggedWordStep(words, tags, i);
            } else if (rules_.contains(WordSet::NiStartWords, record.word)) {
                i = startWordStep(words, tags, i);
            } else if ((rules_.contains(WordSet::NiAbbreviations, record.word) ||
                        rules_.contains(WordSet::NsAbbreviations, record.word)) &&
                       record.pos == "j") {
                tag.assign(rules_.contains(WordSet::NiAbbreviations, record.word) ? "B-Ni" : "B-Ns");
                ++i;
            } else {
                ++i;
            }
        } else {
            ++i;
        }
    }
}

int EntityAssembler::taggedWordStep(const Words& words, Tags& tags, int i) {
    const int n = int(words.size());
    std::string& tag = tags[i];
    const bool nameStart = tag == "B-Nh" || tag == "B-Ns" || tag == "B-Ni" || tag == "B-Nz";
    if (nameStart && (i == n - 1 || endsEntity(tags[i + 1]))) {
        if (checkSingleEntity(words, i, tagClass(tag))) {
            if (words[i].pos == "nz") tag.assign("B-Nz");
            return i + 1;
        }
        if (matchPatterns(words, i)) {
            applyBestMatch(tags);
            return best_.endWord + 1;
        }
        return i + 1;
    }
    if (tag == "B-Ni") return organisationStep(words, tags, i);
    if (tag == "B-Ns") return placeOrOtherNameStep(words, tags, i, ClassList::NsEndWords, "Ns");
    if (tag == "B-Nz") return placeOrOtherNameStep(words, tags, i, ClassList::NzEndWords, "Nz");
    return i + 1;
}

int EntityAssembler::organisationStep(const Words& words, Tags& tags, int i) {
    const int n = int(words.size());
    const int d = findEntityEnd(tags, i);
    if (d < 0) {
        markWords(tags, i, n - 1, kOutside);
        return i + 1;
    }
    if (rules_.classOf(ClassList::NiEndWords, words[d].word) == kNiEndWords) return d + 1;
    markWords(tags, i, d, kOutside);
    const int e = findEndWord(words, d, ClassList::NiEndWords);
    if (e >= 0) {
        markWords(tags, i, e, "Ni");
        return e + 1;
    }
    if (matchPatterns(words, i)) {
        applyBestMatch(tags);
        return best_.endWord + 1;
    }
    // Word i is now "O"; the pass looks at it again as an untagged word.
    return i;
}

int EntityAssembler::placeOrOtherNameStep(const Words& words, Tags& tags, int i, ClassList list, std::string_view cls) {
    const int n = int(words.size());
    const int d = findEntityEnd(tags, i);
    if (d < 0) {
        // A place may run to the end of the sentence; another proper name may not.
        if (list == ClassList::NzEndWords) markWords(tags, i, n - 1, kOutside);
        return i + 1;
    }
    if (rules_.contains(WordSet::BoundaryWords, words[d + 1].word)) return d + 1;
    const int e = findEndWord(words, d, list);
    if (e >= 0) {
        markWords(tags, i, e, cls);
        return e + 1;
    }
    if (matchPatterns(words, i)) {
        markWords(tags, i, d, kOutside);
        applyBestMatch(tags);
        return best_.endWord + 1;
    }
    return d + 1;
}

int EntityAssembler::startWordStep(const Words& words, Tags& tags, int i) {
    const int b = findEndWord(words, i, ClassList::NiEndWords);
    if (b < 0) return i + 1;
    const std::string& endTag = tags[b];
    if (beginsWith(endTag, 'B') || beginsWith(endTag, 'I')) return i + 1;
    markWords(tags, i, b, "Ni");
    return b + 1;
}

}  // namespace ne_tagger
