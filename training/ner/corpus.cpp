// Corpus reading and gold-tag derivation.
#include "training/ner/corpus.h"

#include <algorithm>
#include <cstdlib>

#include "common/line_reader.h"
#include "ne_tagger/rules/time_number_rules.h"

namespace training {
namespace {

// Sentence-final punctuation: a sentence ends after it.
constexpr std::string_view kEnders[] = {
    "\xA1\xA3",  // 。
    "\xA3\xA1",  // ！
    "\xA3\xBF",  // ？
};
// Closing marks that stay with the sentence they follow.
constexpr std::string_view kClosers[] = {
    "\xA1\xB1",  // ”
    "\xA1\xAF",  // ’
    "\xA1\xBB",  // 』
    "\xA3\xA9",  // ）
    "\xA1\xB7",  // 》
    "\xA1\xB9",  // 」
};

// The whole word must equal one of the marks, so a token that holds two marks does not match.
template <size_t N>
bool isOneOf(std::string_view word, const std::string_view (&set)[N]) {
    for (std::string_view s : set)
        if (word == s) return true;
    return false;
}

using ne_tagger::kDecade;
using ne_tagger::nextState;
using ne_tagger::RunState;

// One corpus token before sentence splitting.
struct Token {
    std::string word;
    std::string pos;   // corpus tag
    int bracket = -1;  // index of the entity bracket holding it, or -1
    std::string cls;   // class of that bracket ("Ni", "Ns", "Nz")
};

// Both ends are inclusive: first 2 and last 4 with class Nr give B-Nr, I-Nr, I-Nr. A single token
// gets only the B- tag.
void mark(std::vector<std::string>& tags, size_t first, size_t last, std::string_view cls) {
    for (size_t k = first; k <= last; ++k) tags[k] = std::string(k == first ? "B-" : "I-") + std::string(cls);
}

// Gold tags for the tokens of one paragraph.
std::vector<std::string> goldTags(const std::vector<Token>& tokens) {
    // The scan goes left to right. Each branch takes the longest run it can and moves i past it,
    // so no token is tagged twice and a token no branch marks keeps its O.
    const size_t n = tokens.size();
    std::vector<std::string> tags(n, "O");
    size_t i = 0;
    // The bounds test lets callers ask about e + 1 at the end of the paragraph. A token inside an
    // entity bracket always ends a run.
    auto freeWithPos = [&](size_t k, std::string_view pos) {
        return k < n && tokens[k].bracket < 0 && tokens[k].pos == pos;
    };
    while (i < n) {
        const Token& t = tokens[i];
        // The bracket outranks the parts of speech inside it. Comparing the bracket's index rather
        // than its class keeps two adjacent brackets of one class as two entities.
        if (t.bracket >= 0) {
            size_t e = i;
            while (e + 1 < n && tokens[e + 1].bracket == t.bracket) ++e;
            mark(tags, i, e, t.cls);
            i = e + 1;
        } else if (t.pos == "nr") {
            // Neighbouring nr tokens become one person, which joins a family name and a given name
            // written as separate tokens.
            size_t e = i;
            while (freeWithPos(e + 1, "nr")) ++e;
            mark(tags, i, e, "Nh");
            i = e + 1;
        } else if (t.pos == "ns" || t.pos == "nt" || t.pos == "nz") {
            // These tags are not joined: two ns tokens in a row give B-Ns twice.
            mark(tags, i, i, t.pos == "ns" ? "Ns" : t.pos == "nt" ? "Ni" : "Nz");
            ++i;
        } else if (t.pos == "t") {
            // The state is carried through every word of the run, and its value after the last
            // word decides the class of the whole run. A run that ends in none of the three states
            // below stays O.
            size_t e = i;
            RunState state = nextState(RunState::None, t.word);
            while (freeWithPos(e + 1, "t")) state = nextState(state, tokens[++e].word);
            if (state == RunState::Date) mark(tags, i, e, "Nr");
            if (state == RunState::Time) mark(tags, i, e, "Nt");
            if (state == RunState::Number) mark(tags, i, e, "Nm");
            i = e + 1;
        } else if (t.pos == "m") {
            size_t e = i;
            while (freeWithPos(e + 1, "m")) ++e;
            // A numeral run followed by the decade word is a date that includes that word,
            // whatever its part of speech. With numerals at 3 and 4 and the decade word at 5,
            // tokens 3 to 5 become Nr and the scan resumes at 6.
            if (e + 1 < n && tokens[e + 1].bracket < 0 && tokens[e + 1].word == kDecade) {
                mark(tags, i, e + 1, "Nr");
                i = e + 2;
            } else {
                mark(tags, i, e, "Nm");
                i = e + 1;
            }
        } else {
            ++i;
        }
    }
    return tags;
}

// An empty result means the bracket is no entity; readParagraph then leaves its tokens
// unbracketed, to be tagged by their own parts of speech.
std::string_view bracketClass(std::string_view corpusClass) {
    if (corpusClass == "nt") return "Ni";
    if (corpusClass == "ns") return "Ns";
    if (corpusClass == "nz") return "Nz";
    return {};
}

}  // namespace

// Accepts days and spans separated by commas: "1-3,5" sets bits 1, 2, 3 and 5, with first 1 and
// last 5. Empty text, an empty part or a trailing comma fails, and range is written only on
// success.
bool parseDayRange(std::string_view text, DayRange& range) {
    auto number = [](std::string_view s, int& v) {
        // The length limit keeps v below 1000, so it cannot overflow; the bounds on the day are
        // tested later.
        if (s.empty() || s.size() > 3) return false;
        v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        return true;
    };
    DayRange r;
    // Both start outside the valid days, so the first part replaces them through min and max.
    r.first = 32, r.last = 0;
    for (size_t start = 0;;) {
        size_t comma = text.find(',', start);
        const std::string_view part = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const size_t dash = part.find('-');
        int a = 0, b = 0;
        if (dash == std::string_view::npos) {
            if (!number(part, a)) return false;
            b = a;
        } else if (!number(part.substr(0, dash), a) || !number(part.substr(dash + 1), b)) {
            return false;
        }
        // This test must come before the loop: it keeps the shift below 32 bits and the span in
        // ascending order.
        if (a < 1 || b > 31 || a > b) return false;
        for (int d = a; d <= b; ++d) r.mask |= 1u << d;
        r.first = std::min(r.first, a), r.last = std::max(r.last, b);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    range = r;
    return true;
}

// Writes the shortest list of spans: days 1, 2, 3 and 5 give "1-3,5". The loop still visits each
// day of a span, but one whose previous day is contained starts nothing new.
std::string dayRangeText(const DayRange& range) {
    std::string out;
    for (int d = 1; d <= 31; ++d) {
        if (!range.contains(d) || (d > 1 && range.contains(d - 1))) continue;
        int e = d;
        while (e < 31 && range.contains(e + 1)) ++e;
        if (!out.empty()) out += ',';
        out += std::to_string(d);
        if (e > d) out += '-' + std::to_string(e);
    }
    return out;
}

// Apply this once only, to corpus tags: t becomes nt, and a second pass would turn that nt into
// ni.
std::string_view mapPos(std::string_view pos) {
    if (pos == "nr") return "nh";
    if (pos == "nt") return "ni";
    if (pos == "t") return "nt";
    return pos;
}

// The token must start with eight digits, of which the last two are the day: 1 and 5 there give
// 15. Zero means there is no day; values above 31 are not rejected here.
int paragraphDay(std::string_view idToken) {
    if (idToken.size() < 8) return 0;
    for (size_t k = 0; k < 8; ++k)
        if (idToken[k] < '0' || idToken[k] > '9') return 0;
    return (idToken[6] - '0') * 10 + (idToken[7] - '0');
}

// Appends the paragraph's sentences to out without clearing it. Returns the day, or 0 when the
// line does not start with a dated id.
int readParagraph(std::string_view rawLine, std::vector<Sentence>& out) {
    std::string line;
    line.reserve(rawLine.size());
    for (char c : rawLine)
        if (c != '\r') line += c;

    // Tokens separated by runs of spaces or tabs.
    std::vector<std::string_view> pieces;
    // The pieces are views into line, so line must stay unchanged while they are in use.
    for (size_t k = 0; k < line.size();) {
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
        size_t e = k;
        while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
        if (e > k) pieces.push_back(std::string_view(line).substr(k, e - k));
        k = e;
    }
    if (pieces.empty()) return 0;
    const int day = paragraphDay(pieces[0]);
    if (day == 0) return 0;

    std::vector<Token> tokens;
    int brackets = 0;
    size_t openAt = std::string_view::npos;  // first token of the open bracket
    // Piece 0 is the paragraph's id, not a word.
    for (size_t k = 1; k < pieces.size(); ++k) {
        std::string_view piece = pieces[k];
        bool opens = false;
        if (piece.size() > 1 && piece[0] == '[' && piece.find('/') != std::string_view::npos) {
            opens = true;
            piece.remove_prefix(1);
        }
        // The last slash separates the tag, so "//w" is the word "/" with tag w.
        const size_t slash = piece.rfind('/');
        if (slash == std::string_view::npos) continue;  // not a word/pos token
        Token t;
        t.word = std::string(piece.substr(0, slash));
        std::string_view pos = piece.substr(slash + 1);
        std::string_view closeClass;
        bool closes = false;
        // The last token of a bracket carries the bracket's class after its own tag: "n]nt" gives
        // the tag n and the class nt.
        const size_t close = pos.find(']');
        if (close != std::string_view::npos) {
            closes = true;
            closeClass = pos.substr(close + 1);
            pos = pos.substr(0, close);
        }
        t.pos = std::string(pos);
        if (t.word.empty()) continue;
        // Set before the push, this is the index of the token about to be added. Brackets do not
        // nest: a second opening replaces the first, and a close with none open is ignored.
        if (opens) openAt = tokens.size();
        tokens.push_back(std::move(t));
        if (closes && openAt != std::string_view::npos) {
            std::string_view cls = bracketClass(closeClass);
            if (!cls.empty()) {
                for (size_t m = openAt; m < tokens.size(); ++m) {
                    tokens[m].bracket = brackets;
                    tokens[m].cls = std::string(cls);
                }
                ++brackets;
            }
            openAt = std::string_view::npos;
        }
    }
    if (tokens.empty()) return day;

    // Tagging comes before the split and before mapPos, because goldTags compares corpus tags and
    // the split needs the I- tags to avoid cutting an entity.
    const std::vector<std::string> tags = goldTags(tokens);
    Sentence current;
    current.day = day;
    // An empty sentence is not stored, and the day is set again because the reset clears it.
    auto flush = [&]() {
        if (!current.words.empty()) out.push_back(std::move(current));
        current = Sentence();
        current.day = day;
    };
    bool ended = false;  // the sentence has seen its final punctuation
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        // A sentence ends before the first word that is neither a closing mark nor inside
        // an entity after the final punctuation.
        if (ended && !isOneOf(t.word, kClosers) && tags[k][0] != 'I') flush(), ended = false;
        current.words.push_back(ne_tagger::WordRecord{t.word, std::string(mapPos(t.pos))});
        current.tags.push_back(tags[k]);
        // Final punctuation inside an entity bracket does not end the sentence.
        if (isOneOf(t.word, kEnders) && t.bracket < 0) ended = true;
    }
    // Stores the last sentence, which may lack final punctuation.
    flush();
    return day;
}

bool readCorpus(const std::string& path, const DayRange& days, std::vector<Sentence>& out, std::string& error) {
    std::string text;
    if (!common::readWholeFile(path, text)) {
        error = "cannot read the corpus " + path;
        return false;
    }
    common::LineCursor cursor(text);
    std::string_view line;
    std::vector<Sentence> paragraph;
    while (cursor.next(line)) {
        paragraph.clear();
        // The day decides before any work on the line.
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string_view::npos) continue;
        // Only the first eight bytes are examined, so lines of other days are skipped without
        // being split into tokens.
        if (!days.contains(paragraphDay(line.substr(start)))) continue;
        readParagraph(line, paragraph);
        for (Sentence& s : paragraph) out.push_back(std::move(s));
    }
    return true;
}

std::string sentenceText(const Sentence& sentence) {
    std::string text;
    for (size_t k = 0; k < sentence.words.size(); ++k) {
        if (k > 0) text += ' ';
        text += sentence.words[k].word;
        text += '/';
        text += sentence.words[k].pos;
    }
    return text;
}

// parseTaggedLine reads this form back: the day, a tab, then word/pos#TAG tokens with one space
// between them.
std::string taggedLine(const Sentence& sentence) {
    std::string line = std::to_string(sentence.day);
    line += '\t';
    for (size_t k = 0; k < sentence.words.size(); ++k) {
        if (k > 0) line += ' ';
        line += sentence.words[k].word;
        line += '/';
        line += sentence.words[k].pos;
        line += '#';
        line += sentence.tags[k];
    }
    return line;
}

bool parseTaggedLine(std::string_view line, Sentence& out) {
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t tab = line.find('\t');
    // The day takes one or two digits.
    if (tab == std::string_view::npos || tab == 0 || tab > 2) return false;
    Sentence s;
    for (char c : line.substr(0, tab)) {
        if (c < '0' || c > '9') return false;
        s.day = s.day * 10 + (c - '0');
    }
    std::string_view rest = line.substr(tab + 1);
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        const std::string_view token = rest.substr(0, space);
        // A double space leaves an empty token, which has no '#' and fails the line; a single
        // trailing space just ends the loop.
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        // The tag after the last '#', the part of speech after the last '/' before it: a
        // word may hold either byte, a tag or a part of speech never does.
        const size_t hash = token.rfind('#');
        if (hash == std::string_view::npos) return false;
        // Searching back from the hash splits "a/b/n#O" into the word "a/b" and the tag n. A slash
        // at position 0 would mean an empty word.
        const size_t slash = token.rfind('/', hash);
        if (slash == std::string_view::npos || slash == 0) return false;
        const std::string_view tag = token.substr(hash + 1);
        if (!(tag == "O" || (tag.size() > 2 && (tag[0] == 'B' || tag[0] == 'I') && tag[1] == '-'))) return false;
        s.words.push_back(ne_tagger::WordRecord{std::string(token.substr(0, slash)),
                                                std::string(token.substr(slash + 1, hash - slash - 1))});
        s.tags.emplace_back(tag);
    }
    // A day without words fails. Until this point out is untouched, so a failed line leaves the
    // caller's sentence as it was.
    if (s.words.empty()) return false;
    out = std::move(s);
    return true;
}

// A malformed line stops the reading even if its day is not wanted, since parsing comes before the
// day test. Sentences appended before it stay in out.
bool readTaggedFile(const std::string& path, const DayRange& days, std::vector<Sentence>& out, std::string& error) {
    std::string text;
    if (!common::readWholeFile(path, text)) {
        error = "cannot read the tagged sentences " + path;
        return false;
    }
    common::LineCursor cursor(text);
    std::string_view line;
    long number = 0;
    Sentence sentence;
    while (cursor.next(line)) {
        // Blank lines count too, so the number in the message matches the file.
        ++number;
        if (line.empty() || line == "\r") continue;
        if (!parseTaggedLine(line, sentence)) {
            error = path + ":" + std::to_string(number) + ": not a DAY<TAB>word/pos#TAG line";
            return false;
        }
        // The moved-from sentence can be reused because parseTaggedLine replaces it as a whole.
        if (days.contains(sentence.day)) out.push_back(std::move(sentence));
    }
    return true;
}

}  // namespace training
