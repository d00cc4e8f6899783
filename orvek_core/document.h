// The stand-in platform's document: paragraphs of sentences of words, each word with its
// part of speech and, once entity recognition has run, its entity tag. Built from
// segmented, POS-tagged GBK text; every lookup checks its indices.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvek_core {

struct WordEntry {
    std::string word;
    std::string pos;
    std::string ne;  // entity tag ("O", "B-Nh", "S-Ns", ...); empty until recognition ran
};

struct Sentence {
    std::vector<WordEntry> words;
    std::string text;  // the words joined without separators
};

struct Paragraph {
    std::vector<Sentence> sentences;
    std::string text;
};

class Document {
public:
    std::vector<Paragraph> paragraphs;
    bool neTagged = false;  // every word carries an entity tag
    bool classified = false;
    std::string textClass;

    // Recomputes the texts and the document-wide indices after `paragraphs` changed.
    void finish();

    int sentenceCount() const { return static_cast<int>(sentenceIndex_.size()); }
    int wordCount() const { return static_cast<int>(wordIndex_.size()); }

    // Lookups return null for any index out of range (negative ones included).
    const Paragraph* paragraph(int p) const;
    const Sentence* sentence(int p, int s) const;
    const Sentence* sentence(int s) const;  // document-wide sentence index
    const WordEntry* word(int p, int s, int w) const;
    const WordEntry* word(int s, int w) const;  // document-wide sentence, word in it
    const WordEntry* word(int w) const;         // document-wide word index

private:
    struct SentenceRef {
        size_t paragraph, sentence;
    };
    struct WordRef {
        size_t paragraph, sentence, word;
    };
    std::vector<SentenceRef> sentenceIndex_;
    std::vector<WordRef> wordIndex_;
};

// Builds a document from segmented text: one paragraph per non-blank line, tokens
// "word/pos" separated by spaces (split at the last slash; no slash gives an empty part of
// speech). A sentence ends after a word that is one of the full stops 。！？ and at the end
// of its paragraph.
Document parseSegmentedText(std::string_view text);

// True for the words after which a sentence ends.
bool endsSentence(std::string_view word);

}  // namespace orvek_core
