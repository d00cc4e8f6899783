// The input sentence: tokens "word/pos" separated by single spaces, GBK bytes, parsed into
// WordRecords in sentence order.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ne_tagger {

struct WordRecord {
    std::string word;
    std::string pos;
    // False for a malformed token without a slash: the writers then add none, so the
    // output stays within the text length + 6 bytes per word that callers allocate.
    bool slash = true;
};

// Splits `text` at `separator` and each token at its last slash. Records are written into
// `words` (resized to the number of tokens; existing elements are reused so their storage
// survives from sentence to sentence).
//
// Malformed input never reads outside the text:
//  - a token without a slash gives a record whose word is the whole token, whose pos is
//    empty and whose `slash` is false (the slash search stays inside its own token);
//  - an empty token (a leading separator, or two separators in a row) gives no record;
//  - an empty sentence gives no records.
void parseSentence(std::string_view text, char separator, std::vector<WordRecord>& words);

}  // namespace ne_tagger
