// parseSentence: the tokeniser of the tagger's input.
#include "ne_tagger/sentence.h"

namespace ne_tagger {

// Cuts the text at each separator, then each token at its last slash, so "a/b/n" becomes word
// "a/b" with pos "n". Both parts are copied, so the records do not depend on the text afterwards.
void parseSentence(std::string_view text, char separator, std::vector<WordRecord>& words) {
    size_t count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();  // the last token needs no separator
        if (end > start) {
            std::string_view token = text.substr(start, end - start);
            size_t slash = token.rfind('/');
            std::string_view word = slash == std::string_view::npos ? token : token.substr(0, slash);
            std::string_view pos = slash == std::string_view::npos ? std::string_view() : token.substr(slash + 1);
            // Grows only when the reused records run out; a reused one holds old values, so all
            // three fields are overwritten.
            if (count == words.size()) words.emplace_back();
            words[count].word.assign(word.data(), word.size());
            words[count].pos.assign(pos.data(), pos.size());
            words[count].slash = slash != std::string_view::npos;
            ++count;
        }
        start = end + 1;
    }
    // Drops records left from a longer earlier sentence.
    words.resize(count);
}

}  // namespace ne_tagger
