// Entity-level scoring: entities are read off a tag sequence the way the tagger's merged
// output reads them (a "B-" word and the "I-" words after it, whatever their class, with
// the class of the last word; an "I-" word that no "B-" word took in is no entity), and an
// entity counts as correct only when its span and class both equal a gold entity's.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace training {

struct Span {
    size_t first = 0;
    size_t last = 0;
    std::string cls;
    bool operator==(const Span& o) const { return first == o.first && last == o.last && cls == o.cls; }
};

// The entities of a tag sequence given in word order.
std::vector<Span> entitySpans(const std::vector<std::string>& tags);

// The tag of one word of the tagger's default output form ("B-", "I-", "E-", "S-" or "O")
// as a B/I/O tag: E- becomes I-, S- becomes B-.
std::string plainTag(std::string_view taggedFormTag);

struct ClassCounts {
    long gold = 0;
    long predicted = 0;
    long correct = 0;
    double precision() const { return predicted ? 100.0 * double(correct) / double(predicted) : 0.0; }
    double recall() const { return gold ? 100.0 * double(correct) / double(gold) : 0.0; }
    double f1() const {
        const double p = precision(), r = recall();
        return p + r > 0 ? 2 * p * r / (p + r) : 0.0;
    }
    ClassCounts& operator+=(const ClassCounts& o) {
        gold += o.gold, predicted += o.predicted, correct += o.correct;
        return *this;
    }
};

// The counts of the names (Nh Ns Ni Nz) of two or more words, whatever their class, are kept
// under this key: the compounds, which carry most of the difficulty.
constexpr const char* kMultiWordKey = "2+words";

// The tags that the part-of-speech tags alone give (tagger names): a run of "nh" words is one
// Nh, every "ns", "ni" and "nz" word a one-word Ns, Ni and Nz. What the model adds is
// measured against this.
std::vector<std::string> posOnlyTags(const std::vector<std::string>& pos);

class Scorer {
public:
    // Adds one sentence: gold and predicted tags in word order, of equal length.
    void add(const std::vector<std::string>& gold, const std::vector<std::string>& predicted);

    ClassCounts counts(const std::string& cls) const;
    // Summed counts of several classes (micro average).
    ClassCounts total(const std::vector<std::string>& classes) const;

    // The two tables: names (Nh Ns Ni Nz and overall) and times/numbers (Nr Nt Nm and
    // overall), each row with gold, predicted and correct counts, P, R and F1.
    std::string table(const std::string& title) const;

    // One line per class, "SCORE<TAB>system<TAB>class<TAB>gold<TAB>tagged<TAB>correct", for
    // Nh Ns Ni Nz, overall and 2+words: what the fold runner reads.
    std::string scoreLines(const std::string& system) const;

private:
    std::map<std::string, ClassCounts> counts_;
};

}  // namespace training
