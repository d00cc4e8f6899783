// Raw text through the native segmenter: client::TextTagger (entities, segment and the
// text in every tagger format) on the bundled raw-text resources, and the cuts
// (WordCutter's two, PosCutter with and without the HMM, RawTextSegmenter) on code points
// made from the input. The first byte picks how the rest becomes code points: 0 UTF-8 (the
// tagger gets the bytes as they are, the cuts their code points, or those of mode 1 when
// they are no UTF-8), 1 two bytes per code point of the basic plane, 2 one byte per
// character of a small alphabet of the cases the raw-text steps treat apart, 3 three bytes
// per code point of any plane. Each result is checked against what the headers promise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/text_tagger.h"
#include "segmenter/jieba_cut.h"
#include "segmenter/raw_text_segmenter.h"
#include "segmenter/unicode_text.h"

namespace {

using segmenter::Token;

struct Engines {
    std::unique_ptr<client::TextTagger> tagger;
    std::shared_ptr<const segmenter::SegmenterTables> tables;
    std::unique_ptr<segmenter::Dictionary> dictionary;
    std::unique_ptr<segmenter::WordCutter> words;
    std::unique_ptr<segmenter::PosCutter> pos;
};

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_segmenter: %s\n", what);
    std::abort();
}

const Engines& engines() {
    static const Engines* e = [] {
        auto* out = new Engines();
        client::LoadOutcome outcome = client::LoadOutcome::Loaded;
        std::string message;
        out->tagger = client::TextTagger::open(RAW_RESOURCES, ne_tagger::TagOptions(), outcome, message);
        if (!out->tagger) std::fprintf(stderr, "fuzz_segmenter: %s\n", message.c_str());
        require(out->tagger != nullptr, "the raw-text resources do not load");
        require(segmenter::SegmenterTables::shared(segmenter::SegmenterTables::defaultPath(), out->tables).ok(),
                "the segmenter's tables do not load");
        out->dictionary = std::make_unique<segmenter::Dictionary>(out->tables);
        out->words = std::make_unique<segmenter::WordCutter>(*out->dictionary);
        out->pos = std::make_unique<segmenter::PosCutter>(*out->dictionary);
        return out;
    }();
    return *e;
}

// Digits, numerals, measure words and 日, Latin, full-width forms, sentence ends and other
// marks, blanks and line breaks, look-alike dots, characters with no GBK form, and the
// characters of a few dictionary words and names.
const char32_t kAlphabet[] =
    U"0123456789.一二三十百千万亿两几第半多余数零个些名日月年电"
    U"aZx+#&_%-@："
    U"０１２３ＡＺａｚ．！？；"
    U"。!?;，、…“”（）"
    U" \t\n\r\u000b\u000c\u001c\u001d\u001e\u001f\u0085\u00a0\u2028\u2029\u3000\u200b"
    U"\u30fb\uff65\u2027\u22c5\u2219\u00b7"
    U"\u20ac\U0001F600\uac00\u0e01\uff76\u00e9\ufeff\uffff"
    U"中华人民共和国北京上海李明王芳新华社记者报道会议参加的了在是";
constexpr size_t kAlphabetSize = sizeof kAlphabet / sizeof kAlphabet[0] - 1;

char32_t scalar(uint32_t cp) { return (cp >= 0xD800 && cp < 0xE000) ? 0xFFFD : char32_t(cp); }

void toCodePoints(int how, const uint8_t* d, size_t n, std::vector<char32_t>& out) {
    out.clear();
    if (how == 0) {
        size_t bad = 0;
        if (segmenter::decodeUtf8(std::string_view(reinterpret_cast<const char*>(d), n), out, nullptr, bad)) return;
        out.clear();
        how = 1;
    }
    if (how == 1) {
        for (size_t k = 0; k + 1 < n; k += 2) out.push_back(scalar(uint32_t(d[k]) | uint32_t(d[k + 1]) << 8));
    } else if (how == 2) {
        for (size_t k = 0; k < n; ++k) out.push_back(kAlphabet[d[k] % kAlphabetSize]);
    } else {
        for (size_t k = 0; k + 2 < n; k += 3)
            out.push_back(scalar((uint32_t(d[k]) | uint32_t(d[k + 1]) << 8 | uint32_t(d[k + 2]) << 16) % 0x110000));
    }
}

// A cut that covers text[0, n) with non-empty tokens in order.
void checkCover(const std::vector<Token>& tokens, size_t n) {
    uint32_t at = 0;
    for (const Token& t : tokens) {
        require(t.start == at && t.end > t.start, "a cut leaves a gap, overlaps or has an empty token");
        at = t.end;
    }
    require(at == n, "a cut does not reach the end of the text");
}

// The cut for search: the default cut's words in order, each after dictionary words of two
// or three characters inside it.
void checkSearch(const std::vector<Token>& search, const std::vector<Token>& cut) {
    size_t j = 0;
    for (const Token& t : search) {
        require(j < cut.size(), "the cut for search goes on after the last word");
        if (t.start == cut[j].start && t.end == cut[j].end) {
            ++j;
            continue;
        }
        const uint32_t len = t.end - t.start;
        require(t.start >= cut[j].start && t.end <= cut[j].end && (len == 2 || len == 3) && t.end > t.start,
                "a search word is not a two- or three-character piece of the next word");
    }
    require(j == cut.size(), "the cut for search leaves out words of the default cut");
}

bool lookAlike(char32_t c) { return c == 0x30FB || c == 0xFF65 || c == 0x2027 || c == 0x22C5 || c == 0x2219; }

// The raw-text steps: tokens in order without blanks or characters with no GBK form, every
// other character in one token, sentences of consecutive tokens.
void checkRaw(const segmenter::RawTextSegmenter& raw, const std::vector<char32_t>& text,
              const std::vector<segmenter::RawToken>& tokens, const std::vector<segmenter::RawSentence>& sentences) {
    const segmenter::SegmenterTables& tables = raw.tables();
    std::vector<uint8_t> covered(text.size(), 0);
    uint32_t at = 0;
    for (const segmenter::RawToken& t : tokens) {
        require(t.start >= at && t.end > t.start && t.end <= text.size(), "raw tokens out of order or empty");
        require(t.pos < raw.posNames().size(), "a raw token's part of speech is out of range");
        for (uint32_t k = t.start; k < t.end; ++k) covered[k] = 1;
        at = t.end;
    }
    for (size_t k = 0; k < text.size(); ++k) {
        const char32_t c = text[k];
        const bool inChunk = lookAlike(c) || (!segmenter::isPythonSpace(c) && tables.gbkCode(c) != segmenter::kNoGbk);
        require(covered[k] == (inChunk ? 1 : 0), "a character is in a token it must not be in, or in none");
    }
    uint32_t next = 0;
    for (const segmenter::RawSentence& s : sentences) {
        require(s.firstToken == next && s.tokenCount > 0, "sentences do not take the tokens in turn");
        next += s.tokenCount;
    }
    require(next == tokens.size(), "tokens outside every sentence");
    std::string gbk;
    for (const segmenter::RawSentence& s : sentences)
        raw.taggerInput(text.data(), tokens.data() + s.firstToken, s.tokenCount, gbk);
}

// The text in a tagger format: refused as entities are, else UTF-8 with one line per line
// of the text as Python's splitlines cuts it (a CRLF one break, a last break no line).
void checkTaggedText(const client::TextTagger& tagger, std::string_view utf8, const std::vector<char32_t>& text,
                     bool taken) {
    size_t lines = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        if (!segmenter::isLineBreak(text[k])) continue;
        ++lines;
        if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
    }
    if (!text.empty() && !segmenter::isLineBreak(text.back())) ++lines;
    for (client::TagFormat format :
         {client::TagFormat::Tagged, client::TagFormat::Bracketed, client::TagFormat::Merged}) {
        std::string out;
        const common::Status status = tagger.tagText(utf8, format, out);
        require(status.ok() == taken, "tagged text refuses other text than entities do");
        if (!status.ok()) continue;
        std::vector<char32_t> decoded;
        size_t bad = 0;
        require(segmenter::decodeUtf8(out, decoded, nullptr, bad), "tagged text is no UTF-8");
        size_t breaks = 0;
        for (char c : out) breaks += c == '\n';
        require(breaks == (lines == 0 ? 0 : lines - 1), "tagged text has another number of lines than the text");
    }
}

// TextTagger on UTF-8: segment refuses exactly the text that is no UTF-8, entities also
// the text that holds a NUL; entities in order on token boundaries with the byte offsets
// of the text.
void checkTagger(const client::TextTagger& tagger, std::string_view utf8) {
    std::vector<char32_t> decoded;
    size_t bad = 0;
    const bool valid = segmenter::decodeUtf8(utf8, decoded, nullptr, bad);
    bool nul = false;
    for (char32_t c : decoded) nul = nul || c == 0;

    client::TextSegmentation s;
    const common::Status segmented = tagger.segment(utf8, s);
    std::vector<client::TextEntity> entities;
    const common::Status tagged = tagger.entities(utf8, entities);
    require(segmented.ok() == valid, "segment refuses UTF-8 text, or takes text that is none");
    require(tagged.ok() == (valid && !nul), "entities refuse UTF-8 text without a NUL, or take other text");
    require(segmented.ok() || !segmented.message().empty(), "segment refuses without a message");
    require(tagged.ok() || !tagged.message().empty(), "entities refuse without a message");
    if (!valid) return;
    checkRaw(tagger.segmenter(), s.text, s.tokens, s.sentences);
    require(s.byteOffsets.size() == s.text.size() + 1 && s.byteOffsets.back() == utf8.size(),
            "the byte offsets do not end at the text's length");
    std::vector<uint8_t> starts(s.text.size() + 1, 0), ends(s.text.size() + 1, 0);
    for (const segmenter::RawToken& t : s.tokens) starts[t.start] = ends[t.end] = 1;
    uint32_t at = 0;
    for (const client::TextEntity& e : entities) {
        require(e.start >= at && e.end > e.start && e.end <= s.text.size(), "entities out of order or empty");
        require(starts[e.start] && ends[e.end], "an entity does not start and end at token boundaries");
        require(e.byteStart == s.byteOffsets[e.start] && e.byteEnd == s.byteOffsets[e.end],
                "an entity's byte offsets are not its characters'");
        require(!e.label.empty() && e.label.size() <= 3, "an entity's class is empty or too long for the C call");
        at = e.end;
    }
    checkTaggedText(tagger, utf8, s.text, valid && !nul);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Engines& e = engines();
    const int how = data[0] & 3;
    thread_local std::vector<char32_t> text;
    toCodePoints(how, data + 1, size - 1, text);

    thread_local segmenter::CutWork work;
    std::vector<Token> cut, search, pos;
    e.words->cut(text.data(), text.size(), work, cut);
    checkCover(cut, text.size());
    e.words->cutForSearch(text.data(), text.size(), work, search);
    checkSearch(search, cut);
    for (bool hmm : {true, false}) {
        pos.clear();
        e.pos->cut(text.data(), text.size(), hmm, work, pos);
        checkCover(pos, text.size());
    }

    thread_local segmenter::RawTextWork raw;
    std::vector<segmenter::RawToken> tokens;
    std::vector<segmenter::RawSentence> sentences;
    require(e.tagger->segmenter().segment(text.data(), text.size(), raw, tokens, sentences).ok(),
            "the raw-text steps fail");
    checkRaw(e.tagger->segmenter(), text, tokens, sentences);

    if (how == 0) {
        checkTagger(*e.tagger, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    } else {
        std::string utf8;
        for (char32_t c : text) segmenter::appendUtf8(c, utf8);
        checkTagger(*e.tagger, utf8);
    }
    return 0;
}
