/*
 * Cuts text into words as jieba does, with part-of-speech tags in one cutter and without in the
 * other. Both separate blocks of word characters from the rest, find the most probable dictionary
 * words of a block with bestRoute(), and gather neighbouring one-character words into runs. With
 * the HMM in use, a longer run that the dictionary does not know as a word is cut again by that
 * model, which can find unlisted words. Tokens are appended to out as half-open ranges of text
 * positions. Working state lives in the caller's CutWork, so one CutWork must not serve two cuts
 * at the same time.
 */
#include "segmenter/jieba_cut.h"

#include <cmath>
#include <limits>

namespace segmenter {
namespace {

// Han characters beyond this range, such as those of the extension blocks, never reach the HMM;
// they lie outside the blocks and become tokens of their own.
inline bool isHan(char32_t c) { return c >= 0x4E00 && c <= 0x9FD5; }
inline bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool isAsciiAlnum(char32_t c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The characters the part-of-speech cut hands to the dictionary as one block.
inline bool isPosBlockChar(char32_t c) {
    return isHan(c) || isAsciiAlnum(c) || c == '+' || c == '#' || c == '&' || c == '.' || c == '_';
}
// The same for the default cut, which also keeps % and - inside blocks.
inline bool isWordBlockChar(char32_t c) { return isPosBlockChar(c) || c == '%' || c == '-'; }
// A dot is enough by itself, so a lone "." also passes for a number in cutDetail.
inline bool isNumberChar(char32_t c) { return c == '.' || isAsciiDigit(c); }

// Outside the blocks: "\r\n" and every other blank as one token each, and every other
// character as a token of its own.
template <class Emit>
void cutOutsideBlocks(const SegmenterTables& tables, const char32_t* s, uint32_t first, uint32_t last, Emit emit) {
    for (uint32_t k = first; k < last;) {
        const uint32_t end = s[k] == '\r' && k + 1 < last && s[k + 1] == '\n' ? k + 2 : k + 1;
        emit(k, end, tables.isSpace(s[k]));
        k = end;
    }
}

// Splits s[first, last) into maximal runs of characters that are all `in` or all not,
// handing each to onIn or onOut with its range, in text order.
template <class In, class OnIn, class OnOut>
void forEachRun(const char32_t* s, uint32_t first, uint32_t last, In in, OnIn onIn, OnOut onOut) {
    for (uint32_t k = first; k < last;) {
        // The first character sets the kind of the run and always belongs to it, so no run is
        // empty and the loop moves on each time.
        const bool inside = in(s[k]);
        uint32_t e = k;
        while (e < last && in(s[e]) == inside) ++e;
        if (inside)
            onIn(k, e);
        else
            onOut(k, e);
        k = e;
    }
}

inline void forEachBit(const uint64_t* bits, size_t words, size_t limit, std::vector<uint16_t>& out) {
    out.clear();
    for (size_t w = 0; w < words; ++w) {
        // Takes the lowest set bit and then clears it, so the list comes out in increasing order:
        // the bits 1010 give 1, then 3. The searches and merges in the HMM rely on that order.
        uint64_t v = bits[w];
        while (v != 0) {
            const unsigned b = unsigned(__builtin_ctzll(v));
            const size_t s = w * 64 + b;
            // A mask filled with ones has bits past the last state in its final word; they are
            // dropped here.
            if (s < limit) out.push_back(uint16_t(s));
            v &= v - 1;
        }
    }
}

}  // namespace

// Builds the graph of possible words in flat arrays and then solves it from the end. Positions in
// the work arrays count from first, and word ends are inclusive, so callers add 1 and first to get
// a token's end.
void bestRoute(const Dictionary& dictionary, const char32_t* s, uint32_t first, uint32_t last, CutWork& w) {
    const uint32_t n = last - first;
    // Every word of the dictionary that starts at each character (just the character when
    // none does), with its frequency.
    w.dagFirst.resize(n + 1);
    w.dagEnds.clear();
    w.dagLogFrequencies.clear();
    for (uint32_t k = 0; k < n; ++k) {
        // The words starting at k fill dagEnds from dagFirst[k] up to dagFirst[k + 1]. If words of
        // one and three characters start at 0, dagEnds gets 0 and 2, and dagFirst[1] is 2.
        w.dagFirst[k] = uint32_t(w.dagEnds.size());
        Dictionary::Cursor at = dictionary.start(s[first + k]);
        for (uint32_t i = k; i < n && at.valid();) {
            // A prefix, or a word taken out, has frequency 0: it gives no edge, but the walk goes
            // on because longer words may follow.
            if (dictionary.frequency(at) != 0) {
                w.dagEnds.push_back(i);
                w.dagLogFrequencies.push_back(dictionary.logFrequency(at));
            }
            ++i;
            if (i < n) at = dictionary.next(at, s[first + i]);
        }
        // Without this edge the character would have no way onward and the route would break here.
        if (w.dagEnds.size() == w.dagFirst[k]) {
            w.dagEnds.push_back(k);
            w.dagLogFrequencies.push_back(0.0);  // log(1): jieba's stand-in frequency
        }
    }
    // Closes the range of the last character, so the loop below needs no special case.
    w.dagFirst[n] = uint32_t(w.dagEnds.size());
    // Backwards, the best log probability of the rest of the text from each character;
    // between equal ones the longer word.
    w.routeLogProbability.resize(n + 1);
    w.routeEnd.resize(n + 1);
    // The empty rest has log probability 0, which a word ending at the last character reads as
    // entry x + 1.
    w.routeLogProbability[n] = 0;
    w.routeEnd[n] = 0;
    const double logTotal = dictionary.logTotal();
    for (uint32_t k = n; k-- > 0;) {
        double best = 0;
        uint32_t bestEnd = 0;
        for (uint32_t e = w.dagFirst[k]; e < w.dagFirst[k + 1]; ++e) {
            const uint32_t x = w.dagEnds[e];
            const double v = w.dagLogFrequencies[e] - logTotal + w.routeLogProbability[x + 1];
            // The first edge is taken whatever its score, since scores are usually negative and
            // would lose to the initial 0. Ends were stored in increasing order, so >= leaves a
            // tie to the longer word.
            if (e == w.dagFirst[k] || v >= best) {
                best = v;
                bestEnd = x;
            }
        }
        w.routeLogProbability[k] = best;
        w.routeEnd[k] = bestEnd;
    }
}

// ---- the part-of-speech cut ----

PosCutter::PosCutter(const Dictionary& dictionary)
    : dictionary_(dictionary),
      tables_(dictionary.tables()),
      x_(dictionary.tagId("x")),
      m_(dictionary.tagId("m")),
      eng_(dictionary.tagId("eng")) {}

// Words without a tag, or not in the dictionary at all, get the tag x.
uint32_t PosCutter::wordTag(const char32_t* s, uint32_t first, uint32_t last) const {
    const uint32_t tag = dictionary_.tag(dictionary_.find(s + first, last - first));
    return tag == kNoTag ? x_ : tag;
}

void PosCutter::cut(const char32_t* text, size_t n, bool hmm, CutWork& work, std::vector<Token>& out) const {
    forEachRun(
        text, 0, uint32_t(n), isPosBlockChar, [&](uint32_t a, uint32_t e) { cutBlock(text, a, e, hmm, work, out); },
        [&](uint32_t a, uint32_t e) {
            cutOutsideBlocks(tables_, text, a, e, [&](uint32_t x, uint32_t y, bool) { out.push_back({x, y, x_}); });
        });
}

// Walks the route and holds back one-character words until a longer word or the end of the block
// shows how far their run goes. flushSingles runs in the middle of this loop, so nothing below it
// may overwrite routeEnd.
void PosCutter::cutBlock(const char32_t* s, uint32_t first, uint32_t last, bool hmm, CutWork& w,
                         std::vector<Token>& out) const {
    bestRoute(dictionary_, s, first, last, w);
    uint32_t singles = first;  // the run of one-character words not yet given out starts here
    for (uint32_t x = first; x < last;) {
        const uint32_t y = w.routeEnd[x - first] + 1 + first;
        if (hmm) {
            if (y - x == 1) {
                x = y;
                continue;
            }
            flushSingles(s, singles, x, w, out);
        } else {
            // Without the HMM only Latin letters and digits are held back, to be joined into one
            // eng token. Any other single character goes out at once with its own tag.
            if (y - x == 1 && isAsciiAlnum(s[x])) {
                x = y;
                continue;
            }
            if (singles < x) out.push_back({singles, x, eng_});
        }
        out.push_back({x, y, wordTag(s, x, y)});
        x = y;
        singles = y;
    }
    if (hmm)
        flushSingles(s, singles, last, w, out);
    else if (singles < last)
        out.push_back({singles, last, eng_});
}

// Gives out a run of one-character words, which may be empty when two longer words meet.
void PosCutter::flushSingles(const char32_t* s, uint32_t first, uint32_t last, CutWork& w,
                             std::vector<Token>& out) const {
    if (last - first == 0) return;
    if (last - first == 1) {
        out.push_back({first, last, wordTag(s, first, last)});
    } else if (dictionary_.frequency(s + first, last - first) == 0) {
        cutDetail(s, first, last, w, out);
    } else {
        // The dictionary knows the whole run as a word, so bestRoute had that word to choose and
        // still preferred the single characters; the choice is kept.
        for (uint32_t k = first; k < last; ++k) out.push_back({k, k + 1, wordTag(s, k, k + 1)});
    }
}

void PosCutter::cutDetail(const char32_t* s, uint32_t first, uint32_t last, CutWork& w, std::vector<Token>& out) const {
    forEachRun(
        s, first, last, isHan, [&](uint32_t k, uint32_t e) { hmmCut(s, k, e, w, out); },
        [&](uint32_t k, uint32_t e) {
            // Numbers ([.0-9]+) and runs of Latin letters and digits; what lies between them
            // is one token.
            uint32_t pending = k;
            // What lies from pending to i has been passed over but not given out. Numbers are
            // tested first, so "12ab" gives 12 as m and ab as eng, while "a12" stays one eng token
            // because the letter run also takes digits.
            for (uint32_t i = k; i < e;) {
                uint32_t j = i;
                if (isNumberChar(s[i])) {
                    while (j < e && isNumberChar(s[j])) ++j;
                } else if (isAsciiAlnum(s[i])) {
                    while (j < e && isAsciiAlnum(s[j])) ++j;
                } else {
                    ++i;
                    continue;
                }
                // The passed-over characters go out before the run that ended them, which keeps
                // the tokens in text order.
                if (pending < i) out.push_back({pending, i, x_});
                out.push_back({i, j, isNumberChar(s[i]) ? m_ : eng_});
                i = j;
                pending = j;
            }
            if (pending < e) out.push_back({pending, e, x_});
        });
}

// A Viterbi search over states that join a place in the word with a tag. Each step keeps only the
// states its character allows and remembers the best predecessor of each; the path is then read
// backwards. The range must hold at least one character, which forEachRun ensures.
void PosCutter::hmmCut(const char32_t* s, uint32_t first, uint32_t last, CutWork& w, std::vector<Token>& out) const {
    const uint32_t n = last - first;
    const size_t states = tables_.posStateCount();
    const size_t words = tables_.posBitWords();
    w.scorePrevious.resize(states);
    w.scoreCurrent.resize(states);
    // stepStates holds the candidates of all steps one after another, stepBack the predecessor of
    // each at the same index, and stepFirst[t] says where step t begins.
    w.stepFirst.resize(n + 1);
    w.stepStates.clear();
    w.stepBack.clear();
    // One buffer for two masks. The pointers below stay good only as long as bits is not resized
    // again.
    w.bits.resize(2 * words);
    uint64_t* expected = w.bits.data();
    uint64_t* allowed = w.bits.data() + words;

    auto statesOf = [&](char32_t c, std::vector<uint16_t>& list) {
        const uint64_t* own = tables_.posCharStates(c);
        if (own != nullptr) {
            forEachBit(own, words, states, list);
        } else {
            // No entry for the character means no restriction, so every state is tried.
            list.clear();
            for (size_t y = 0; y < states; ++y) list.push_back(uint16_t(y));
        }
    };

    w.stepFirst[0] = 0;
    statesOf(s[first], w.candidates);
    for (uint16_t y : w.candidates) {
        // The score arrays are indexed by state and not cleared, so only entries of the step's own
        // candidates mean anything.
        w.scorePrevious[y] = tables_.posStart(y) + tables_.posEmission(y, s[first]);
        w.stepStates.push_back(y);
        w.stepBack.push_back(0);
    }
    for (uint32_t t = 1; t < n; ++t) {
        const char32_t c = s[first + t];
        // Taken before this step adds its states: from and to bound the step before, and to is
        // also where this one begins.
        const uint32_t from = w.stepFirst[t - 1], to = uint32_t(w.stepStates.size());
        w.stepFirst[t] = to;
        // The states of the step before that lead anywhere, and where they may lead.
        w.previous.clear();
        for (size_t k = 0; k < words; ++k) expected[k] = 0;
        for (uint32_t i = from; i < to; ++i) {
            const uint16_t y0 = w.stepStates[i];
            // A state without successors cannot be continued, so it is left out as a predecessor.
            if (!tables_.posHasSuccessors(y0)) continue;
            w.previous.push_back(y0);
            const uint64_t* next = tables_.posSuccessors(y0);
            for (size_t k = 0; k < words; ++k) expected[k] |= next[k];
        }
        // This character's states among those; all that may follow when none is, and
        // every state when nothing may follow.
        const uint64_t* own = tables_.posCharStates(c);
        bool any = false, anyExpected = false;
        for (size_t k = 0; k < words; ++k) {
            // The mask of ones stands in for a character without an entry, which leaves just the
            // expected states.
            allowed[k] = (own != nullptr ? own[k] : ~uint64_t(0)) & expected[k];
            any = any || allowed[k] != 0;
            anyExpected = anyExpected || expected[k] != 0;
        }
        // Makes sure the step has candidates, as an empty one would leave the way back with
        // nothing to find.
        if (!any) {
            for (size_t k = 0; k < words; ++k) allowed[k] = anyExpected ? expected[k] : ~uint64_t(0);
        }
        forEachBit(allowed, words, states, w.candidates);
        if (w.previous.empty()) {
            // No state of the step before leads anywhere (jieba itself stops with an error
            // here): every one of them is taken as a predecessor at no transition.
            for (uint32_t i = from; i < to; ++i) w.previous.push_back(w.stepStates[i]);
        }
        const EmissionEntry* emitLast = nullptr;
        const EmissionEntry* emit = tables_.posEmissionsOf(c, emitLast);
        // The emission pointer only moves forward, so both lists are passed through once per
        // character. A state missing from the emissions gets kMinLogProbability.
        for (uint16_t y : w.candidates) {
            // Candidates and emissions are both in state order.
            while (emit < emitLast && emit->state < y) ++emit;
            const double emission = emit < emitLast && emit->state == y ? emit->logProbability : kMinLogProbability;
            double best = 0;
            uint16_t arg = 0;
            // Within this loop first is a flag and hides the start of the range.
            bool first = true;
            for (uint16_t y0 : w.previous) {
                const double v = w.scorePrevious[y0] + tables_.posTransition(y0, y) + emission;
                // Predecessors come in increasing order, so >= gives a tie to the higher state.
                if (first || v >= best) {
                    best = v;
                    arg = y0;
                    first = false;
                }
            }
            w.scoreCurrent[y] = best;
            w.stepStates.push_back(y);
            w.stepBack.push_back(arg);
        }
        // The new scores become the previous ones, so after the last step, and also when n is 1,
        // the final scores are in scorePrevious.
        std::swap(w.scorePrevious, w.scoreCurrent);
    }
    w.stepFirst[n] = uint32_t(w.stepStates.size());
    // The best last state, then back along the path.
    double best = 0;
    uint16_t state = 0;
    // Any state of the last step may end the path, even one in the middle of a word; the last line
    // of this method deals with that.
    for (uint32_t i = w.stepFirst[n - 1]; i < w.stepFirst[n]; ++i) {
        const uint16_t y = w.stepStates[i];
        if (i == w.stepFirst[n - 1] || w.scorePrevious[y] >= best) {
            best = w.scorePrevious[y];
            state = y;
        }
    }
    w.path.resize(n);
    for (uint32_t t = n; t-- > 0;) {
        w.path[t] = state;
        if (t == 0) break;
        // The step's states are in increasing order.
        uint32_t lo = w.stepFirst[t], hi = w.stepFirst[t + 1];
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (w.stepStates[mid] < state)
                lo = mid + 1;
            else
                hi = mid;
        }
        state = w.stepBack[lo];
    }
    // Words from the places: B starts one, E ends it, S is one; what is left at the end is
    // one word with the tag of its first character.
    uint32_t begin = 0, next = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const PosState& p = tables_.posState(w.path[i]);
        if (p.place == 'B') {
            begin = i;
        } else if (p.place == 'E') {
            out.push_back({first + begin, first + i + 1, p.tag});
            next = i + 1;
        } else if (p.place == 'S') {
            out.push_back({first + i, first + i + 1, p.tag});
            next = i + 1;
        }
    }
    // Reached when the path stops inside a word, after a B or M that no E follows.
    if (next < n) out.push_back({first + next, last, tables_.posState(w.path[next]).tag});
}

// ---- the default cut ----

WordCutter::WordCutter(const Dictionary& dictionary) : dictionary_(dictionary), tables_(dictionary.tables()) {}

// Follows the same plan as the tagged cut, but always with the HMM and with kNoTag on every token.
void WordCutter::cut(const char32_t* text, size_t n, CutWork& work, std::vector<Token>& out) const {
    forEachRun(
        text, 0, uint32_t(n), isWordBlockChar, [&](uint32_t a, uint32_t e) { cutBlock(text, a, e, work, out); },
        [&](uint32_t a, uint32_t e) {
            cutOutsideBlocks(tables_, text, a, e, [&](uint32_t x, uint32_t y, bool) { out.push_back({x, y, kNoTag}); });
        });
}

// Puts the shorter dictionary words found inside a word before the word itself. A four-character
// word is tried at [0,2), [1,3) and [2,4), then at [0,3) and [1,4), and comes last, so starts in
// out do not simply increase.
void WordCutter::cutForSearch(const char32_t* text, size_t n, CutWork& work, std::vector<Token>& out) const {
    // The plain cut goes to work.words first, which works because no step of cut() uses that
    // buffer.
    work.words.clear();
    cut(text, n, work, work.words);
    for (const Token& t : work.words) {
        const uint32_t len = t.end - t.start;
        // The lengths must be greater than the piece, or a two- or three-character word would be
        // given out twice.
        if (len > 2)
            for (uint32_t i = t.start; i + 2 <= t.end; ++i)
                if (dictionary_.frequency(text + i, 2) != 0) out.push_back({i, i + 2, kNoTag});
        if (len > 3)
            for (uint32_t i = t.start; i + 3 <= t.end; ++i)
                if (dictionary_.frequency(text + i, 3) != 0) out.push_back({i, i + 3, kNoTag});
        out.push_back(t);
    }
}

void WordCutter::cutBlock(const char32_t* s, uint32_t first, uint32_t last, CutWork& w, std::vector<Token>& out) const {
    bestRoute(dictionary_, s, first, last, w);
    uint32_t singles = first;
    for (uint32_t x = first; x < last;) {
        // routeEnd is inclusive and counted from the block's start, hence + 1 + first.
        const uint32_t y = w.routeEnd[x - first] + 1 + first;
        if (y - x == 1) {
            x = y;
            continue;
        }
        // The held-back run ends where this longer word starts, so it has to go out first.
        flushSingles(s, singles, x, w, out);
        out.push_back({x, y, kNoTag});
        x = y;
        singles = y;
    }
    flushSingles(s, singles, last, w, out);
}

void WordCutter::flushSingles(const char32_t* s, uint32_t first, uint32_t last, CutWork& w,
                              std::vector<Token>& out) const {
    if (last - first == 0) return;
    if (last - first == 1) {
        out.push_back({first, last, kNoTag});
        return;
    }
    // As in the tagged cut, a run known as a word was already turned down by the route and stays
    // in single characters. A word taken out by a word list has frequency 0, so it goes on to the
    // HMM, where emit splits it.
    if (dictionary_.frequency(s + first, last - first) != 0) {
        for (uint32_t k = first; k < last; ++k) out.push_back({k, k + 1, kNoTag});
        return;
    }
    // Runs of Han characters go through the HMM; between them, Latin letters and digits
    // with a decimal part and a per cent sign are one token, and so is what lies between.
    forEachRun(
        s, first, last, isHan, [&](uint32_t k, uint32_t e) { hmmCut(s, k, e, w, out); },
        [&](uint32_t k, uint32_t e) {
            uint32_t pending = k;
            for (uint32_t i = k; i < e;) {
                if (!isAsciiAlnum(s[i])) {
                    ++i;
                    continue;
                }
                // "3.14%" becomes one token. In "1.2.3" only one decimal part is taken, which
                // gives "1.2", "." and "3".
                uint32_t j = i;
                while (j < e && isAsciiAlnum(s[j])) ++j;
                // The dot is taken only with a digit after it, so in "3." it stays behind as a
                // token of its own.
                if (j + 1 < e && s[j] == '.' && isAsciiDigit(s[j + 1])) {
                    j += 2;
                    while (j < e && isAsciiDigit(s[j])) ++j;
                }
                if (j < e && s[j] == '%') ++j;
                if (pending < i) out.push_back({pending, i, kNoTag});
                out.push_back({i, j, kNoTag});
                i = j;
                pending = j;
            }
            if (pending < e) out.push_back({pending, e, kNoTag});
        });
}

// Viterbi over the four places B, E, M and S. Each has just two possible predecessors, so a step
// compares two scores per state instead of searching masks.
void WordCutter::hmmCut(const char32_t* s, uint32_t first, uint32_t last, CutWork& w, std::vector<Token>& out) const {
    // The states each may follow, and the same in the order of their names.
    static constexpr uint32_t kBefore[4][2] = {{kE, kS}, {kB, kM}, {kB, kM}, {kE, kS}};  // B E M S
    const uint32_t n = last - first;
    double score[4], next[4];
    // One row of four predecessors per character; row 0 is neither written nor read, since the
    // first character has none.
    w.wordBack.resize(size_t(n) * 4);
    for (uint32_t y = 0; y < 4; ++y) score[y] = tables_.wordStart(y) + tables_.wordEmission(y, s[first]);
    for (uint32_t t = 1; t < n; ++t) {
        const char32_t c = s[first + t];
        for (uint32_t y = 0; y < 4; ++y) {
            const double emission = tables_.wordEmission(y, c);
            const uint32_t a = kBefore[y][0], b = kBefore[y][1];
            const double va = score[a] + tables_.wordTransition(a, y) + emission;
            const double vb = score[b] + tables_.wordTransition(b, y) + emission;
            // Equal scores: the state with the later name (b > a).
            if (vb >= va) {
                next[y] = vb;
                w.wordBack[size_t(t) * 4 + y] = uint8_t(b);
            } else {
                next[y] = va;
                w.wordBack[size_t(t) * 4 + y] = uint8_t(a);
            }
        }
        // Copied only after all four are done, because each of them reads the scores of the step
        // before.
        for (uint32_t y = 0; y < 4; ++y) score[y] = next[y];
    }
    // A run has to end with a finished word, so only S and E may come last, and S wins a tie.
    uint32_t state = score[kS] >= score[kE] ? kS : kE;
    w.path.resize(n);
    for (uint32_t t = n; t-- > 0;) {
        w.path[t] = uint16_t(state);
        if (t > 0) state = w.wordBack[size_t(t) * 4 + state];
    }
    auto emit = [&](uint32_t a, uint32_t b) {
        const Dictionary::Cursor at = dictionary_.find(s + a, b - a);
        // Keeps a word that the list gave frequency 0 from coming back through the HMM: its
        // characters go out one by one.
        if (b - a > 1 && dictionary_.forcedSplit(at)) {
            for (uint32_t k = a; k < b; ++k) out.push_back({k, k + 1, kNoTag});
        } else {
            out.push_back({a, b, kNoTag});
        }
    };
    // The path is turned into words: B marks a start, E closes the word from there, S stands
    // alone, and M needs no action.
    uint32_t begin = 0, nextWord = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (w.path[i] == kB) {
            begin = i;
        } else if (w.path[i] == kE) {
            emit(first + begin, first + i + 1);
            nextWord = i + 1;
        } else if (w.path[i] == kS) {
            emit(first + i, first + i + 1);
            nextWord = i + 1;
        }
    }
    if (nextWord < n) emit(first + nextWord, last);
}

}  // namespace segmenter
