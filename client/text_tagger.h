// TextTagger: raw UTF-8 text in, entities out, in one call: the raw-text resources'
// segmenter (segmenter/raw_text_segmenter.h) in front of a TaggerEngine of the same
// directory. Safe from many threads at once; each call borrows working storage of its own.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "client/tagger_engine.h"
#include "segmenter/raw_text_segmenter.h"

namespace client {

// One entity of raw text: text[start, end) in code points and [byteStart, byteEnd) in
// UTF-8 bytes, and its class ("Nh" ... "Nm").
struct TextEntity {
    uint32_t start, end;
    uint32_t byteStart, byteEnd;
    std::string label;
};

// The segmenter's view of a text: its tokens by sentence, with byte offsets.
struct TextSegmentation {
    std::vector<segmenter::RawToken> tokens;
    std::vector<segmenter::RawSentence> sentences;
    std::vector<uint32_t> byteOffsets;  // of every code point, then the text's length
    std::vector<char32_t> text;         // the text's code points
};

class TextTagger {
public:
    // Loads the tagger resources of `dir`, which must not be made for segmented input,
    // and the segmenter with the directory's settings; outcome and message as
    // TaggerEngine::open, Broken also for segmented-input resources and for the
    // segmenter's tables.
    static std::unique_ptr<TextTagger> open(std::string dir, const ne_tagger::TagOptions& groups, LoadOutcome& outcome,
                                            std::string& message);

    // The entities of UTF-8 text, in text order. Fails for text that is not UTF-8 or
    // holds a NUL character.
    common::Status entities(std::string_view utf8, std::vector<TextEntity>& out) const;
    // The text tagged in a tagger format, in UTF-8: one output line per line of the text
    // (lines end as Python's str.splitlines ends them, a last line break ending no empty
    // line), the sentences of a line one after another, each word with its part of speech
    // as a user reads it (shownPos). Fails as entities().
    common::Status tagText(std::string_view utf8, TagFormat format, std::string& out) const;
    // The tokens the tagger reads for the text (a NUL character is one of them).
    common::Status segment(std::string_view utf8, TextSegmentation& out) const;

    const TaggerEngine& engine() const { return *engine_; }
    const segmenter::RawTextSegmenter& segmenter() const { return *segmenter_; }

    TextTagger(const TextTagger&) = delete;
    TextTagger& operator=(const TextTagger&) = delete;
    ~TextTagger();

private:
    TextTagger() = default;
    struct Work;
    class Borrowed;

    std::unique_ptr<TaggerEngine> engine_;
    std::unique_ptr<segmenter::RawTextSegmenter> segmenter_;
    mutable std::mutex poolMutex_;
    mutable std::vector<std::unique_ptr<Work>> idle_;
};

// Decodes UTF-8 text for the segmenter; a failure names the first bad byte, or with
// `refuseNul` the first NUL character (which the tagger's C strings cannot carry; the
// segmenter takes it as a character of its own).
common::Status decodeText(std::string_view utf8, std::vector<char32_t>& text, std::vector<uint32_t>& byteOffsets,
                          bool refuseNul = true);

// The entities of one sentence's tagged-form tags (B-/I-/E-/S-/O, "" for a word of a
// class switched off): (first word, last word, class) of an S- word, or of a B- word and
// the I-/E- words after it, with the class of the last one.
struct EntityRun {
    size_t first, last;
    std::string_view label;
};
void entityRuns(const std::vector<std::string>& tags, std::vector<EntityRun>& out);

// The part of speech of a raw-text token as a user reads it: the marks the raw-text
// resources give the segmenter's names for the model taken off (a name jieba guessed,
// "nhj"; one its HMM made up, "nhjn"; for nh ni ns nt nz); a character's (with characters
// as units, "nhj_B") as its word's.
std::string_view shownPos(std::string_view pos);

}  // namespace client
