// Reader for the segmented, part-of-speech tagged People's Daily corpus (GBK, one paragraph
// per line, "word/pos" tokens, bracketed compounds "[w/p w/p]nt"). It turns each paragraph
// into sentences of tagger words (with the tagger's part-of-speech names) and their gold
// entity tags, one per word, in sentence order.
//
// Gold tags:
//  - a bracketed compound closed by "]nt", "]ns" or "]nz" is one Ni, Ns or Nz entity over
//    all its words (other brackets are read as plain words);
//  - outside brackets, a run of "nr" words is one Nh entity; a single "ns", "nt" or "nz"
//    word is a one-word Ns, Ni or Nz entity;
//  - a run of time words ("t", the tagger's "nt") is a date (Nr), a time (Nt) or a number
//    (Nm) by the date and time characters in its words, exactly as the tagger's time rule
//    classifies it, and untagged when it holds none;
//  - a run of numerals ("m") is one Nm entity, or a date (Nr) together with a following
//    decade word.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ne_tagger/sentence.h"

namespace training {

struct Sentence {
    std::vector<ne_tagger::WordRecord> words;  // tagger part-of-speech names
    std::vector<std::string> tags;             // gold tags, one per word, in word order
    int day = 0;                               // day of the month from the paragraph id
    // False for sentences that are trained on but do not decide the model's shape (ner-train
    // --extra): their predicates count towards neither the cutoff nor --all-outcomes-from.
    bool counted = true;
};

// Days of the month: an inclusive range such as 1-20, or, when `mask` is set, the days
// whose bits it holds (1u << day), such as 1-6,13-24 for the training days of a fold.
struct DayRange {
    int first = 1;  // the first and last selected day
    int last = 31;
    uint32_t mask = 0;
    bool contains(int day) const {
        return mask ? day >= 1 && day <= 31 && (mask >> day & 1u) : day >= first && day <= last;
    }
};

// Parses a comma-separated list of "A-B" and "A" parts ("1-20", "7", "1-6,13-24"); false
// when a part is not of that shape, is empty or lies outside 1-31.
bool parseDayRange(std::string_view text, DayRange& range);

// The days as parseDayRange reads them, in runs: "1-6,13-24".
std::string dayRangeText(const DayRange& range);

// The corpus part-of-speech tag under the tagger's names: nr -> nh, nt -> ni, t -> nt.
std::string_view mapPos(std::string_view pos);

// The day of the month of a paragraph id such as "20990101-01-001-002/m"; 0 when the
// token does not start with eight digits.
int paragraphDay(std::string_view idToken);

// Splits one corpus line (paragraph id first) into sentences with gold tags, appended
// to `out`. Stray carriage returns are ignored. Returns the paragraph's day (0 for a line
// without an id, which gives no sentences).
int readParagraph(std::string_view line, std::vector<Sentence>& out);

// Reads every paragraph of the given days. False with a message when the file cannot be
// read.
bool readCorpus(const std::string& path, const DayRange& days, std::vector<Sentence>& out, std::string& error);

// The sentence as tagger input: "word/pos" tokens joined by single spaces.
std::string sentenceText(const Sentence& sentence);

// Pre-tagged sentences: one sentence a line, GBK, "DAY<TAB>word/pos#TAG word/pos#TAG ...",
// with the tagger's part-of-speech names and B-/I-/O gold tags. Sentences segmented by
// another segmenter (raw text) come to the trainer in this form; the corpus reader's
// sentences can be written in it.
//
// The line of one sentence (no line end).
std::string taggedLine(const Sentence& sentence);
// Parses one line; false (with `out` unchanged) when it is not of that form.
bool parseTaggedLine(std::string_view line, Sentence& out);
// Reads the sentences of the given days. False with a message when the file cannot be read
// or a line is malformed.
bool readTaggedFile(const std::string& path, const DayRange& days, std::vector<Sentence>& out, std::string& error);

}  // namespace training
