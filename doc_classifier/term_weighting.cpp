// Term counting and weighting. The work buffers live in the caller's TermCounts and
// FeatureVector, so classifying a stream of documents does not allocate per word.
#include "doc_classifier/term_weighting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "common/prefetch.h"
#include "doc_classifier/hand_off_file.h"
#include "doc_classifier/number_format.h"

namespace doc_classifier {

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

namespace {

// The weighting of countTerms' counts, with the weight of the i-th term from `weightOf`:
// shared by the table-based weightTerms and the indexed DocumentVectorizer, so both give
// the same bits.
template <class WeightOf>
void weightCounts(TermCounts& counts, double averageLength, WeightOf weightOf) {
    const double k = (counts.total / averageLength) * 1.5;
    double sum = 0;
    for (size_t i = 0; i < counts.terms.size(); ++i) {
        double& value = counts.terms[i].second;
        const double tf = value;
        value = tf / (tf + k + 0.5) * weightOf(i);
        sum += value * value;
    }
    if (sum != 0) {
        const double r = 1 / std::sqrt(sum);
        for (auto& entry : counts.terms) entry.second *= r;
    }
}

// The feature vector of weighted counts, with the merge record of the i-th term from
// `useOf` (which sets the feature number for a term that is used).
template <class UseOf>
void buildVector(const TermCounts& counts, FeatureVector& vector, UseOf useOf) {
    auto& entries = vector.entries;
    entries.clear();
    for (size_t i = 0; i < counts.terms.size(); ++i) {
        int32_t n = 0;
        const TermIndex::Use use = useOf(i, n);
        if (use == TermIndex::Use::None) continue;
        const double weight = counts.terms[i].second;
        auto at = std::lower_bound(entries.begin(), entries.end(), n,
                                   [](const auto& entry, int32_t key) { return entry.first < key; });
        if (at != entries.end() && at->first == n) {
            // A term counted under its own number never overrides an earlier entry; a
            // merged term adds onto it.
            if (use == TermIndex::Use::Merged) at->second += weight;
        } else {
            entries.emplace(at, n, weight);
        }
    }
}

}  // namespace

void weightTerms(TermCounts& counts, double averageLength, const WeightTable& weightTable) {
    weightCounts(counts, averageLength, [&](size_t i) {
        auto it = weightTable.find(*counts.terms[i].first);
        return it == weightTable.end() ? 0.0 : it->second;
    });
}

void buildFeatureVector(const TermCounts& counts, const MergeTable& mergeTable, const Vocabulary& vocabulary,
                        FeatureVector& vector) {
    buildVector(counts, vector, [&](size_t i, int32_t& n) {
        const std::string& term = *counts.terms[i].first;
        auto merge = mergeTable.find(term);
        if (merge == mergeTable.end()) return TermIndex::Use::None;
        const bool ownNumber = merge->second.empty();
        auto number = vocabulary.find(ownNumber ? term : merge->second);
        if (number == vocabulary.end()) return TermIndex::Use::None;
        n = number->second;
        return ownNumber ? TermIndex::Use::OwnNumber : TermIndex::Use::Merged;
    });
}

void appendFeatureFields(const FeatureVector& vector, std::string& out) {
    // Written straight into room for the longest fields: a number of up to 11 characters,
    // ':', a weight of up to 32 (formatG's room), ' '.
    constexpr size_t kFieldRoom = 11 + 1 + 32 + 1;
    const size_t start = out.size();
    out.resize(start + vector.entries.size() * kFieldRoom);
    char* p = out.data() + start;
    for (const auto& [number, weight] : vector.entries) {
        p = std::to_chars(p, p + 11, number).ptr;
        *p++ = ':';
        p = detail::formatG(p, weight);
        *p++ = ' ';
    }
    out.resize(size_t(p - out.data()));
}

void appendLibsvmLine(int target, const FeatureVector& vector, std::string& out) {
    appendInt(out, target);
    out.push_back(' ');
    appendFeatureFields(vector, out);
    out.push_back('\n');
}

int writeTestFile(const FeatureVector& vector, const std::string& testFilePath) {
    HandOffFile file;
    return writeTestFile(vector, testFilePath, file);
}

int writeTestFile(const FeatureVector& vector, const std::string& testFilePath, HandOffFile& file) {
    if (!file.open(testFilePath.c_str())) return -1;
    if (vector.entries.empty()) {
        file.replace("");
        return 0;
    }
    thread_local std::string line;  // reused: no allocation per document
    line.clear();
    appendLibsvmLine(0, vector, line);
    file.replace(line);
    return int(vector.entries.size());
}

bool DocumentVectorizer::vectorize(const ClassifierSource& source, const std::vector<std::string>& words) {
    // countTerms through the index: the term numbers ascend in byte order, so sorting
    // them puts the terms in the order of the tables.
    const TermIndex& index = currentTermIndex(source);
    numbers_.clear();
    index.findAll(words, numbers_, hashes_);
    auto& terms = counts_.terms;
    terms.clear();
    termNumbers_.clear();
    counts_.total = double(numbers_.size());
    if (numbers_.empty()) {
        vector_.entries.clear();
        return false;
    }
    std::sort(numbers_.begin(), numbers_.end());
    for (size_t i = 0; i < numbers_.size(); ++i) common::prefetchLine(&index.term(numbers_[i]));
    for (size_t i = 0; i < numbers_.size(); ++i) {
        if (i > 0 && numbers_[i] == numbers_[i - 1]) {
            terms.back().second += 1;
        } else {
            terms.emplace_back(index.term(numbers_[i]).text, 1.0);
            termNumbers_.push_back(numbers_[i]);
        }
    }
    weightCounts(counts_, source.averageLength, [&](size_t i) { return index.term(termNumbers_[i]).weight; });
    buildVector(counts_, vector_, [&](size_t i, int32_t& n) {
        const TermIndex::Term& term = index.term(termNumbers_[i]);
        n = term.feature;
        return term.use;
    });
    return true;
}

std::string DocumentVectorizer::libsvmLine(int label) const {
    std::string line;
    appendLibsvmLine(label, vector_, line);
    return line;
}

}  // namespace doc_classifier
