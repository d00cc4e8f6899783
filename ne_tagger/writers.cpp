// Output writers. Every non-empty output of the bracketed and tagged formats ends with a
// space; closing an entity rewrites the end of the text but keeps that space.
#include "ne_tagger/writers.h"

namespace ne_tagger {
namespace {

// A token that came without a slash is written back without one.
void appendWordPos(const WordRecord& w, std::string& out) {
    out += w.word;
    if (!w.slash) return;
    out += '/';
    out += w.pos;
}

char tagKind(std::string_view tag) { return tag.empty() ? '\0' : tag[0]; }

}  // namespace

void writeBracketed(const std::vector<WordRecord>& words, const std::vector<std::string>& tags,
                    const TagOptions& options, std::string& out) {
    out.clear();
    bool open = false;
    auto close = [&](std::string_view previousTag) {
        if (!open) return;
        out.pop_back();  // the space after the previous word
        out += ']';
        out += tagClass(previousTag);
        out += ' ';
        open = false;
    };
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& t = tags[i];
        std::string_view previous = i > 0 ? std::string_view(tags[i - 1]) : std::string_view();
        if (!isTagEnabled(t, options)) {
            close(previous);
        } else if (tagKind(t) == 'B') {
            close(previous);
            out += '[';
            open = true;
        } else if (tagKind(t) == 'I') {
            open = true;  // continues an entity, or opens one without a "[" after an O word
        } else {
            close(previous);
        }
        appendWordPos(words[i], out);
        out += ' ';
    }
    if (!words.empty()) close(tags[words.size() - 1]);
}

void writeTagged(const std::vector<WordRecord>& words, const std::vector<std::string>& tags, const TagOptions& options,
                 std::string& out) {
    out.clear();
    // While a run is open, the position in `out` of the first byte of the B-/I- tag last
    // written; closing the run turns that byte into S- or E-, whatever the tag's length.
    bool open = false;
    size_t kindAt = 0;
    auto close = [&] {
        if (!open) return;
        out[kindAt] = out[kindAt] == 'I' ? 'E' : 'S';
        open = false;
    };
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& t = tags[i];
        if (!isTagEnabled(t, options)) {
            close();
            appendWordPos(words[i], out);
            out += ' ';
        } else if (tagKind(t) == 'B' || tagKind(t) == 'I') {
            if (tagKind(t) == 'B') close();
            appendWordPos(words[i], out);
            out += '#';
            kindAt = out.size();
            out += t;
            out += ' ';
            open = true;
        } else {
            close();
            appendWordPos(words[i], out);
            out += "#O ";
        }
    }
    close();
}

void taggedFormTags(const std::vector<std::string>& tags, const TagOptions& options, std::vector<std::string>& out) {
    const size_t n = tags.size();
    out.resize(n);
    bool open = false;
    // As writeTagged closes a run: the previous word's B-/I- tag becomes S-/E-.
    auto close = [&](size_t previous) {
        if (!open) return;
        std::string& form = out[previous];
        form[0] = tagKind(form) == 'I' ? 'E' : 'S';
        open = false;
    };
    for (size_t i = 0; i < n; ++i) {
        const std::string& t = tags[i];
        if (!isTagEnabled(t, options)) {
            if (i > 0) close(i - 1);
            out[i].clear();
        } else if (tagKind(t) == 'B' || tagKind(t) == 'I') {
            if (tagKind(t) == 'B' && i > 0) close(i - 1);
            out[i] = t;
            open = true;
        } else {
            if (i > 0) close(i - 1);
            out[i] = "O";
        }
    }
    if (n > 0) close(n - 1);
}

std::string_view entityPos(std::string_view cls) {
    if (cls == "Ni") return "ni";
    if (cls == "Ns") return "ns";
    if (cls == "Nh") return "nh";
    if (cls == "Nz") return "nz";
    if (cls == "Nr" || cls == "Nt") return "nt";
    if (cls == "Nm") return "m";
    return "ni";
}

size_t mergeEntity(const std::vector<WordRecord>& words, const std::vector<std::string>& tags, size_t i,
                   std::string& out) {
    size_t last = i;
    out += words[i].word;
    while (last + 1 < words.size() && tagKind(tags[last + 1]) == 'I') {
        ++last;
        out += words[last].word;
    }
    std::string_view cls = tagClass(tags[last]);
    if (last > i || words[i].slash) {
        out += '/';
        out += last == i ? std::string_view(words[i].pos) : entityPos(cls);
    }
    out += '#';
    out += cls;
    return last;
}

void writeMerged(const std::vector<WordRecord>& words, const std::vector<std::string>& tags, const TagOptions& options,
                 std::string& out) {
    out.clear();
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& t = tags[i];
        if (!isTagEnabled(t, options)) {
            appendWordPos(words[i], out);
            out += ' ';
        } else if (tagKind(t) == 'B') {
            i = mergeEntity(words, tags, i, out);
            out += ' ';
        } else if (tagKind(t) == 'I') {
            // An I- word that no B- word took in: written as a one-word entity of its own
            // class rather than dropped, so no word goes missing from the output.
            appendWordPos(words[i], out);
            out += '#';
            out += tagClass(t);
            out += ' ';
        } else {
            appendWordPos(words[i], out);
            out += "#O ";
        }
    }
}

void writeOutput(int format, const std::vector<WordRecord>& words, const std::vector<std::string>& tags,
                 const TagOptions& options, std::string& out) {
    if (format == 1)
        writeBracketed(words, tags, options, out);
    else if (format == 3)
        writeMerged(words, tags, options, out);
    else
        writeTagged(words, tags, options, out);
}

}  // namespace ne_tagger
