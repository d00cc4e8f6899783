// Entity spans and the P/R/F1 tables.
#include "training/ner/scorer.h"

#include <algorithm>
#include <cstdio>

namespace training {

// Scans once from left to right and jumps past each span it emits, so spans come out in word order
// and do not overlap. {"O", "B-Ns", "I-Ni", "I-Ni", "O"} gives one span with first 1, last 3 (both
// inclusive) and class "Ni".
std::vector<Span> entitySpans(const std::vector<std::string>& tags) {
    std::vector<Span> spans;
    for (size_t i = 0; i < tags.size();) {
        if (tags[i].empty() || tags[i][0] != 'B') {
            ++i;
            continue;
        }
        size_t last = i;
        while (last + 1 < tags.size() && !tags[last + 1].empty() && tags[last + 1][0] == 'I') ++last;
        const std::string& t = tags[last];
        // substr(2) throws on a one-character tag, so the length test gives a bare "B" an empty
        // class instead.
        spans.push_back(Span{i, last, t.size() > 2 ? t.substr(2) : std::string()});
        i = last + 1;
    }
    return spans;
}

std::string plainTag(std::string_view tag) {
    // The length test also keeps a bare "E" or "S" unchanged. "E-Ni" keeps its tail "-Ni" and
    // becomes "I-Ni".
    if (tag.size() > 2 && tag[1] == '-') {
        if (tag[0] == 'E') return "I" + std::string(tag.substr(1));
        if (tag[0] == 'S') return "B" + std::string(tag.substr(1));
    }
    return std::string(tag);
}

std::vector<std::string> posOnlyTags(const std::vector<std::string>& pos) {
    // Words whose part of speech matches no branch below keep this O. The sequence nh nh ns ns
    // gives B-Nh I-Nh B-Ns B-Ns.
    std::vector<std::string> tags(pos.size(), "O");
    for (size_t k = 0; k < pos.size(); ++k) {
        const std::string& p = pos[k];
        if (p == "nh")
            tags[k] = k > 0 && pos[k - 1] == "nh" ? "I-Nh" : "B-Nh";
        else if (p == "ns")
            tags[k] = "B-Ns";
        else if (p == "ni")
            tags[k] = "B-Ni";
        else if (p == "nz")
            tags[k] = "B-Nz";
    }
    return tags;
}

namespace {

bool isNameClass(const std::string& cls) { return cls == "Nh" || cls == "Ns" || cls == "Ni" || cls == "Nz"; }

}  // namespace

void Scorer::add(const std::vector<std::string>& gold, const std::vector<std::string>& predicted) {
    const std::vector<Span> g = entitySpans(gold), p = entitySpans(predicted);
    // This reference stays valid while counts_[s.cls] adds new classes below, because inserting
    // into a std::map does not move its elements.
    ClassCounts& multi = counts_[kMultiWordKey];
    for (const Span& s : g) {
        ++counts_[s.cls].gold;
        if (s.last > s.first && isNameClass(s.cls)) ++multi.gold;
    }
    for (const Span& s : p) {
        // The spans of one sequence do not overlap, so a gold span matches at most one predicted
        // span and correct cannot exceed either of the other counts.
        const bool right = std::find(g.begin(), g.end(), s) != g.end();
        ++counts_[s.cls].predicted;
        if (right) ++counts_[s.cls].correct;
        if (s.last > s.first && isNameClass(s.cls)) {
            ++multi.predicted;
            if (right) ++multi.correct;
        }
    }
}

std::string Scorer::scoreLines(const std::string& system) const {
    std::string out;
    auto line = [&](const char* name, const ClassCounts& c) {
        out += "SCORE\t" + system + "\t" + name + "\t" + std::to_string(c.gold) + "\t" + std::to_string(c.predicted) +
               "\t" + std::to_string(c.correct) + "\n";
    };
    for (const char* c : {"Nh", "Ns", "Ni", "Nz"}) line(c, counts(c));
    // Multi-word names are already counted under their own class, so adding that key here would
    // count them twice.
    line("overall", total({"Nh", "Ns", "Ni", "Nz"}));
    line(kMultiWordKey, counts(kMultiWordKey));
    return out;
}

ClassCounts Scorer::counts(const std::string& cls) const {
    // Looks up with find because operator[] would insert and is not available in a const method; a
    // class not yet seen gives zero counts.
    auto it = counts_.find(cls);
    return it == counts_.end() ? ClassCounts() : it->second;
}

ClassCounts Scorer::total(const std::vector<std::string>& classes) const {
    ClassCounts sum;
    for (const std::string& c : classes) sum += counts(c);
    return sum;
}

std::string Scorer::table(const std::string& title) const {
    std::string out = title + "\n";
    char line[160];
    auto row = [&](const std::string& name, const ClassCounts& c) {
        std::snprintf(line, sizeof line, "  %-9s %7ld %7ld %7ld   %6.2f %6.2f %6.2f\n", name.c_str(), c.gold,
                      c.predicted, c.correct, c.precision(), c.recall(), c.f1());
        out += line;
    };
    std::snprintf(line, sizeof line, "  %-9s %7s %7s %7s   %6s %6s %6s\n", "class", "gold", "tagged", "correct", "P",
                  "R", "F1");
    out += line;
    // The two groups are totalled separately, so times and numbers do not affect the overall row
    // of the names.
    const std::vector<std::string> names = {"Nh", "Ns", "Ni", "Nz"}, times = {"Nr", "Nt", "Nm"};
    for (const std::string& c : names) row(c, counts(c));
    row("overall", total(names));
    row("2+ words", counts(kMultiWordKey));
    for (const std::string& c : times) row(c, counts(c));
    row("Nr+Nt+Nm", total(times));
    return out;
}

}  // namespace training
