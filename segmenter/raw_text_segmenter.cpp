/*
 * Cuts raw text into sentences of tagged tokens and writes those tokens as the GBK "word/tag"
 * string a tagger reads. readRawTextSettings() collects the options of a resource directory, and
 * open() turns them into id tables indexed by dictionary tag and by part of speech. segment() then
 * only reads those tables: it folds the text, parts it into lines, sentence pieces and chunks,
 * sends each chunk through the cutter, adjusts the cut and looks up each token's part of speech.
 * taggerInput() and word() take the resulting tokens together with the same text, because a token
 * holds offsets and an id but no characters.
 */
#include "segmenter/raw_text_segmenter.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "segmenter/unicode_text.h"

namespace segmenter {
namespace {

const char* const kWordListFile = "SegmenterWords.txt";
const char* const kSettingsFile = "Segmenter.txt";
const char* const kLexiconFile = "SegmenterTags.txt";

// stat follows symbolic links, so a link to a regular file counts as one, while a directory of
// that name does not.
bool isRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads a whole UTF-8 file into code points; false (with `why`) when it cannot be read or
// is no UTF-8.
bool readUtf8File(const std::string& path, std::vector<char32_t>& text, std::string& why) {
    // Binary mode keeps every \r and the byte count as they are in the file, so splitLines() sees
    // the real line ends and the reported offset fits the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot be opened";
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        why = "cannot be read";
        return false;
    }
    size_t badAt = 0;
    if (!decodeUtf8(bytes, text, nullptr, badAt)) {
        why = "not UTF-8 at byte " + std::to_string(badAt);
        return false;
    }
    return true;
}

// Lines of a text as Python's str.splitlines gives them; with `universal` only, the line
// ends of a file read in text mode (\n, \r, \r\n).
void splitLines(const std::vector<char32_t>& text, bool universal, std::vector<std::u32string>& lines) {
    lines.clear();
    size_t k = 0;
    while (k < text.size()) {
        // Empty lines are kept, but a break at the very end opens no further line: "a\n\nb\n"
        // gives "a", "" and "b". The lexicon's line numbers in messages rest on this.
        size_t e = k;
        auto ends = [&](char32_t c) { return universal ? (c == '\n' || c == '\r') : isLineBreak(c); };
        while (e < text.size() && !ends(text[e])) ++e;
        lines.emplace_back(text.begin() + k, text.begin() + e);
        // Steps over the \n of a \r\n pair, which would otherwise count as a second, empty line.
        if (e < text.size() && text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ++e;
        k = e + 1;
    }
}

std::unordered_set<std::string> tagList(const std::u32string& field) {
    std::unordered_set<std::string> out;
    const std::string text = toUtf8(field.data(), field.size());
    size_t k = 0;
    // Pieces are taken as they stand between commas, with no trimming; a name given twice is held
    // once.
    while (true) {
        const size_t comma = text.find(',', k);
        out.insert(text.substr(k, comma == std::string::npos ? std::string::npos : comma - k));
        if (comma == std::string::npos) break;
        k = comma + 1;
    }
    return out;
}

// The numeral characters a numeral token is split after: 0-9 . 零〇一二三四五六七八九十百千万亿两几第半多余数
bool isNumeralChar(char32_t c) {
    static const char32_t kNumerals[] =
        U"0123456789.\u96f6\u3007\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u4e03\u516b"
        U"\u4e5d\u5341\u767e\u5343\u4e07\u4ebf\u4e24\u51e0\u7b2c\u534a\u591a\u4f59\u6570";
    // The loop also visits the literal's closing zero, so n != 0 keeps a zero code point in the
    // text from passing as a numeral.
    for (char32_t n : kNumerals)
        if (n != 0 && n == c) return true;
    return false;
}
constexpr char32_t kGe = 0x4E2A;   // 个
constexpr char32_t kXie = 0x4E9B;  // 些
constexpr char32_t kRi = 0x65E5;   // 日

// Look-alikes of GBK characters that GBK lacks, and full-width digits, Latin letters and
// full stop, as the tagger sees them.
inline char32_t fold(char32_t c) {
    // Each code point becomes exactly one other, so offsets into the folded text are offsets into
    // the caller's text as well.
    switch (c) {
        case 0x30FB:        // ・ katakana middle dot
        case 0xFF65:        // ･ half-width katakana middle dot
        case 0x2027:        // ‧ hyphenation point
        case 0x22C5:        // ⋅ dot operator
        case 0x2219:        // ∙ bullet operator
            return 0x00B7;  // ·
        default: break;
    }
    // The full-width forms lie 0xFEE0 above ASCII: 0xFF21 becomes 0x41, "A". Full-width ! ? ; are
    // not in these ranges and stay as they are, which is why endsSentence() lists both widths.
    if ((c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A) || c == 0xFF0E)
        return c - 0xFEE0;
    return c;
}

// The ASCII full stop is not among the marks, so "3.5" stays in one piece, also when its stop was
// full-width and has been folded.
inline bool endsSentence(char32_t c) {
    // 。！？!?；;
    return c == 0x3002 || c == 0xFF01 || c == 0xFF1F || c == '!' || c == '?' || c == 0xFF1B || c == ';';
}

}  // namespace

// Renames in two steps: the table first brings a tag to a corpus tag, then the tests below rename
// three of those. "nrt" goes to "nr" and then "nh"; "TIME" goes to "t" and then "nt". A tag that
// neither step knows comes back unchanged.
std::string platformTag(const std::string& t) {
    if (t == "nz") return "nzj";  // jieba's own other names: a tag the model weighs apart
    static const std::unordered_map<std::string, std::string> kToCorpus = {
        {"nrfg", "nr"}, {"nrt", "nr"}, {"PER", "nr"}, {"LOC", "ns"}, {"ORG", "nt"}, {"TIME", "t"}, {"ag", "Ag"},
        {"dg", "Dg"},   {"mg", "Mg"},  {"ng", "Ng"},  {"rg", "Rg"},  {"tg", "Tg"},  {"vg", "Vg"},  {"yg", "Yg"},
        {"uj", "u"},    {"ul", "u"},   {"uz", "u"},   {"uv", "u"},   {"ud", "u"},   {"ug", "u"},   {"df", "d"},
        {"mq", "m"},    {"vq", "v"},   {"rr", "r"},   {"rz", "r"},   {"zg", "z"},   {"eng", "nx"}, {"x", "w"}};
    const auto corpus = kToCorpus.find(t);
    const std::string& c = corpus == kToCorpus.end() ? t : corpus->second;
    if (c == "nr") return "nh";
    // These renames must stay single returns: "t" becomes "nt" in the next test, and a second pass
    // would turn that into "ni".
    if (c == "nt") return "ni";
    if (c == "t") return "nt";
    return c;
}

// Starts from the default settings, so nothing is left of what the caller passed in. The word list
// and the lexicon are entered only as paths here; open() reads them.
common::Status readRawTextSettings(const std::string& dir, RawTextSettings& settings) {
    settings = RawTextSettings();
    const std::string words = dir + "/" + kWordListFile, lexicon = dir + "/" + kLexiconFile;
    if (isRegularFile(words)) settings.wordList = words;
    if (isRegularFile(lexicon)) settings.posLexicon = lexicon;
    const std::string path = dir + "/" + kSettingsFile;
    struct stat st;
    // Having no settings file is no error: the defaults stand, with any word list and lexicon
    // found above. A file that is there but cannot be read or decoded is a failure.
    if (stat(path.c_str(), &st) != 0) return common::Status();
    std::vector<char32_t> text;
    std::string why;
    if (!readUtf8File(path, text, why))
        return common::Status::failure("broken raw-text resources in " + dir + ": " + path + " cannot be read: " + why);
    std::vector<std::u32string> lines, fields;
    splitLines(text, true, lines);
    for (const std::u32string& line : lines) {
        splitFields(line, fields);
        // Lines without exactly two fields are passed over silently, as are unknown keys. When a
        // key is repeated, the later line replaces the earlier one.
        if (fields.size() != 2) continue;
        if (fields[0] == U"hmm")
            settings.hmm = fields[1] != U"0";
        else if (fields[0] == U"unknown-tags")
            settings.unknownTags = tagList(fields[1]);
        else if (fields[0] == U"new-word-tags")
            settings.newWordTags = tagList(fields[1]);
        else if (fields[0] == U"units") {
            if (fields[1] != U"words" && fields[1] != U"chars")
                return common::Status::failure("broken raw-text resources in " + dir + ": " + path +
                                               ": units must be words or chars");
            settings.characters = fields[1] == U"chars";
        }
    }
    return common::Status();
}

// Gives each name one id, its index in posNames_, adding the name when it is new. The push_back
// may move the stored strings, so no reference into posNames_ may be held across a call.
uint32_t RawTextSegmenter::posOf(const std::string& name) {
    const auto found = posIndex_.find(name);
    if (found != posIndex_.end()) return found->second;
    const uint32_t id = uint32_t(posNames_.size());
    posNames_.push_back(name);
    posIndex_.emplace(name, id);
    return id;
}

common::Status RawTextSegmenter::open(std::shared_ptr<const SegmenterTables> tables, const RawTextSettings& settings,
                                      std::unique_ptr<RawTextSegmenter>& out) {
    // Everything is built in a local object that is handed over at the end, so a failure on the
    // way leaves the caller's pointer untouched.
    std::unique_ptr<RawTextSegmenter> s(new RawTextSegmenter(std::move(tables)));
    s->hmm_ = settings.hmm;
    if (!settings.wordList.empty()) {
        common::Status status = s->dictionary_.addWordList(settings.wordList);
        if (!status.ok()) return status;
    }
    const std::vector<std::string>& tags = s->dictionary_.tagNames();
    // Fills two tables indexed by dictionary tag id, so both must get one entry per tag, in this
    // order. The settings are compared with names after platformTag(), and new-word tags after the
    // "j" is added: with "v" among the unknown tags, "v" becomes "vj", and only "vj" in the
    // new-word tags then yields "vjn".
    for (const std::string& tag : tags) {
        std::string marked = platformTag(tag);
        if (settings.unknownTags.count(marked) != 0) marked += "j";
        s->markedPos_.push_back(s->posOf(marked));
        s->newWordPos_.push_back(settings.newWordTags.count(marked) != 0 ? s->posOf(marked + "n")
                                                                         : s->markedPos_.back());
    }
    s->tagM_ = s->dictionary_.tagId("m");
    s->tagMq_ = s->dictionary_.tagId("mq");
    s->tagQ_ = s->dictionary_.tagId("q");
    // segment() gives these two tags to the parts of a split numeral, so they must exist; "mq" may
    // be missing, and is tested for where it is used.
    if (s->tagM_ == kNoTag || s->tagQ_ == kNoTag)
        return common::Status::failure("the segmenter's tables lack the tags m and q");
    if (!settings.posLexicon.empty()) {
        const std::string& path = settings.posLexicon;
        std::vector<char32_t> text;
        std::string why;
        if (!readUtf8File(path, text, why))
            return common::Status::failure("the part-of-speech lexicon " + path + " cannot be read: " + why);
        std::vector<std::u32string> lines, fields;
        splitLines(text, false, lines);
        for (size_t k = 0; k < lines.size(); ++k) {
            splitFields(lines[k], fields);
            if (fields.empty() || fields[0][0] == '#') continue;
            // taggerInput() puts a "/" between word and tag, so a tag holding one would blur that
            // border.
            if (fields.size() != 2 || fields[1].find('/') != std::u32string::npos ||
                fields[1].find('#') != std::u32string::npos)
                return common::Status::failure("the part-of-speech lexicon " + path + ", line " +
                                               std::to_string(k + 1) + ": not a \"word tag\" line");
            // The loop over all names below would refuse such a tag too, but could not say which
            // lexicon line it came from.
            for (char32_t c : fields[1])
                if (s->tables_->gbkCode(c) == kNoGbk)
                    return common::Status::failure("the part-of-speech lexicon " + path + ", line " +
                                                   std::to_string(k + 1) +
                                                   ": the tag has a character with no GBK form");
            // The lexicon's tag is used exactly as written, without platformTag() and without a
            // "j" or "n" mark.
            const uint32_t pos = s->posOf(toUtf8(fields[1].data(), fields[1].size()));
            s->lexicon_.set(fields[0].data(), fields[0].size(), pos);
        }
    }
    s->characters_ = settings.characters;
    if (s->characters_) {
        // The count is fixed before the loop because posOf() lengthens posNames_ inside it. It
        // takes in the lexicon's tags, so this block has to follow the lexicon.
        const size_t words = s->posNames_.size();
        s->wordPosCount_ = words;
        for (size_t p = 0; p < words; ++p) {
            // A copy, not a reference: the posOf() calls below can reallocate posNames_.
            const std::string base = s->posNames_[p];
            s->charPos_.push_back({s->posOf(base + "_B"), s->posOf(base + "_M")});
            // Each word tag p gets words + 1 pairs: first the one for "^", then one per possible
            // tag before. The pair for p after tag q is thus at p * (words + 1) + q + 1; with 40
            // word tags that makes 1640 pairs.
            for (size_t b = 0; b <= words; ++b) {
                const std::string before = b == 0 ? std::string("^") : s->posNames_[b - 1];
                s->lastCharPos_.push_back({s->posOf(base + "_E<" + before), s->posOf(base + "_S<" + before)});
            }
        }
    }
    // Runs last so that posGbk_ has an entry for every id given out above; taggerInput() indexes
    // it by a token's part of speech.
    for (const std::string& name : s->posNames_) {
        std::vector<char32_t> cps;
        size_t badAt = 0;
        decodeUtf8(name, cps, nullptr, badAt);
        std::string gbk;
        for (char32_t c : cps) {
            const uint32_t code = s->tables_->gbkCode(c);
            if (code == kNoGbk) return common::Status::failure("a part of speech with no GBK form: " + name);
            if (code < 0x80) {
                gbk.push_back(char(code));
            } else {
                // A two-byte code goes out high byte first: 0xD6D0 becomes the bytes D6 D0.
                gbk.push_back(char(code >> 8));
                gbk.push_back(char(code & 0xFF));
            }
        }
        s->posGbk_.push_back(gbk);
    }
    out = std::move(s);
    return common::Status();
}

common::Status RawTextSegmenter::segment(const char32_t* text, size_t n, RawTextWork& w, std::vector<RawToken>& tokens,
                                         std::vector<RawSentence>& sentences) const {
    // Tokens and sentences are appended to what the caller's vectors already hold, and on failure
    // those added so far remain.
    w.folded.resize(n);
    for (size_t k = 0; k < n; ++k) w.folded[k] = fold(text[k]);
    const char32_t* f = w.folded.data();
    const SegmenterTables& tables = *tables_;
    // Spaces and characters without a GBK form part the chunks and enter no token, so the tokens
    // of a sentence may leave gaps in the text.
    auto inChunk = [&](char32_t c) { return !isPythonSpace(c) && tables.gbkCode(c) != kNoGbk; };

    size_t line = 0;
    while (line < n) {
        size_t lineEnd = line;
        while (lineEnd < n && !isLineBreak(f[lineEnd])) ++lineEnd;
        // The sentences of the line: pieces that end after a sentence end.
        size_t piece = line;
        while (piece < lineEnd) {
            size_t pieceEnd = piece;
            while (pieceEnd < lineEnd && !endsSentence(f[pieceEnd])) ++pieceEnd;
            // The end mark belongs to the piece it closes. Of two marks in a row, the second forms
            // a piece of its own: "好！？" gives the sentences "好！" and "？".
            if (pieceEnd < lineEnd) ++pieceEnd;
            const uint32_t firstToken = uint32_t(tokens.size());
            uint32_t before = kNoTag;  // the part of speech of the sentence's word before
            for (size_t k = piece; k < pieceEnd;) {
                while (k < pieceEnd && !inChunk(f[k])) ++k;
                size_t e = k;
                while (e < pieceEnd && inChunk(f[e])) ++e;
                // No chunk character is left before the end of the piece, only separators or
                // nothing.
                if (e == k) break;
                // One chunk: its cut, numerals split off, then each token's tag.
                w.pieces.clear();
                // The cutter sees the chunk alone, so the offsets in w.pieces and w.split count
                // from k, not from the start of the text.
                cutter_.cut(f + k, e - k, hmm_, w.cut, w.pieces);
                w.split.clear();
                for (const Token& t : w.pieces) {
                    const uint32_t len = t.end - t.start;
                    const char32_t* word = f + k + t.start;
                    // Without the test for kNoTag, a token that has no tag would match a missing
                    // "mq".
                    if (len > 1 && (t.tag == tagM_ || (tagMq_ != kNoTag && t.tag == tagMq_))) {
                        uint32_t digits = 0;
                        while (digits < len && isNumeralChar(word[digits])) ++digits;
                        // A numeral followed by just 个 or 些 stays whole: "三十个" is kept, while
                        // "三公斤" is split into "三" as m and "公斤" as q. A token that is all
                        // numerals, or starts with none, is not split either.
                        const bool kept = len - digits == 1 && (word[digits] == kGe || word[digits] == kXie);
                        if (digits > 0 && digits < len && !kept) {
                            w.split.push_back({t.start, t.start + digits, tagM_});
                            w.split.push_back({t.start + digits, t.end, tagQ_});
                            continue;
                        }
                    } else if (len > 1 && word[0] == kRi && !w.split.empty()) {
                        // This is the token before, and it hides the part of speech of the same
                        // name outside. The reference must not be used after the push_back calls,
                        // which may move w.split.
                        const Token& before = w.split.back();
                        if (before.end > before.start && tables.isDigit(f[k + before.end - 1])) {
                            // After a digit, 日 is cut off as part of the date: "5" and "日电" become
                            // "5", "日" and "电", where "电" keeps the tag of the whole.
                            w.split.push_back({t.start, t.start + 1, tagM_});
                            w.split.push_back({t.start + 1, t.end, t.tag});
                            continue;
                        }
                    }
                    w.split.push_back(t);
                }
                // Runs through the chunk by token lengths alone, so the comparison below also
                // catches tokens that overlap, skip characters or come out of order.
                size_t at = k;
                for (const Token& t : w.split) {
                    const uint32_t len = t.end - t.start;
                    if (len == 0) continue;
                    // The cut's word must be the text's own characters at this place.
                    bool same = at + len <= e;
                    for (uint32_t j = 0; same && j < len; ++j) same = f[k + t.start + j] == f[at + j];
                    if (!same)
                        return common::Status::failure("the segmenter changed the text at offset " +
                                                       std::to_string(at));
                    // The lexicon goes before the cutter's tag, and its entries get no new-word
                    // mark.
                    uint32_t pos = lexicon_.find(f + at, len);
                    if (pos == WordMap::kAbsent) {
                        const uint32_t tag = t.tag < markedPos_.size() ? t.tag : dictionary_.tagId("x");
                        pos = markedPos_[tag];
                        // The first test spares the dictionary lookup for tags without a new-word
                        // form. A frequency of 0 marks the word as new; numerals split above are
                        // looked up by their parts.
                        if (newWordPos_[tag] != pos && dictionary_.frequency(f + at, len) == 0) pos = newWordPos_[tag];
                    }
                    if (!characters_) {
                        tokens.push_back({uint32_t(at), uint32_t(at + len), pos});
                    } else {
                        // In character mode each character is a token, and only a word's last one
                        // tells the tag before: a three-character v after an n gives "v_B", "v_M"
                        // and "v_E<n", a single character "v_S<n".
                        const std::array<uint32_t, 2>& last = lastCharPos(pos, before);
                        if (len == 1) {
                            tokens.push_back({uint32_t(at), uint32_t(at + 1), last[1]});
                        } else {
                            for (uint32_t j = 0; j + 1 < len; ++j)
                                tokens.push_back(
                                    {uint32_t(at + j), uint32_t(at + j + 1), charPos_[pos][j == 0 ? 0 : 1]});
                            tokens.push_back({uint32_t(at + len - 1), uint32_t(at + len), last[0]});
                        }
                    }
                    // Keeps the word's tag, not that of its last character, since lastCharPos_ is
                    // laid out by word tags. It carries over from chunk to chunk within a
                    // sentence.
                    before = pos;
                    at += len;
                }
                k = e;
            }
            // A piece of separators alone yields no sentence, so each sentence has at least one
            // token.
            if (tokens.size() > firstToken) sentences.push_back({firstToken, uint32_t(tokens.size() - firstToken)});
            piece = pieceEnd;
        }
        line = lineEnd;
        if (line < n) line += f[line] == '\r' && line + 1 < n && f[line + 1] == '\n' ? 2 : 1;
    }
    return common::Status();
}

// The text must be the one the tokens were cut from. Items are parted by one space with none at
// the end, as in "word/tag word/tag".
void RawTextSegmenter::taggerInput(const char32_t* text, const RawToken* t, size_t count, std::string& gbk) const {
    gbk.clear();
    for (size_t k = 0; k < count; ++k) {
        if (k > 0) gbk.push_back(' ');
        for (uint32_t j = t[k].start; j < t[k].end; ++j) {
            // Folding again gives the characters segment() tested, and those have a GBK form, so
            // kNoGbk is not checked for here.
            const uint32_t code = tables_->gbkCode(fold(text[j]));
            if (code < 0x80) {
                gbk.push_back(char(code));
            } else {
                gbk.push_back(char(code >> 8));
                gbk.push_back(char(code & 0xFF));
            }
        }
        gbk.push_back('/');
        gbk += posGbk_[t[k].pos];
    }
}

// Gives the folded characters, which can differ from the source: full-width "ＡＢ" comes back as
// "AB".
void RawTextSegmenter::word(const char32_t* text, const RawToken& token, std::string& utf8) const {
    utf8.clear();
    for (uint32_t j = token.start; j < token.end; ++j) appendUtf8(fold(text[j]), utf8);
}

}  // namespace segmenter
