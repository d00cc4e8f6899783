// Term counting and weighting. The work buffers live in the caller's TermCounts and
// FeatureVector, so classifying a stream of documents does not allocate per word.
#include "doc_classifier/term_weighting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "doc_classifier/hand_off_file.h"
#include "doc_classifier/number_format.h"

namespace doccls {

void countTerms(const std::vector<std::string>& words, const Vocabulary& vocabulary, TermCounts& counts) {
    auto& terms = counts.terms;
    terms.clear();
    counts.total = 0;
    for (const auto& word : words) {
        auto it = vocabulary.find(word);
        if (it == vocabulary.end()) continue;
        terms.emplace_back(&it->first, 1.0);
        counts.total += 1;
    }
    // Every occurrence of a term points at the same vocabulary key, so after sorting by
    // the key bytes equal terms sit together and are folded by pointer.
    std::sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    size_t out = 0;
    for (size_t i = 0; i < terms.size(); ++i) {
        if (out > 0 && terms[out - 1].first == terms[i].first) {
            terms[out - 1].second += 1;
        } else {
            terms[out++] = terms[i];
        }
    }
    terms.resize(out);
}

void weightTerms(TermCounts& counts, double averageLength, const WeightTable& weightTable) {
    const double k = (counts.total / averageLength) * 1.5;
    double sum = 0;
    for (auto& [term, value] : counts.terms) {
        auto it = weightTable.find(*term);
        const double weight = it == weightTable.end() ? 0.0 : it->second;
        const double tf = value;
        value = tf / (tf + k + 0.5) * weight;
        sum += value * value;
    }
    if (sum != 0) {
        const double r = 1 / std::sqrt(sum);
        for (auto& entry : counts.terms) entry.second *= r;
    }
}

void buildFeatureVector(const TermCounts& counts, const MergeTable& mergeTable, const Vocabulary& vocabulary,
                        FeatureVector& vector) {
    auto& entries = vector.entries;
    entries.clear();
    for (const auto& [term, weight] : counts.terms) {
        auto merge = mergeTable.find(*term);
        if (merge == mergeTable.end()) continue;
        const bool ownNumber = merge->second.empty();
        auto number = vocabulary.find(ownNumber ? *term : merge->second);
        if (number == vocabulary.end()) continue;
        const int32_t n = number->second;
        auto at = std::lower_bound(entries.begin(), entries.end(), n,
                                   [](const auto& entry, int32_t key) { return entry.first < key; });
        if (at != entries.end() && at->first == n) {
            // A term counted under its own number never overrides an earlier entry; a
            // merged term adds onto it.
            if (!ownNumber) at->second += weight;
        } else {
            entries.emplace(at, n, weight);
        }
    }
}

void appendFeatureFields(const FeatureVector& vector, std::string& out) {
    for (const auto& [number, weight] : vector.entries) {
        appendInt(out, number);
        out.push_back(':');
        appendG(out, weight);
        out.push_back(' ');
    }
}

void appendLibsvmLine(int target, const FeatureVector& vector, std::string& out) {
    appendInt(out, target);
    out.push_back(' ');
    appendFeatureFields(vector, out);
    out.push_back('\n');
}

int writeTestFile(const FeatureVector& vector, const std::string& testFilePath) {
    HandOffFile file;
    if (!file.open(testFilePath.c_str())) return -1;
    if (vector.entries.empty()) {
        file.replace("");
        return 0;
    }
    std::string line;
    appendLibsvmLine(0, vector, line);
    file.replace(line);
    return int(vector.entries.size());
}

bool DocumentVectorizer::vectorize(const ClassifierSource& source, const std::vector<std::string>& words) {
    countTerms(words, source.vocabulary, counts_);
    if (counts_.terms.empty()) {
        vector_.entries.clear();
        return false;
    }
    weightTerms(counts_, source.averageLength, source.weightTable);
    buildFeatureVector(counts_, source.mergeTable, source.vocabulary, vector_);
    return true;
}

std::string DocumentVectorizer::libsvmLine(int label) const {
    std::string line;
    appendLibsvmLine(label, vector_, line);
    return line;
}

}  // namespace doccls
