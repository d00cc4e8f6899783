// The term scheme of a classifier model: which terms a host hands to Classification for
// a document given as its words. The resource directory declares it in TermScheme.txt
// beside Source.dat (absent: the words themselves); every host of ours builds its terms
// with buildTerms, so a model never sees terms of another scheme. Not part of the library.
// This is the one implementation: the Python package (orvek_nlp.terms, and through it the
// classifier's trainer) reads schemes and builds terms through liborvek_client's
// orvek_term_scheme_* calls (client/orvek_text.h), which are this code.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace client {

// The scheme file's name in a classifier resource directory.
inline constexpr const char kTermSchemeFile[] = "TermScheme.txt";
// Longest character n-gram a scheme may ask for: 14 two-byte characters fill the 29
// bytes a vocabulary term can hold.
inline constexpr int kMaxNgramChars = 14;
// The marks of the text's first and last characters ("ends E"): "^" before the first n
// characters, "$" after the last n. With the mark, 14 two-byte characters still fit.
inline constexpr char kStartMark = '^';
inline constexpr char kEndMark = '$';
inline constexpr int kMaxEndChars = 14;
// The length terms ("length D,..."): "#" with the text's length in characters divided by
// D (rounded down), "/" and D, as "#19/1" and "#6/3" for a text of 19 characters.
inline constexpr char kLengthMark = '#';
inline constexpr size_t kMaxLengthDivisors = 4;

struct TermScheme {
    // Character n-grams of charMin..charMax characters besides the words; 0/0 for words only.
    int charMin = 0;
    int charMax = 0;
    // With character n-grams only: the first and the last 1..ends characters of the text
    // as terms of their own, marked "^..." and "...$" (a headline's opening and closing
    // characters say much about its class); 0 for none.
    int ends = 0;
    // With character n-grams only: the text's length in characters divided by each of
    // these (ascending) as terms of their own; none when empty. A headline's length says
    // something of its class, and the weighting's normalisation hides it otherwise.
    std::vector<int> lengthDivisors;
    bool withChars() const { return charMax > 0; }
    // The scheme as its file line writes it: "words", "words+chars MIN-MAX", optionally
    // followed by " ends E" and " length D,...".
    std::string text() const;
};

// The scheme's fields are those of a scheme some file can declare: Status() or a message
// saying what is not (for a scheme a host put together, as the C interface takes one).
common::Status checkTermScheme(const TermScheme& scheme);

// Reads a scheme from the text of a scheme file: '#' comment lines and blank lines are
// skipped, and exactly one line names the scheme, "words" or "words+chars MIN-MAX" with
// 1 <= MIN <= MAX <= 14, optionally followed by "ends E" with 1 <= E <= 14, and then
// optionally by "length D,..." with up to 4 ascending divisors from 1 to 99. Fails with a message not naming the file
// for anything else, leaving `scheme` as it was.
common::Status parseTermScheme(std::string_view text, TermScheme& scheme);

// The scheme of the resource directory `dir` (with or without its trailing '/'): words only
// when it has no TermScheme.txt (a link to no file is a file that cannot be read). Fails
// with a message naming the file when the file cannot be read or declares no scheme this
// code knows.
common::Status loadTermScheme(const std::string& dir, TermScheme& scheme);

// How the words' bytes make characters, which the n-grams, the ends and the length terms
// count. Gbk (what the library reads): a lead byte 0x81-0xFE with the byte after it, or
// one other byte. Utf8 (the Python package's str): a lead byte with the continuation
// bytes 0x80-0xBF after it, as many as it announces (one to three) and as far as they are
// there, or one other byte; for UTF-8 text (lone surrogates too, as Python's
// "surrogatepass" writes them) a character is a code point. Text whose characters all
// have a GBK form gives the same terms in both, each in its encoding.
enum class TermEncoding { Gbk, Utf8 };

// The terms of a document given as its words in order: the words themselves, then,
// when the scheme asks for them, the character n-grams of the words written together
// (n = charMin..charMax, in text order for each n; n-grams run across word boundaries),
// then for n = 1..ends (as far as the text has n characters) "^" with the first n
// characters and the last n characters with "$", then the length terms of a text that is
// not empty.
// The words are expected not to overlap (a segmentation of the text). Reuses the strings
// of `terms`, which is resized to the number of terms.
void buildTerms(const TermScheme& scheme, const std::vector<std::string>& words, std::vector<std::string>& terms,
                TermEncoding encoding = TermEncoding::Gbk);

}  // namespace client
