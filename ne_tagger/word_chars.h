// What lies inside one GBK word, for the character template items: where its characters
// start and end, how many there are, and the word's character-class shape. A byte below 0x80
// is a character of one byte, any other byte starts a character of two; a lead byte that
// ends the word is a character on its own. Nothing here allocates.
#pragma once
#include <cstddef>
#include <string_view>

namespace ne_tagger {

// Bytes of the character starting at `pos` of `word` (pos < word.size()): 1 or 2.
inline size_t gbkCharBytes(std::string_view word, size_t pos) {
    return (static_cast<unsigned char>(word[pos]) < 0x80 || pos + 1 >= word.size()) ? 1 : 2;
}

// The first `count` characters of the word (the whole word when it has fewer).
inline std::string_view gbkFirstChars(std::string_view word, size_t count) {
    size_t end = 0;
    for (size_t k = 0; k < count && end < word.size(); ++k) end += gbkCharBytes(word, end);
    return word.substr(0, end);
}

// The last `count` characters of the word (the whole word when it has fewer). GBK cannot be
// read backwards (a trail byte may look like a lead byte), so the word is walked forwards
// keeping the starts of the last `count` characters; count is at most 4.
inline std::string_view gbkLastChars(std::string_view word, size_t count) {
    size_t starts[4] = {0, 0, 0, 0};  // ring of the latest character starts
    if (count == 0) return word.substr(word.size());
    if (count > 4) count = 4;
    size_t seen = 0;
    for (size_t pos = 0; pos < word.size(); pos += gbkCharBytes(word, pos)) starts[seen++ % count] = pos;
    if (seen <= count) return word;
    return word.substr(starts[seen % count]);  // the oldest start in the ring
}

// The number of characters of the word.
inline size_t gbkCharCount(std::string_view word) {
    size_t n = 0;
    for (size_t pos = 0; pos < word.size(); pos += gbkCharBytes(word, pos)) ++n;
    return n;
}

// The class letter of the character starting at `pos`:
//   'H' Chinese (any two-byte character outside the symbol rows 0xA1-0xA9),
//   'D' ASCII digit, 'F' full-width digit (0xA3 0xB0-0xB9),
//   'A' Latin letter (ASCII, or full-width 0xA3 0xC1-0xDA / 0xE1-0xFA),
//   'P' punctuation and symbols (other ASCII bytes, the rest of the rows 0xA1-0xA9).
// A lone lead byte at the end of the word is classed by the lead byte alone.
inline char gbkCharClass(std::string_view word, size_t pos) {
    const unsigned char lead = static_cast<unsigned char>(word[pos]);
    if (lead < 0x80) {
        if (lead >= '0' && lead <= '9') return 'D';
        if ((lead >= 'A' && lead <= 'Z') || (lead >= 'a' && lead <= 'z')) return 'A';
        return 'P';
    }
    if (lead < 0xA1 || lead > 0xA9) return 'H';
    if (lead == 0xA3 && pos + 1 < word.size()) {
        const unsigned char trail = static_cast<unsigned char>(word[pos + 1]);
        if (trail >= 0xB0 && trail <= 0xB9) return 'F';
        if ((trail >= 0xC1 && trail <= 0xDA) || (trail >= 0xE1 && trail <= 0xFA)) return 'A';
    }
    return 'P';
}

// The word's shape: the class letter shared by all its characters, 'M' when they differ,
// 0 for an empty word.
inline char gbkShape(std::string_view word) {
    char shape = 0;
    for (size_t pos = 0; pos < word.size(); pos += gbkCharBytes(word, pos)) {
        const char c = gbkCharClass(word, pos);
        if (shape == 0)
            shape = c;
        else if (shape != c)
            return 'M';
    }
    return shape;
}

}  // namespace ne_tagger
