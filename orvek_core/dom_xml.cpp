// Writing and reading the stand-in's XML form of a document. The reader is a strict
// recursive-descent parser for exactly the shape the writer produces (plus whitespace,
// comments and either quote style), so malformed files fail instead of half-loading.
#include "orvek_core/dom_xml.h"

#include <cctype>
#include <map>

namespace orvek_core {

namespace {

// Turns a document into XML text and back. writeDomXml walks the tree and escapes attribute
// values; readDomXml lets a Reader descend from doc to word, its methods all moving one shared
// position forward. A method that returns false ends the whole parse, so nothing backtracks and
// the position after a failure has no meaning. The parse fills a local document, which gets its
// indices from finish() and replaces the caller's only on success.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n";

// Works byte by byte on GBK text: trail bytes start at 0x40, above the markup characters and the
// control range handled here, so no two-byte character is broken up.
void appendEscaped(std::string_view value, std::string& out) {
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // The cast matters where char is signed: lead bytes such as 0xA1 would otherwise
                // be negative and be taken for control bytes.
                if (static_cast<unsigned char>(c) < 0x20) {
                    // Control bytes (a tab inside a word) survive only as character references.
                    out += "&#";
                    out += std::to_string(static_cast<unsigned char>(c));
                    out += ';';
                } else {
                    out += c;
                }
        }
    }
}

void appendAttribute(const char* name, std::string_view value, std::string& out) {
    out += ' ';
    out += name;
    out += "=\"";
    appendEscaped(value, out);
    out += '"';
}

using Attributes = std::map<std::string, std::string>;

// Checked on decoded values, so a tab given as "&#9;" is found as well as a plain one.
bool hasSeparator(std::string_view value) { return value.find_first_of(" \t\r\n") != std::string_view::npos; }

// Holds a cursor over the text. pos_ never passes the end of text_, which startsWith needs because
// substr throws for a start beyond it.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool document(Document& out) {
        skipMisc();
        // The declaration is optional and its contents, the encoding included, are skipped unread.
        if (startsWith("<?xml")) {
            size_t end = text_.find("?>", pos_);
            if (end == std::string_view::npos) return false;
            pos_ = end + 2;
        }
        skipMisc();
        Attributes attributes;
        bool empty = false;
        if (!openTag("doc", attributes, empty)) return false;
        auto ner = attributes.find("ner");
        // Only the value "1" counts; with anything else the words' ne attributes are accepted but
        // not stored.
        out.neTagged = ner != attributes.end() && ner->second == "1";
        auto cls = attributes.find("class");
        // Presence decides, so class="" reads as a classified document with an empty category.
        out.classified = cls != attributes.end();
        if (out.classified) out.textClass = cls->second;
        if (!empty) {
            skipMisc();
            // Stops at any closing tag and leaves closeTag to check its name. At the end of the
            // text readParagraph fails, so an unclosed doc cannot loop forever.
            while (!startsWith("</")) {
                Paragraph paragraph;
                if (!readParagraph(paragraph, out.neTagged)) return false;
                out.paragraphs.push_back(std::move(paragraph));
                skipMisc();
            }
            if (!closeTag("doc")) return false;
        }
        skipMisc();
        // Anything left over fails the parse, an unclosed comment included, since skipMisc stays
        // in front of it.
        return pos_ == text_.size();
    }

private:
    bool readParagraph(Paragraph& paragraph, bool neTagged) {
        if (!plainOpenTag("para")) return false;
        skipMisc();
        while (!startsWith("</")) {
            Sentence sentence;
            if (!readSentence(sentence, neTagged)) return false;
            paragraph.sentences.push_back(std::move(sentence));
            skipMisc();
        }
        return closeTag("para") && !paragraph.sentences.empty();
    }

    bool readSentence(Sentence& sentence, bool neTagged) {
        if (!plainOpenTag("sent")) return false;
        skipMisc();
        while (!startsWith("</")) {
            Attributes attributes;
            bool empty = false;
            // A word must close itself: "<word .../>" passes, "<word ...></word>" does not.
            if (!openTag("word", attributes, empty) || !empty) return false;
            WordEntry word;
            auto cont = attributes.find("cont");
            auto pos = attributes.find("pos");
            if (cont == attributes.end() || pos == attributes.end()) return false;
            // Words of a document never hold the separators of the segmented text.
            if (hasSeparator(cont->second) || hasSeparator(pos->second)) return false;
            word.word = cont->second;
            word.pos = pos->second;
            auto ne = attributes.find("ne");
            if (neTagged) {
                // One untagged word rejects the file, which keeps the promise of neTagged that
                // every word has a tag.
                if (ne == attributes.end()) return false;
                word.ne = ne->second;
            }
            sentence.words.push_back(std::move(word));
            skipMisc();
        }
        return closeTag("sent") && !sentence.words.empty();
    }

    bool plainOpenTag(const char* name) {
        Attributes attributes;
        bool empty = false;
        return openTag(name, attributes, empty) && !empty && attributes.empty();
    }

    // "<name attr="v" ...>" or "<name .../>"; `empty` tells which.
    bool openTag(std::string_view name, Attributes& attributes, bool& empty) {
        if (!consume('<') || !consumeName(name)) return false;
        for (;;) {
            // Remembered because attributes need space before them: a="1"b="2" is refused at b.
            bool spaced = skipSpace();
            if (consume('>')) {
                empty = false;
                return true;
            }
            if (startsWith("/>")) {
                pos_ += 2;
                empty = true;
                return true;
            }
            if (!spaced) return false;
            std::string key, value;
            // The comma expressions skip optional space on either side of the equals sign before
            // the next test; || runs them left to right and stops at the first failure.
            if (!readName(key) || (skipSpace(), !consume('=')) || (skipSpace(), !readQuoted(value))) return false;
            if (!attributes.emplace(std::move(key), std::move(value)).second) return false;  // duplicate
        }
    }

    bool closeTag(std::string_view name) {
        if (!startsWith("</")) return false;
        pos_ += 2;
        if (!consumeName(name)) return false;
        skipSpace();
        return consume('>');
    }

    bool consumeName(std::string_view name) {
        std::string actual;
        // The whole name is read before comparing, so "docs" does not pass for "doc".
        return readName(actual) && actual == name;
    }

    bool readName(std::string& name) {
        size_t start = pos_;
        while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' ||
                                       text_[pos_] == '-' || text_[pos_] == ':'))
            ++pos_;
        name.assign(text_.substr(start, pos_ - start));
        return !name.empty();
    }

    bool readQuoted(std::string& value) {
        if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) return false;
        char quote = text_[pos_++];
        value.clear();
        while (pos_ < text_.size() && text_[pos_] != quote) {
            char c = text_[pos_];
            if (c == '<') return false;
            if (c == '&') {
                if (!readReference(value)) return false;
                // readReference has already moved past the semicolon, so the increment below must
                // be skipped.
                continue;
            }
            value += c;
            ++pos_;
        }
        return consume(quote);
    }

    // "&amp;" and its kin, or "&#N;" / "&#xN;" for a single byte below 0x80.
    bool readReference(std::string& value) {
        size_t end = text_.find(';', pos_);
        // Limits the distance from the ampersand to the semicolon to ten bytes, so a stray
        // ampersand does not swallow text up to a distant semicolon.
        if (end == std::string_view::npos || end - pos_ > 10) return false;
        std::string_view name = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        static const std::map<std::string_view, char> named = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        if (auto it = named.find(name); it != named.end()) {
            value += it->second;
            return true;
        }
        if (name.size() < 2 || name[0] != '#') return false;
        bool hex = name[1] == 'x';
        std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return false;
        unsigned code = 0;
        for (char d : digits) {
            int v;
            if (d >= '0' && d <= '9')
                v = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                v = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                v = d - 'A' + 10;
            else
                return false;
            // "&#x41;" goes 4, then 4 * 16 + 1 = 65, which is "A".
            code = code * (hex ? 16 : 10) + static_cast<unsigned>(v);
            // Tested after each digit, so code never grows large enough to overflow, however many
            // digits follow.
            if (code >= 0x80) return false;  // only single bytes; the text itself is GBK
        }
        if (code == 0) return false;
        value += static_cast<char>(code);
        return true;
    }

    bool skipSpace() {
        size_t start = pos_;
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
            ++pos_;
        return pos_ > start;
    }

    // Whitespace and comments between elements.
    void skipMisc() {
        for (;;) {
            skipSpace();
            if (!startsWith("<!--")) return;
            // The search starts after the opening "<!--", so its own dashes cannot serve as the
            // end: "<!-->" leaves the comment open.
            size_t end = text_.find("-->", pos_ + 4);
            if (end == std::string_view::npos) return;  // left for the caller to fail on
            pos_ = end + 3;
        }
    }

    bool startsWith(std::string_view prefix) const { return text_.substr(pos_).substr(0, prefix.size()) == prefix; }

    bool consume(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // A view only: the caller's text must outlive the Reader.
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

std::string writeDomXml(const Document& document) {
    std::string out = kDeclaration;
    out += "<doc";
    if (document.neTagged) appendAttribute("ner", "1", out);
    if (document.classified) appendAttribute("class", document.textClass, out);
    out += ">\n";
    for (const Paragraph& paragraph : document.paragraphs) {
        out += "<para>\n";
        for (const Sentence& sentence : paragraph.sentences) {
            out += "<sent>\n";
            for (const WordEntry& word : sentence.words) {
                out += "<word";
                appendAttribute("cont", word.word, out);
                appendAttribute("pos", word.pos, out);
                // Written under the same condition as ner="1" above, because the reader demands ne
                // on each word once that is set.
                if (document.neTagged) appendAttribute("ne", word.ne, out);
                out += "/>\n";
            }
            out += "</sent>\n";
        }
        out += "</para>\n";
    }
    out += "</doc>\n";
    return out;
}

bool readDomXml(std::string_view text, Document& document) {
    Document parsed;
    Reader reader(text);
    if (!reader.document(parsed)) return false;
    // The Reader fills only the paragraphs, flags and category; without this call the texts would
    // be empty and document-wide lookups would find nothing.
    parsed.finish();
    document = std::move(parsed);
    return true;
}

}  // namespace orvek_core
