// TermScheme.txt and the terms built under it: the cases of tests/fixtures/term_schemes.txt
// (which the Python package's tests read too) through the C++ code in both encodings, and
// what only C++ sees: absent and unreadable files, raw GBK bytes, UTF-8 that is not whole,
// schemes put together field by field, and reused output.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "common/gbk.h"
#include "client/term_scheme.h"
#include "doc_classifier/tests/test_support.h"

namespace {

using client::TermEncoding;
using client::TermScheme;
using doc_classifier::testing::TempDir;
using doc_classifier::testing::writeFile;

// ---------------------------------------------------------------- the shared cases

struct Case {
    // "accept" has a file content and the line the scheme writes back; "refuse" a content and a
    // part of the error message; "terms" a scheme, the words and the expected terms.
    std::string kind;
    std::vector<std::string> fields;
    int line = 0;
};

std::string unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept, which also stops the ++i
        // below from running past the field.
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        // Any other character after a backslash stands for itself, so a doubled backslash gives a
        // single one.
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// The cases of one kind, fields unescaped.
std::vector<Case> cases(const std::string& kind) {
    std::ifstream in(TERM_SCHEME_CASES, std::ios::binary);
    EXPECT_TRUE(in.good()) << TERM_SCHEME_CASES;
    std::vector<Case> found;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in a failure message
        // is the real line of the fixture file.
        ++number;
        if (line.empty() || line[0] == '#') continue;
        Case c;
        c.line = number;
        std::stringstream fields(line);
        std::string field;
        std::getline(fields, c.kind, '\t');
        while (std::getline(fields, field, '\t')) c.fields.push_back(unescape(field));
        // getline gives no last field when nothing follows the final tab, so the empty one is
        // added by hand. Without it "accept", a content and a closing tab would count one field
        // instead of two.
        if (line.back() == '\t') c.fields.push_back("");
        const size_t expected = c.kind == "terms" ? 3 : 2;
        // Checked for each case line, whichever kind is asked for, so a misspelt kind fails
        // instead of being passed over.
        EXPECT_TRUE(c.kind == "accept" || c.kind == "refuse" || c.kind == "terms") << "line " << number;
        EXPECT_EQ(c.fields.size(), expected) << "line " << number;
        // Only cases with the right number of fields are returned, so callers may index fields[0]
        // to fields[1], or fields[2] for "terms", without checking.
        if (c.kind == kind && c.fields.size() == expected) found.push_back(c);
    }
    // Without a minimum of six, an empty or wrongly read fixture would leave the callers' loops
    // with nothing to do, and their tests would pass.
    EXPECT_GT(found.size(), 5u) << kind;
    return found;
}

std::vector<std::string> list(const std::string& field) {
    std::vector<std::string> items;
    // "-" stands for an empty list. Otherwise each single space separates, so two in a row give an
    // empty item between them.
    if (field == "-") return items;
    std::stringstream in(field);
    std::string item;
    while (std::getline(in, item, ' ')) items.push_back(item);
    return items;
}

std::string where(const Case& c) { return std::string(TERM_SCHEME_CASES) + ":" + std::to_string(c.line); }

// Character n-grams of `min`..`max` characters besides the words, and `ends` end terms.
TermScheme charScheme(int min, int max, int ends = 0) {
    TermScheme scheme;
    scheme.charMin = min;
    scheme.charMax = max;
    scheme.ends = ends;
    return scheme;
}

std::vector<std::string> gbkWords(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (const std::string& word : words) out.push_back(common::toGbk(word));
    return out;
}

// The words must be GBK, which buildTerms assumes when no encoding is passed. The terms are turned
// into UTF-8 so they compare with this file's literals and can be read in a failure.
std::vector<std::string> utf8Terms(const TermScheme& scheme, const std::vector<std::string>& words) {
    std::vector<std::string> terms;
    client::buildTerms(scheme, words, terms);
    for (std::string& term : terms) term = common::toUtf8(term);
    return terms;
}

TEST(TermSchemeFile, DeclaredSchemes) {
    for (const Case& c : cases("accept")) {
        const std::string& content = c.fields[0];
        const std::string& line = c.fields[1];
        TempDir dir;
        writeFile(dir.file(client::kTermSchemeFile), content);
        // The directory with and without its trailing separator.
        for (const std::string& path : {dir.path(), dir.path().substr(0, dir.path().size() - 1)}) {
            // Starts out with n-grams 1-2, so a load that reports success without setting the
            // scheme is noticed wherever the file declares something else.
            TermScheme scheme = charScheme(1, 2);
            const common::Status loaded = client::loadTermScheme(path, scheme);
            ASSERT_TRUE(loaded.ok()) << where(c) << ": " << loaded.message();
            EXPECT_EQ(scheme.text(), line) << where(c);
            EXPECT_TRUE(client::checkTermScheme(scheme).ok()) << where(c);
        }
        // The scheme writes back the line it was read from (blanks normalised).
        TermScheme scheme, again;
        ASSERT_TRUE(client::parseTermScheme(content, scheme).ok()) << where(c);
        // Parsing the scheme's own text must give the same scheme again; lengthDivisors is also
        // compared as a field, not only through the text.
        ASSERT_TRUE(client::parseTermScheme(scheme.text(), again).ok()) << where(c);
        EXPECT_EQ(again.text(), line) << where(c);
        EXPECT_EQ(again.lengthDivisors, scheme.lengthDivisors) << where(c);
    }
}

TEST(TermSchemeFile, RefusedWithTheFileNamed) {
    for (const Case& c : cases("refuse")) {
        const std::string& content = c.fields[0];
        const std::string& why = c.fields[1];
        // The same object goes through the failing parse and the failing load, and the last check
        // finds its charMax still 2: neither may write into the scheme before the content is
        // accepted.
        TermScheme scheme = charScheme(1, 2);
        const common::Status parsed = client::parseTermScheme(content, scheme);
        EXPECT_FALSE(parsed.ok()) << where(c);
        EXPECT_NE(parsed.message().find(why), std::string::npos) << where(c) << ": " << parsed.message();
        TempDir dir;
        writeFile(dir.file(client::kTermSchemeFile), content);
        const common::Status loaded = client::loadTermScheme(dir.path(), scheme);
        EXPECT_FALSE(loaded.ok()) << where(c);
        const std::string& error = loaded.message();
        EXPECT_NE(error.find(dir.file(client::kTermSchemeFile)), std::string::npos) << error;
        EXPECT_NE(error.find(why), std::string::npos) << where(c) << ": " << error;
        EXPECT_EQ(scheme.charMax, 2) << where(c) << ": a refused file leaves the scheme as it was";
    }
}

TEST(BuildTerms, TheCasesInBothEncodings) {
    for (const Case& c : cases("terms")) {
        TermScheme scheme;
        ASSERT_TRUE(client::parseTermScheme(c.fields[0], scheme).ok()) << where(c);
        const std::vector<std::string> words = list(c.fields[1]), expected = list(c.fields[2]);
        EXPECT_EQ(utf8Terms(scheme, gbkWords(words)), expected) << where(c) << " (GBK)";
        std::vector<std::string> terms;
        // The expected terms are the same for both encodings, so n-grams must be cut by
        // characters: one Chinese character is two bytes in GBK but usually three in UTF-8.
        client::buildTerms(scheme, words, terms, TermEncoding::Utf8);
        EXPECT_EQ(terms, expected) << where(c) << " (UTF-8)";
    }
}

// ---------------------------------------------------------------- files

TEST(TermSchemeFile, AbsentMeansWordsOnly) {
    TempDir dir;
    // Starts with n-grams, so the absent file must actively reset the scheme to words only, not
    // just leave it alone.
    TermScheme scheme = charScheme(2, 3);
    const common::Status loaded = client::loadTermScheme(dir.path(), scheme);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_FALSE(scheme.withChars());
    EXPECT_EQ(scheme.text(), "words");
}

TEST(TermSchemeFile, UnreadableFileIsAnErrorNotWordsOnly) {
    TempDir dir;
    // A directory of that name exists but cannot be read as a file, even by root, whom a file
    // without read permission would not stop.
    ASSERT_EQ(::mkdir(dir.file(client::kTermSchemeFile).c_str(), 0755), 0);  // a directory, not a file
    TermScheme scheme;
    const common::Status loaded = client::loadTermScheme(dir.path(), scheme);
    EXPECT_FALSE(loaded.ok());
    const std::string& error = loaded.message();
    EXPECT_NE(error.find(dir.file(client::kTermSchemeFile) + ": cannot read the term scheme"), std::string::npos)
        << error;
    EXPECT_NE(error.find("directory"), std::string::npos) << "the system's reason: " << error;
}

TEST(TermSchemeFile, LinkToNoFileIsAnErrorNotWordsOnly) {
    TempDir dir;
    // Opening a dangling link fails with the same "no such file" error as an absent file, so the
    // loader has to tell the two apart to avoid falling back to words only.
    ASSERT_EQ(::symlink(dir.file("gone.txt").c_str(), dir.file(client::kTermSchemeFile).c_str()), 0);
    TermScheme scheme;
    const common::Status loaded = client::loadTermScheme(dir.path(), scheme);
    EXPECT_FALSE(loaded.ok());
    EXPECT_NE(loaded.message().find(dir.file(client::kTermSchemeFile)), std::string::npos) << loaded.message();
    // A link to a scheme file is read through.
    writeFile(dir.file("gone.txt"), "words+chars 1-2\n");
    ASSERT_TRUE(client::loadTermScheme(dir.path(), scheme).ok());
    EXPECT_EQ(scheme.text(), "words+chars 1-2");
}

// ---------------------------------------------------------------- schemes by fields

TEST(CheckTermScheme, FieldsMustMakeASchemeLine) {
    EXPECT_TRUE(client::checkTermScheme(TermScheme{}).ok());
    // 14 is the highest value accepted for both the n-gram length and the ends; the list of
    // refused schemes below has 15 for each.
    EXPECT_TRUE(client::checkTermScheme(charScheme(1, 14, 14)).ok());
    TermScheme lengths = charScheme(1, 3, 1);
    // Divisors must be positive and ascending, and four are accepted: {3, 1}, {0} and a list of
    // five are refused below. Like ends, they need character n-grams to go with them.
    lengths.lengthDivisors = {1, 3, 6, 99};
    EXPECT_TRUE(client::checkTermScheme(lengths).ok());
    TermScheme endsWithoutChars;
    endsWithoutChars.ends = 2;
    TermScheme lengthWithoutChars;
    lengthWithoutChars.lengthDivisors = {1};
    TermScheme unordered = charScheme(1, 3);
    unordered.lengthDivisors = {3, 1};
    TermScheme tooMany = charScheme(1, 3);
    tooMany.lengthDivisors = {1, 2, 3, 4, 5};
    TermScheme zero = charScheme(1, 3);
    zero.lengthDivisors = {0};
    for (const TermScheme& bad :
         {charScheme(0, 3), charScheme(3, 1), charScheme(1, 15), charScheme(-1, 0), charScheme(0, -2),
          charScheme(1, 3, -1), charScheme(1, 3, 15), endsWithoutChars, lengthWithoutChars, unordered, tooMany, zero}) {
        const common::Status checked = client::checkTermScheme(bad);
        EXPECT_FALSE(checked.ok()) << bad.charMin << "-" << bad.charMax << " ends " << bad.ends;
        // The message repeats the fields it was given, also when they make no sense: charScheme(3,
        // 1) must give "no term scheme has character n-grams 3-1, ends 0".
        EXPECT_NE(checked.message().find("no term scheme has character n-grams " + std::to_string(bad.charMin) + "-" +
                                         std::to_string(bad.charMax) + ", ends " + std::to_string(bad.ends)),
                  std::string::npos)
            << checked.message();
    }
}

// ---------------------------------------------------------------- terms C++ alone sees

TEST(BuildTerms, MalformedBytesAreCharactersOfTheirOwn) {
    // GBK: a trailing lead byte is a character of its own, as in the n-grams.
    std::vector<std::string> raw;
    client::buildTerms(charScheme(1, 1, 1), {std::string("a\xB0")}, raw);
    // The order is fixed: the word, its characters, then the end terms, with '^' before the first
    // character and '$' after the last.
    EXPECT_EQ(raw, (std::vector<std::string>{"a\xB0", "a", "\xB0", "^a", "\xB0$"}));
    // UTF-8: a lead byte takes the continuation bytes it announces, as far as they are
    // there; a stray continuation byte or a lead byte without them stands alone.
    client::buildTerms(charScheme(1, 1), {std::string("\xE7\x90x\x90\xF0\x9F\x98\x80\xE7")}, raw, TermEncoding::Utf8);
    // E7 announces three bytes but finds only 90 before the x, so these two form one character.
    // The second 90 follows no lead byte and stands alone, F0 takes all its three, and the last E7
    // has none left.
    EXPECT_EQ(raw, (std::vector<std::string>{"\xE7\x90x\x90\xF0\x9F\x98\x80\xE7", "\xE7\x90", "x", "\x90",
                                             "\xF0\x9F\x98\x80", "\xE7"}));
    // A code point outside the basic plane and a lone surrogate (Python's surrogatepass
    // bytes) are one character each.
    TermScheme scheme;
    ASSERT_TRUE(client::parseTermScheme("words+chars 2-2 length 1", scheme).ok());
    client::buildTerms(scheme, {"\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xC3\xA9"}, raw, TermEncoding::Utf8);
    // The n-grams run across word borders: three words of one character each give two pairs.
    // "#3/1" is the document's character count, 3, divided by the divisor 1.
    EXPECT_EQ(raw, (std::vector<std::string>{"\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xC3\xA9",
                                             "\xF0\x9F\x98\x80\xED\xA0\x80", "\xED\xA0\x80\xC3\xA9", "#3/1"}));
}

TEST(BuildTerms, EmptyWordsGiveNoText) {
    TermScheme scheme;
    ASSERT_TRUE(client::parseTermScheme("words+chars 2-2 ends 1 length 1,4", scheme).ok());
    EXPECT_EQ(utf8Terms(scheme, {std::string()}), (std::vector<std::string>{""})) << "no text, no length";
    // One character is too short for a pair, so 2-2 adds no n-gram, but the end terms are still
    // made. The length is divided as an integer: 1/1 gives "#1/1" and 1/4 gives "#0/4". The empty
    // word stays as a term and adds no character.
    EXPECT_EQ(utf8Terms(scheme, {std::string(), common::toGbk("胜")}),
              (std::vector<std::string>{"", "胜", "^胜", "胜$", "#1/1", "#0/4"}));
}

TEST(BuildTerms, ReusedOutputHoldsOnlyTheNewDocument) {
    std::vector<std::string> terms;
    // Ten characters under 1-3 give 10 + 9 + 8 = 27 n-grams besides the 5 words, far more than the
    // next document, so anything left over would show.
    client::buildTerms(charScheme(1, 3), gbkWords({"国足", "客场", "两球", "击败", "对手"}), terms);
    client::buildTerms(charScheme(1, 2), gbkWords({"股市"}), terms);
    for (std::string& term : terms) term = common::toUtf8(term);
    // The word and the pair of its two characters are the same text and both stay: equal terms are
    // not merged.
    EXPECT_EQ(terms, (std::vector<std::string>{"股市", "股", "市", "股市"}));
}

}  // namespace
