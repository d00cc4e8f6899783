/*
 * Turns raw UTF-8 text into entities, tokens or tagged lines by running a segmenter and then a
 * tagging engine over it. Text is decoded to code points, cut into sentences of tokens, and
 * written sentence by sentence as GBK input for the engine. The engine's answer is mapped back to
 * text offsets, or converted to UTF-8 for output. The buffers for these steps come from a
 * mutex-guarded pool in the tagger, so const calls running at the same time don't share them. A
 * tagger is usable only once open() has set both the engine and the segmenter.
 */
#include "client/text_tagger.h"

#include "common/gbk.h"
#include "segmenter/unicode_text.h"

namespace client {

// Scratch buffers of one call. They return to the pool with their old contents, so each user must
// clear or overwrite what it reads.
struct TextTagger::Work {
    segmenter::RawTextWork raw;
    TextSegmentation segmentation;
    std::string gbk, output, utf8;
    std::vector<std::string> tags;
    std::vector<EntityRun> runs;
};

// Holds one Work for the length of a scope and gives it back on every way out, early returns
// included. The pool grows to the largest number of calls that held a Work at once and is freed
// with the tagger, which must outlive each Borrowed.
class TextTagger::Borrowed {
public:
    explicit Borrowed(const TextTagger& owner) : owner_(owner) {
        {
            std::lock_guard<std::mutex> lock(owner_.poolMutex_);
            if (!owner_.idle_.empty()) {
                work_ = std::move(owner_.idle_.back());
                owner_.idle_.pop_back();
            }
        }
        // An empty pool leaves work_ null; the new Work is allocated after the lock is released,
        // so other calls don't wait for it.
        if (!work_) work_ = std::make_unique<Work>();
    }
    ~Borrowed() {
        std::lock_guard<std::mutex> lock(owner_.poolMutex_);
        owner_.idle_.push_back(std::move(work_));
    }
    Work& operator*() { return *work_; }

private:
    const TextTagger& owner_;
    std::unique_ptr<Work> work_;
};

// Defined here because destroying idle_ needs the complete Work, which the header only declares.
TextTagger::~TextTagger() = default;

common::Status decodeText(std::string_view utf8, std::vector<char32_t>& text, std::vector<uint32_t>& byteOffsets,
                          bool refuseNul) {
    size_t badAt = 0;
    if (!segmenter::decodeUtf8(utf8, text, &byteOffsets, badAt))
        return common::Status::failure("the text is not valid UTF-8 (at byte " + std::to_string(badAt) + ")");
    // Here k counts code points, while badAt above counts bytes: for "é" followed by NUL the
    // message says 1, though the NUL is byte 2.
    for (size_t k = 0; refuseNul && k < text.size(); ++k)
        if (text[k] == 0)
            return common::Status::failure("the text holds a NUL character (at " + std::to_string(k) + ")");
    return common::Status();
}

// For B-Ns, E-Ns, O, S-Nh this gives (0, 1, Ns) and (3, 3, Nh). An I- or E- tag with no B- before
// it is skipped, and an empty tag ends a run. Labels are views into `tags`, so they hold only
// while those strings are unchanged.
void entityRuns(const std::vector<std::string>& tags, std::vector<EntityRun>& out) {
    out.clear();
    const size_t n = tags.size();
    for (size_t k = 0; k < n;) {
        const char head = tags[k].empty() ? '\0' : tags[k][0];
        if (head == 'B' || head == 'S') {
            size_t last = k;
            if (head == 'B')
                while (last + 1 < n && !tags[last + 1].empty() &&
                       (tags[last + 1][0] == 'I' || tags[last + 1][0] == 'E'))
                    ++last;
            const std::string& tag = tags[last];
            out.push_back({k, last, tag.size() > 2 ? std::string_view(tag).substr(2) : std::string_view()});
            k = last + 1;
        } else {
            ++k;
        }
    }
}

std::unique_ptr<TextTagger> TextTagger::open(std::string dir, const ne_tagger::TagOptions& groups, LoadOutcome& outcome,
                                             std::string& message) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<TextTagger> t(new TextTagger());
    t->engine_ = TaggerEngine::open(dir, groups, outcome, message);
    if (!t->engine_) return nullptr;
    if (t->engine_->inputKind() == ne_tagger::InputKind::Segmented) {
        outcome = LoadOutcome::Broken;
        message = "the tagger resources in " + dir +
                  " are for segmented word/pos sentences, not for raw text: give raw-text resources "
                  "(resources/ner-raw), or tag word/pos sentences with them (orvek-nlp tag --input segmented)";
        return nullptr;
    }
    std::shared_ptr<const segmenter::SegmenterTables> tables;
    common::Status status = segmenter::SegmenterTables::shared(segmenter::SegmenterTables::defaultPath(), tables);
    segmenter::RawTextSettings settings;
    // Each step runs only if the one before succeeded, so the status tested below is that of the
    // first failure.
    if (status.ok()) status = segmenter::readRawTextSettings(dir, settings);
    if (status.ok()) status = segmenter::RawTextSegmenter::open(tables, settings, t->segmenter_);
    if (!status.ok()) {
        outcome = LoadOutcome::Broken;
        message = status.message();
        return nullptr;
    }
    outcome = LoadOutcome::Loaded;
    return t;
}

common::Status TextTagger::segment(std::string_view utf8, TextSegmentation& out) const {
    common::Status status = decodeText(utf8, out.text, out.byteOffsets, false);
    if (!status.ok()) return status;
    out.tokens.clear();
    out.sentences.clear();
    // Only the raw scratch is borrowed; the results go straight into the caller's vectors.
    Borrowed work(*this);
    return segmenter_->segment(out.text.data(), out.text.size(), (*work).raw, out.tokens, out.sentences);
}

common::Status TextTagger::entities(std::string_view utf8, std::vector<TextEntity>& out) const {
    out.clear();
    Borrowed borrowed(*this);
    Work& w = *borrowed;
    TextSegmentation& s = w.segmentation;
    common::Status status = decodeText(utf8, s.text, s.byteOffsets);
    if (!status.ok()) return status;
    s.tokens.clear();
    s.sentences.clear();
    status = segmenter_->segment(s.text.data(), s.text.size(), w.raw, s.tokens, s.sentences);
    if (!status.ok()) return status;
    for (const segmenter::RawSentence& sentence : s.sentences) {
        const segmenter::RawToken* tokens = s.tokens.data() + sentence.firstToken;
        segmenter_->taggerInput(s.text.data(), tokens, sentence.tokenCount, w.gbk);
        engine_->tags(w.gbk, w.tags);
        // Tags are matched to tokens by position alone, so a differing count would put entities at
        // wrong offsets. Entities of earlier sentences stay in `out` on this failure.
        if (w.tags.size() != sentence.tokenCount)
            return common::Status::failure("the tagger took a sentence of " + std::to_string(sentence.tokenCount) +
                                           " tokens as " + std::to_string(w.tags.size()) + " words");
        entityRuns(w.tags, w.runs);
        for (const EntityRun& run : w.runs) {
            // `end` is exclusive and may equal the text's length, which byteOffsets covers with
            // its extra last entry. For "é中" the offsets are 0, 2, 5, so code points [1, 2) become
            // bytes [2, 5).
            const uint32_t start = tokens[run.first].start, end = tokens[run.last].end;
            out.push_back({start, end, s.byteOffsets[start], s.byteOffsets[end], std::string(run.label)});
        }
    }
    return common::Status();
}

// The result is a view into the argument. "nhj_B" first loses "_B", then the "j", and comes out as
// "nh"; a "j" after any base not listed in `marked` stays.
std::string_view shownPos(std::string_view pos) {
    // A character's part of speech (resources with characters as units: "ns_B", "ns_E<v")
    // is shown as its word's.
    const size_t place = pos.rfind('_');
    if (place != std::string_view::npos && place > 0 && place + 1 < pos.size() &&
        std::string_view("BMES").find(pos[place + 1]) != std::string_view::npos &&
        (place + 2 == pos.size() || pos[place + 2] == '<'))
        pos = pos.substr(0, place);
    auto marked = [](std::string_view base) {
        return base == "nh" || base == "ni" || base == "ns" || base == "nt" || base == "nz";
    };
    if (pos.size() > 2 && pos.substr(pos.size() - 2) == "jn" && marked(pos.substr(0, pos.size() - 2)))
        return pos.substr(0, pos.size() - 2);
    if (pos.size() > 1 && pos.back() == 'j' && marked(pos.substr(0, pos.size() - 1)))
        return pos.substr(0, pos.size() - 1);
    return pos;
}

common::Status TextTagger::tagText(std::string_view utf8, TagFormat format, std::string& out) const {
    out.clear();
    Borrowed borrowed(*this);
    Work& w = *borrowed;
    TextSegmentation& s = w.segmentation;
    common::Status status = decodeText(utf8, s.text, s.byteOffsets);
    if (!status.ok()) return status;
    const char32_t* text = s.text.data();
    const size_t n = s.text.size();
    for (size_t line = 0; line < n;) {
        size_t end = line;
        while (end < n && !segmenter::isLineBreak(text[end])) ++end;
        if (line > 0) out.push_back('\n');
        s.tokens.clear();
        s.sentences.clear();
        // Token positions count from the start of the line, so taggerInput below must get the same
        // text + line.
        status = segmenter_->segment(text + line, end - line, w.raw, s.tokens, s.sentences);
        if (!status.ok()) return status;
        for (const segmenter::RawSentence& sentence : s.sentences) {
            segmenter_->taggerInput(text + line, s.tokens.data() + sentence.firstToken, sentence.tokenCount, w.gbk);
            engine_->tag(w.gbk, format, w.output, shownPos);
            if (!common::gbkToUtf8(w.output, w.utf8))
                return common::Status::failure("the tagger wrote bytes that are not GBK");
            out += w.utf8;
        }
        // Steps over the break, taking "\r\n" as one: in "a\r\nb" the next line starts at 3. After
        // a final break `line` reaches n and the loop ends without an empty line.
        line = end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n' ? end + 2 : end + 1;
    }
    return common::Status();
}

}  // namespace client
