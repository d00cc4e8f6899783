// Building the document from segmented text and the index lookups over it.
#include "orvek_core/document.h"

#include "common/line_reader.h"

namespace orvek_core {

namespace {

// Turns segmented text into a tree of paragraphs, sentences and words, then flattens that tree
// into two lists of positions. parseSegmentedText builds the tree line by line and ends with
// finish(), which derives the joined texts and the lists. Nested lookups walk down the tree,
// document-wide ones go through the lists, and both rely on at() for the bounds check. The lists
// hold positions rather than pointers, so they stay right when a document is moved, but they go
// stale if the tree changes without another finish().
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r'; }

WordEntry splitToken(std::string_view token) {
    WordEntry entry;
    // The last slash splits, so a word may hold slashes itself: "1/2/m" gives word "1/2" and part
    // of speech "m". GBK trail bytes start at 0x40, so a slash byte is never half of a character.
    size_t slash = token.rfind('/');
    if (slash == std::string_view::npos) {
        entry.word = std::string(token);
    } else {
        entry.word = std::string(token.substr(0, slash));
        entry.pos = std::string(token.substr(slash + 1));
    }
    return entry;
}

template <class T>
const T* at(const std::vector<T>& items, int index) {
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return nullptr;
    return &items[static_cast<size_t>(index)];
}

}  // namespace

bool endsSentence(std::string_view word) {
    return word == "\xA1\xA3" /* 。 */ || word == "\xA3\xA1" /* ！ */ || word == "\xA3\xBF" /* ？ */;
}

void Document::finish() {
    // Emptied first so that a repeated call rebuilds the lists instead of appending to them.
    sentenceIndex_.clear();
    wordIndex_.clear();
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        Paragraph& paragraph = paragraphs[p];
        paragraph.text.clear();
        for (size_t s = 0; s < paragraph.sentences.size(); ++s) {
            Sentence& sentence = paragraph.sentences[s];
            sentence.text.clear();
            for (size_t w = 0; w < sentence.words.size(); ++w) {
                sentence.text += sentence.words[w].word;
                // The entry's place is the word's document-wide number: after a first sentence of
                // three words, word 3 is {0, 1, 0}.
                wordIndex_.push_back({p, s, w});
            }
            paragraph.text += sentence.text;
            sentenceIndex_.push_back({p, s});
        }
    }
}

const Paragraph* Document::paragraph(int p) const { return at(paragraphs, p); }

const Sentence* Document::sentence(int p, int s) const {
    const Paragraph* paragraph = this->paragraph(p);
    return paragraph ? at(paragraph->sentences, s) : nullptr;
}

const Sentence* Document::sentence(int s) const {
    const SentenceRef* ref = at(sentenceIndex_, s);
    return ref ? &paragraphs[ref->paragraph].sentences[ref->sentence] : nullptr;
}

const WordEntry* Document::word(int p, int s, int w) const {
    const Sentence* sentence = this->sentence(p, s);
    return sentence ? at(sentence->words, w) : nullptr;
}

const WordEntry* Document::word(int s, int w) const {
    const Sentence* sentence = this->sentence(s);
    return sentence ? at(sentence->words, w) : nullptr;
}

const WordEntry* Document::word(int w) const {
    const WordRef* ref = at(wordIndex_, w);
    return ref ? &paragraphs[ref->paragraph].sentences[ref->sentence].words[ref->word] : nullptr;
}

Document parseSegmentedText(std::string_view text) {
    Document document;
    common::LineCursor lines(text);
    std::string_view line;
    while (lines.next(line)) {
        Paragraph paragraph;
        Sentence sentence;
        size_t pos = 0;
        while (pos < line.size()) {
            while (pos < line.size() && isSeparator(line[pos])) ++pos;
            size_t end = pos;
            while (end < line.size() && !isSeparator(line[end])) ++end;
            if (end == pos) break;
            sentence.words.push_back(splitToken(line.substr(pos, end - pos)));
            if (endsSentence(sentence.words.back().word)) {
                paragraph.sentences.push_back(std::move(sentence));
                // A moved-from sentence has an unspecified state, so a fresh one is put in its
                // place.
                sentence = Sentence{};
            }
            pos = end;
        }
        if (!sentence.words.empty()) paragraph.sentences.push_back(std::move(sentence));
        // A line of separators alone yields no sentence and so no paragraph.
        if (!paragraph.sentences.empty()) document.paragraphs.push_back(std::move(paragraph));
    }
    document.finish();
    return document;
}

}  // namespace orvek_core
