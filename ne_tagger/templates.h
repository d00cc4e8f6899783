// Feature templates: "Template.dic" read into 23 slots, and buildFeature, which turns one
// slot into the feature string of one word ("3_到/上海/ns", or "3_NULL"). The trainer links
// the same code, so training and tagging produce identical strings; the only difference is
// where a T item's tag comes from (a candidate while tagging, the gold tag while training),
// which the caller supplies as a small function.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "ne_tagger/sentence.h"
#include "ne_tagger/word_chars.h"

namespace ne_tagger {

constexpr int kTemplateCount = 23;
// The C item's cap: a word of this many characters or more gives this number.
constexpr size_t kCharCountCap = 5;

// Every item code the feature code gives a value to (itemValue below); any other byte is an
// item that always fails. H h i s z are word-class tests whose lists are never filled.
constexpr std::string_view kTemplateItemCodes = "WPSENTHhiszFLBRCYK";

struct TemplateItem {
    char code;
    int32_t offset;
};

using FeatureTemplate = std::vector<TemplateItem>;

// The class value of a placeholder word ("NH" for 某※※人 ...), or an empty view when the
// word is not one of the six.
std::string_view placeholderClass(std::string_view word);

// True for the parts of speech of a nominal run (the K item): common nouns (n, vn, an),
// names (nh, ns, ni, nz, and nzj, which the raw-text segmenter gives for its nz) and
// abbreviations (j). A multi-word organisation or place is mostly such a run, ending in
// the word that names its kind (...电台, ...钢铁厂).
inline bool isNominalPos(std::string_view pos) {
    switch (pos.size()) {
        case 1: return pos[0] == 'n' || pos[0] == 'j';
        case 2: return pos == "vn" || pos == "an" || pos == "nh" || pos == "ns" || pos == "ni" || pos == "nz";
        case 3: return pos == "nzj";
        default: return false;
    }
}

// The K item reads a nominal run of at most this many words from p on. Organisations and
// places are far shorter; the cap keeps a sentence made of one endless run of nouns from
// costing time in the square of its length.
constexpr size_t kNominalRunCap = 32;

// The position of the last word of the nominal run that starts at p: p itself, then every
// following word with a nominal part of speech, up to kNominalRunCap words in all. Only
// called when p is nominal.
inline size_t nominalRunEnd(long p, const std::vector<WordRecord>& words) {
    const size_t last = std::min(words.size(), size_t(p) + kNominalRunCap) - 1;
    size_t end = size_t(p);
    while (end < last && isNominalPos(words[end + 1].pos)) ++end;
    return end;
}

// True when the template has a T item, so its feature depends on the path being extended.
bool readsTag(const FeatureTemplate& tpl);

class TemplateSet {
public:
    // loadTemplates: reads the file at `path` into fresh slots and, only when the whole file
    // was read, replaces the slots held before. Fails with its message when the file
    // cannot be opened or holds an empty item. Lines after the 23rd are ignored.
    common::Status load(const std::string& path);
    // The same from text in memory.
    common::Status loadFromText(std::string_view text);

    // Slot t, 1 to 23.
    const FeatureTemplate& slot(int t) const { return slots_[size_t(t - 1)]; }
    // The first slot whose feature reads a tag (kTemplateCount + 1 when none does):
    // features of the slots before it are the same in every pass over a word.
    int firstTagSlot() const { return firstTagSlot_; }
    // True when slot t's feature reads a tag (readsTag of the slot, kept from the load).
    bool slotReadsTag(int t) const { return readsTag_[size_t(t - 1)]; }

    void clear();

private:
    std::array<FeatureTemplate, kTemplateCount> slots_;
    std::array<bool, kTemplateCount> readsTag_{};
    int firstTagSlot_ = kTemplateCount + 1;
};

// The feature code below writes into any buffer with size(), append(const char*, size_t),
// push_back(char) and resize() to shrink: a std::string, or the beam's FeatureText.

// Appends the value of one item at word position p to `out`; false when the item fails.
// `i` is the current word: a T item reads only words before it. `tagAt(p)` returns the
// tag that the path under evaluation gives word p (a std::string_view).
template <class TagAt, class Out>
bool itemValue(char code, long p, size_t i, const std::vector<WordRecord>& words, const TagAt& tagAt, Out& out) {
    switch (code) {
        case 'W': {
            const std::string& word = words[size_t(p)].word;
            out.append(word.data(), word.size());
            return true;
        }
        case 'P': {
            const std::string& pos = words[size_t(p)].pos;
            out.append(pos.data(), pos.size());
            return true;
        }
        case 'S':
            if (p != 0) return false;
            out.push_back('S');
            return true;
        case 'E':
            if (size_t(p) != words.size() - 1) return false;
            out.push_back('E');
            return true;
        case 'N': {
            std::string_view cls = placeholderClass(words[size_t(p)].word);
            if (cls.empty()) return false;
            out.append(cls.data(), cls.size());
            return true;
        }
        case 'T': {
            // Words from the current one on have no settled tag yet.
            if (size_t(p) >= i) return false;
            const std::string_view tag = tagAt(size_t(p));
            out.append(tag.data(), tag.size());
            return true;
        }
        // What lies inside the word at p (GBK characters; word_chars.h). An empty word gives
        // an empty value, like W.
        case 'F':    // first character
        case 'L':    // last character
        case 'B':    // first two characters (the whole word when it has one)
        case 'R': {  // last two characters (likewise)
            const std::string& word = words[size_t(p)].word;
            const std::string_view part = code == 'F'   ? gbkFirstChars(word, 1)
                                          : code == 'L' ? gbkLastChars(word, 1)
                                          : code == 'B' ? gbkFirstChars(word, 2)
                                                        : gbkLastChars(word, 2);
            out.append(part.data(), part.size());
            return true;
        }
        case 'C': {  // length in characters, "0" to "5", where "5" stands for 5 or more
            const size_t count = gbkCharCount(words[size_t(p)].word);
            out.push_back(char('0' + (count < kCharCountCap ? count : kCharCountCap)));
            return true;
        }
        case 'Y': {  // character-class shape: H D F A P, or M for mixed; empty for an empty word
            const char shape = gbkShape(words[size_t(p)].word);
            if (shape != 0) out.push_back(shape);
            return true;
        }
        case 'K': {  // last character of the nominal run that p begins; fails when p is not nominal
            if (!isNominalPos(words[size_t(p)].pos)) return false;
            const std::string_view last = gbkLastChars(words[nominalRunEnd(p, words)].word, 1);
            out.append(last.data(), last.size());
            return true;
        }
        default:
            // Includes H h i s z: their word lists are never filled.
            return false;
    }
}

// Appends the decimal t and "_".
template <class Out>
inline void appendSlotNumber(int t, Out& out) {
    if (t > 0 && t < 100) {  // every real slot
        if (t >= 10) out.push_back(char('0' + t / 10));
        out.push_back(char('0' + t % 10));
        out.push_back('_');
        return;
    }
    char digits[12];
    char* end = digits + sizeof digits;
    char* p = end;
    unsigned long v = t < 0 ? 0ul - (unsigned long)t : (unsigned long)t;
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (t < 0) *--p = '-';
    out.append(p, size_t(end - p));
    out.push_back('_');
}

// Appends the feature of template `tpl` in slot t for word i to `out`: the decimal t,
// "_", then the item values joined by "/", or "NULL" when any item falls outside the
// sentence or fails, or the value is empty.
template <class TagAt, class Out>
void appendFeature(int t, const FeatureTemplate& tpl, size_t i, const std::vector<WordRecord>& words,
                   const TagAt& tagAt, Out& out) {
    appendSlotNumber(t, out);
    const size_t start = out.size();
    const long n = long(words.size());
    bool ok = true;
    for (size_t k = 0; k < tpl.size(); ++k) {
        const long p = long(i) + tpl[k].offset;
        if (p < 0 || p >= n) {
            ok = false;
            break;
        }
        if (k > 0) out.push_back('/');
        if (!itemValue(tpl[k].code, p, i, words, tagAt, out)) {
            ok = false;
            break;
        }
    }
    if (!ok || out.size() == start) {
        out.resize(start);
        out.append("NULL", 4);
    }
}

// The same into `out`, replacing what it held.
template <class TagAt>
void buildFeature(int t, const FeatureTemplate& tpl, size_t i, const std::vector<WordRecord>& words, const TagAt& tagAt,
                  std::string& out) {
    out.clear();
    appendFeature(t, tpl, i, words, tagAt, out);
}

// All 23 features of word i, in slot order, into `context` (its strings are reused).
template <class TagAt>
void buildContext(const TemplateSet& templates, size_t i, const std::vector<WordRecord>& words, const TagAt& tagAt,
                  std::vector<std::string>& context) {
    context.resize(kTemplateCount);
    for (int t = 1; t <= kTemplateCount; ++t)
        buildFeature(t, templates.slot(t), i, words, tagAt, context[size_t(t - 1)]);
}

}  // namespace ne_tagger
