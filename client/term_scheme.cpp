// TermScheme.txt reading and term building (see term_scheme.h).
#include "client/term_scheme.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/line_reader.h"

namespace client {
namespace {

// Returns a view into the caller's text. '\n' is not among the blanks because parseTermScheme has
// already split at it; '\r' is, so files with CRLF line ends read the same.
std::string_view trim(std::string_view text) {
    const char* blanks = " \t\r\v\f";
    const size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

// A decimal number of one or two digits (the n-gram lengths are small).
bool smallNumber(std::string_view text, int& value) {
    // Two digits cap the value at 99, which rules out overflow and is also the upper limit of a
    // length divisor. Signs are refused; a leading zero is not.
    if (text.empty() || text.size() > 2) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// The next blank-separated token of `rest`, which loses it and the blanks before it.
std::string_view nextToken(std::string_view& rest) {
    // Gives an empty token once nothing is left, which parseSchemeLine takes as the end of the
    // line.
    rest = trim(rest);
    const size_t end = rest.find_first_of(" \t\r\v\f");
    const std::string_view token = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    return token;
}

// Expects a trimmed line and writes `scheme` only when the whole line is good.
bool parseSchemeLine(std::string_view line, TermScheme& scheme) {
    if (line == "words") {
        scheme = TermScheme{};
        return true;
    }
    constexpr std::string_view kChars = "words+chars";
    if (line.substr(0, kChars.size()) != kChars) return false;
    std::string_view rest = line.substr(kChars.size());
    // The keyword must end here: "words+chars" alone and "words+chars1-3" are both refused.
    if (rest.empty() || (rest[0] != ' ' && rest[0] != '\t')) return false;
    const std::string_view range = nextToken(rest);
    const size_t dash = range.find('-');
    int low = 0, high = 0;
    // For "1-3" the parts are "1" and "3". "1-2-3" fails because the part after the first dash,
    // "2-3", is longer than two characters.
    if (dash == std::string_view::npos || !smallNumber(range.substr(0, dash), low) ||
        !smallNumber(range.substr(dash + 1), high) || low < 1 || low > high || high > kMaxNgramChars)
        return false;
    // Optionally "ends E" (the text's first and last 1..E characters as marked terms), then
    // optionally "length D,..." (the text's length in characters divided by each D).
    int ends = 0;
    std::vector<int> divisors;
    std::string_view token = nextToken(rest);
    // A token that is not "ends" stays in `token` for the "length" test below. This fixes the
    // order: in "length 3 ends 1" the word "ends" is left over and refused.
    if (token == "ends") {
        if (!smallNumber(nextToken(rest), ends) || ends < 1 || ends > kMaxEndChars) return false;
        token = nextToken(rest);
    }
    if (token == "length") {
        const std::string_view list = nextToken(rest);
        size_t start = 0;
        // With <= a trailing comma still gets its pass: in "1,3," start reaches 4, the size, and
        // the empty piece is refused. An empty list fails the same way.
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string_view::npos) comma = list.size();
            int divisor = 0;
            // Divisors must rise strictly, so "3,3" fails as well as "6,3". The size is tested
            // before the push, so a fifth divisor is refused.
            if (!smallNumber(list.substr(start, comma - start), divisor) || divisor < 1 ||
                (!divisors.empty() && divisor <= divisors.back()) || divisors.size() == kMaxLengthDivisors)
                return false;
            divisors.push_back(divisor);
            start = comma + 1;
        }
        token = nextToken(rest);
    }
    if (!token.empty()) return false;
    // No failure is possible from here on, so the fields change together or not at all.
    scheme.charMin = low;
    scheme.charMax = high;
    scheme.ends = ends;
    scheme.lengthDivisors = std::move(divisors);
    return true;
}

bool isLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The bytes of the character at `i` of `text` (see TermEncoding).
size_t characterBytes(const std::string& text, size_t i, TermEncoding encoding) {
    // The result is at least 1, even for a stray or cut-off byte, so the loop in buildTerms that
    // steps by it comes to an end.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (encoding == TermEncoding::Gbk) return (isLeadByte(c) && i + 1 < text.size()) ? 2 : 1;
    // `announced` counts the bytes after the lead byte: 0xE7 announces 2, for a character of 3
    // bytes. A continuation byte on its own announces none.
    const size_t announced = c >= 0xF0 && c <= 0xF7 ? 3 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xC0 && c <= 0xDF ? 1 : 0;
    size_t bytes = 1;
    while (bytes <= announced && i + bytes < text.size() &&
           (static_cast<unsigned char>(text[i + bytes]) & 0xC0) == 0x80)
        ++bytes;
    return bytes;
}

// Spells out all the fields, including those text() leaves out: a scheme of 0-0 with ends 2 has
// the text "words", which would hide what is wrong with it.
std::string describe(const TermScheme& scheme) {
    std::string fields = "character n-grams " + std::to_string(scheme.charMin) + "-" + std::to_string(scheme.charMax) +
                         ", ends " + std::to_string(scheme.ends) + ", length";
    if (scheme.lengthDivisors.empty()) fields += " none";
    for (size_t k = 0; k < scheme.lengthDivisors.size(); ++k)
        fields += (k == 0 ? " " : ",") + std::to_string(scheme.lengthDivisors[k]);
    return fields;
}

// The limits come from the constants the parser tests, so the message follows when they change;
// the 99 is fixed by smallNumber's two digits and has to be kept in step by hand.
std::string knownSchemes() {
    return "known: words, words+chars MIN-MAX [ends E] [length D,...] with 1 <= MIN <= MAX <= " +
           std::to_string(kMaxNgramChars) + ", 1 <= E <= " + std::to_string(kMaxEndChars) + " and up to " +
           std::to_string(kMaxLengthDivisors) + " ascending D from 1 to 99";
}

}  // namespace

std::string TermScheme::text() const {
    // Ends and divisors are dropped without a word here, which is why checkTermScheme tests them
    // itself for a words-only scheme.
    if (!withChars()) return "words";
    std::string line = "words+chars " + std::to_string(charMin) + "-" + std::to_string(charMax);
    if (ends > 0) line += " ends " + std::to_string(ends);
    for (size_t k = 0; k < lengthDivisors.size(); ++k)
        line += (k == 0 ? " length " : ",") + std::to_string(lengthDivisors[k]);
    return line;
}

common::Status parseTermScheme(std::string_view text, TermScheme& scheme) {
    bool found = false;
    // Parsing into a local keeps `scheme` as it was even when a good line is followed by a second
    // one that is refused.
    TermScheme parsed;
    size_t pos = 0;
    // Empty text still gets one pass, finds no line and fails after the loop. Text ending in '\n'
    // gives one more empty line, which is skipped.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        // Tested before parsing, so a second line is refused even when it repeats the first.
        if (found) return common::Status::failure("more than one scheme line");
        if (!parseSchemeLine(line, parsed))
            return common::Status::failure("unknown term scheme '" + std::string(line) + "' (" + knownSchemes() + ")");
        found = true;
    }
    if (!found) return common::Status::failure("no term scheme line (words, or words+chars MIN-MAX)");
    scheme = parsed;
    return common::Status();
}

common::Status checkTermScheme(const TermScheme& scheme) {
    // A scheme is one its own line reads back as: the line is the file's whole grammar.
    TermScheme parsed;
    const bool words = !scheme.withChars();
    // Comparing after the round trip catches what the text loses: ends of -1 is not written, reads
    // back as 0 and differs. Divisors {3,3} are written but refused by the parser. A negative
    // charMax counts as words only and fails the test for 0.
    const bool known =
        words ? scheme.charMin == 0 && scheme.charMax == 0 && scheme.ends == 0 && scheme.lengthDivisors.empty()
              : parseTermScheme(scheme.text(), parsed).ok() && parsed.charMin == scheme.charMin &&
                    parsed.charMax == scheme.charMax && parsed.ends == scheme.ends &&
                    parsed.lengthDivisors == scheme.lengthDivisors;
    if (known) return common::Status();
    return common::Status::failure("no term scheme has " + describe(scheme) + " (" + knownSchemes() +
                                   "; ends and length only with character n-grams; 0-0 for words only)");
}

common::Status loadTermScheme(const std::string& dir, TermScheme& scheme) {
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += kTermSchemeFile;
    struct stat info;
    // lstat does not follow links, so a dangling link counts as present and fails in the read
    // below. Errors other than ENOENT also go on to the read instead of passing for an absent
    // file.
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        scheme = TermScheme{};
        return common::Status();
    }
    std::string text;
    // Cleared so that a failure that sets no errno is not reported with the reason of some earlier
    // call.
    errno = 0;
    if (!common::readWholeFile(path, text)) {
        const int error = errno;
        return common::Status::failure(path + ": cannot read the term scheme" +
                                       (error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string()));
    }
    if (common::Status parsed = parseTermScheme(text, scheme); !parsed)
        return common::Status::failure(path + ": " + parsed.message());
    return common::Status();
}

// Counts the terms first, then fills exactly that many slots, so both halves must agree on each
// kind of term. `scheme` must be one that checkTermScheme accepts: a zero divisor would divide by
// zero and negative ends would become a huge size_t. `words` and `terms` must be different
// vectors.
void buildTerms(const TermScheme& scheme, const std::vector<std::string>& words, std::vector<std::string>& terms,
                TermEncoding encoding) {
    size_t count = words.size();
    // The text of the words written together and the byte offset of each character in it
    // (plus one past the end); kept between calls, as are the strings of `terms`.
    thread_local std::string text;
    // One pair of buffers per thread, so calls on different threads do not disturb each other.
    thread_local std::vector<size_t> starts;
    if (scheme.withChars()) {
        text.clear();
        for (const std::string& word : words) text += word;
        starts.clear();
        for (size_t i = 0; i < text.size(); i += characterBytes(text, i, encoding)) starts.push_back(i);
        const size_t chars = starts.size();
        // The extra offset gives the last character an end, so starts[i + n] - starts[i] is the
        // byte length of any n-gram.
        starts.push_back(text.size());
        // "NBA球队" has 5 characters: with 1-2, ends 1 and one divisor, its 2 words grow by 5 + 4
        // n-grams, 2 end terms and 1 length term to 14. The guard keeps the unsigned subtraction
        // from wrapping when the text is shorter than n.
        for (int n = scheme.charMin; n <= scheme.charMax; ++n)
            if (chars >= size_t(n)) count += chars - size_t(n) + 1;
        count += 2 * std::min(chars, size_t(scheme.ends));
        if (chars > 0) count += scheme.lengthDivisors.size();
    }
    // Slots that survive keep their old strings, so each must be overwritten below or a term of
    // the previous document would remain.
    terms.resize(count);
    size_t k = 0;
    for (const std::string& word : words) terms[k++].assign(word);
    // Must come before `starts` is used: without character terms it is empty or left from an
    // earlier call.
    if (!scheme.withChars()) return;
    const size_t chars = starts.size() - 1;
    for (int n = scheme.charMin; n <= scheme.charMax; ++n) {
        const size_t width = size_t(n);
        // In GBK "NBA球队" starts at 0, 1, 2, 3, 5 with the end at 7; the pair at i = 2 takes bytes
        // 2 to 5, "A球".
        for (size_t i = 0; i + width <= chars; ++i) terms[k++].assign(text, starts[i], starts[i + width] - starts[i]);
    }
    // Stops at the text's length, as the min in the count does. When n reaches it, head and tail
    // both hold the whole text, told apart by their marks.
    for (size_t n = 1; n <= size_t(scheme.ends) && n <= chars; ++n) {
        std::string& head = terms[k++];
        head.assign(1, kStartMark);
        head.append(text, 0, starts[n]);
        std::string& tail = terms[k++];
        tail.assign(text, starts[chars - n], std::string::npos);
        tail += kEndMark;
    }
    // Matches the count, which adds no length terms for an empty text.
    if (chars == 0) return;
    for (int divisor : scheme.lengthDivisors) {
        std::string& term = terms[k++];
        term.assign(1, kLengthMark);
        term += std::to_string(chars / size_t(divisor));
        term += '/';
        term += std::to_string(divisor);
    }
}

}  // namespace client
