// tagWord and bestPath. A pass over word i for candidate j of word i-1 needs the model's
// sums over the word's 23 features. Within one word, every feature that reads no tag is
// the same in all passes, so those are built and looked up once; the sums of the slots
// before the first tag-reading slot are formed once too and copied into each pass, which
// then adds the remaining slots in slot order. Each pass thus adds the same terms in the
// same order from 0.0 as a plain evaluation of all 23 features would, so every probability
// and cost is bit for bit the same.
//
// A tag new to a full list overwrites its costliest entry whatever it costs, so every pass
// runs and merges all its proposals.
//
// The time goes into memory: a feature's lookup reads a hash slot, the name, the parameter
// list and the weights, each likely a cache miss in a model of millions of predicates. So
// the features of a word are first all built and hashed, their slots prefetched, and only
// then looked up, letting the misses overlap; features made only of tags come from a
// table built at load time.
#include "ne_tagger/beam.h"

#include <algorithm>
#include <cmath>

namespace ne_tagger {

void Beam::start(size_t wordCount) {
    if (lists_.size() < wordCount * kBeamWidth) lists_.resize(wordCount * kBeamWidth);
    sizes_.assign(wordCount, 0);
}

void topOutcomes(const double* p, size_t count, size_t k, int* best) {
    // rankOutcomes' insertion sort, keeping only the first k places: an outcome that would
    // land at place k or later can never move up again, since later insertions only push
    // entries back. Once k places are taken, most outcomes fail the first comparison.
    size_t size = 0;
    double last = 0.0;  // the probability at place k - 1 once the places are full
    for (size_t o = 0; o < count; ++o) {
        const double v = p[o];
        if (size == k && !(last < v)) continue;
        size_t m = size < k ? size : k - 1;
        while (m > 0 && p[best[m - 1]] < v) {
            best[m] = best[m - 1];
            --m;
        }
        best[m] = int(o);
        if (size < k) ++size;
        last = p[best[size - 1]];
    }
}

namespace {

// A pass's predicate id before its lookup has run: ids 0 and up are predicates, -1 is "no
// such predicate", and -2, -3, ... stand for lookup number 0, 1, ... of the pass's batch,
// replaced by its result once the batch is looked up.
constexpr int pendingLookup(size_t number) { return -2 - int(number); }
constexpr bool isPendingLookup(int id) { return id <= -2; }
constexpr size_t lookupNumber(int pendingId) { return size_t(-2 - pendingId); }

}  // namespace

void Beam::prepareWords(const maxent::MaxentModel& model, const TemplateSet& templates, const TagFeatureIds& tagIds,
                        const std::vector<WordRecord>& words) {
    const size_t n = words.size();
    const size_t outcomeCount = model.outcomeCount();
    const int firstTagSlot = templates.firstTagSlot();
    if (outcomeCount == 0) return;  // no model: tagWord proposes nothing
    bases_.assign(n * outcomeCount, 0.0);
    if (wordIds_.size() < n) wordIds_.resize(n);

    // Slots of a single word or part of speech read their ids from the value index: each
    // word and part of speech of the sentence is looked up once.
    tagIds.wordValueRows(words, wordValueRows_, valueLookups_);
    tagIds.posNumbers(words, posNumbers_);

    // Every other feature string first, so the lookups can run ahead of their use.
    featureText_.clear();
    featureEnds_.clear();
    lookupTargets_.clear();
    auto noTag = [](size_t) { return std::string_view(); };
    // The longest a value can be in this sentence (a word, a part of speech, a tag, or
    // "NULL"), and from it the longest feature of each slot: its number, "_" and every
    // item's value with its "/".
    size_t longest = 4;
    for (const WordRecord& w : words) longest = std::max({longest, w.word.size(), w.pos.size()});
    for (size_t o = 0; o < outcomeCount; ++o) longest = std::max(longest, model.outcomeName(int(o)).size());
    for (int t = 1; t <= kTemplateCount; ++t)
        featureRoom_[size_t(t - 1)] = 16 + templates.slot(t).size() * (longest + 1);
    for (size_t i = 0; i < n; ++i) {
        wordIds_[i].fill(-1);
        for (int t = 1; t <= kTemplateCount; ++t) {
            if (templates.slotReadsTag(t)) continue;
            if (tagIds.hasSingleValue(t)) {
                const int id = tagIds.singleValueId(t, i, words, wordValueRows_);
                if (id >= 0) model.prefetchWeights(id);
                wordIds_[i][size_t(t - 1)] = id;
                continue;
            }
            if (tagIds.hasPosPair(t)) {
                const int id = tagIds.posPairId(t, i, words, posNumbers_);
                if (id != TagFeatureIds::kUseString) {
                    if (id >= 0) model.prefetchWeights(id);
                    wordIds_[i][size_t(t - 1)] = id;
                    continue;
                }
            }
            FeatureText::Writer out = featureText_.writer(featureRoom_[size_t(t - 1)]);
            appendFeature(t, templates.slot(t), i, words, noTag, out);
            featureText_.commit(out);
            featureEnds_.push_back(uint32_t(featureText_.size()));
            lookupTargets_.push_back(uint32_t(i * kTemplateCount + size_t(t - 1)));
        }
    }
    const size_t count = featureEnds_.size();
    if (lookups_.size() < count) lookups_.resize(count);
    uint32_t begin = 0;
    for (size_t k = 0; k < count; ++k) {
        FeatureLookup& item = lookups_[k];
        item.name = featureText_.view(begin, featureEnds_[k]);
        item.hash = maxent::MaxentModel::predicateHash(item.name);
        begin = featureEnds_[k];
    }
    lookUpAll(ModelPredicates{model}, lookups_.data(), count, [&](size_t k, int id) {
        const uint32_t target = lookupTargets_[k];
        wordIds_[target / kTemplateCount][target % kTemplateCount] = id;
    });

    // Each word's sums of the slots before the first tag-reading one, in slot order.
    for (size_t i = 0; i < n; ++i) {
        double* sums = bases_.data() + i * outcomeCount;
        for (int t = 1; t < firstTagSlot; ++t) {
            const int id = wordIds_[i][size_t(t - 1)];
            if (id >= 0) model.addPredicate(id, sums);
        }
    }
}

void Beam::tagWord(const maxent::MaxentModel& model, const TemplateSet& templates, const TagFeatureIds& tagIds,
                   const std::vector<WordRecord>& words, size_t i) {
    const size_t outcomeCount = model.outcomeCount();
    if (outcomeCount == 0) return;
    const size_t proposals = std::min<size_t>(kBeamWidth, outcomeCount);
    const size_t passes = i == 0 ? 1 : listSize(i - 1);
    const int firstTagSlot = templates.firstTagSlot();

    if (accumulator_.size() != outcomeCount) accumulator_.resize(outcomeCount);
    if (outcomeCount > 32 && order_.size() != outcomeCount) order_.resize(outcomeCount);

    // The ids of every pass from the first tag-reading slot on: the word's own for the
    // tag-free slots, the table's for slots of T items only, and a lookup of the built
    // string for the rest. Their tags (candidate j of each earlier word's list) are all
    // known before the first pass, so all passes' strings are looked up together.
    size_t count = 0;
    passText_.clear();
    if (i > 0)
        for (int t = firstTagSlot; t <= kTemplateCount; ++t)
            if (tagIds.hasValueRows(t)) valueRows_[size_t(t - 1)] = tagIds.valueRow(t, i, words, valueText_);
    for (size_t j = 0; j < passes; ++j) {
        auto tagAt = [&](size_t p) { return model.outcomeName(candidate(p, j).tag); };
        for (int t = firstTagSlot; t <= kTemplateCount; ++t) {
            const size_t s = size_t(t - 1);
            int& id = passIds_[j][s];
            if (!templates.slotReadsTag(t)) {
                id = wordIds_[i][s];
            } else if (tagIds.has(t)) {
                id = tagIds.id(t, i, j, *this);
            } else if (i > 0 && tagIds.hasValueRows(t)) {
                const int32_t* row = valueRows_[s];
                id = row ? row[candidate(i - 1, j).tag] : -1;
            } else {
                FeatureText::Writer out = passText_.writer(featureRoom_[s]);
                appendFeature(t, templates.slot(t), i, words, tagAt, out);
                passText_.commit(out);
                passEnds_[count++] = uint32_t(passText_.size());
                id = pendingLookup(count - 1);  // filled in below
            }
        }
    }
    if (count > 0) {
        uint32_t begin = 0;
        for (size_t k = 0; k < count; ++k) {
            FeatureLookup& item = passLookups_[k];
            item.name = passText_.view(begin, passEnds_[k]);
            item.hash = maxent::MaxentModel::predicateHash(item.name);
            begin = passEnds_[k];
        }
        lookUpAll(ModelPredicates{model}, passLookups_.data(), count, [](size_t, int) {});
        for (size_t j = 0; j < passes; ++j)
            for (int t = firstTagSlot; t <= kTemplateCount; ++t) {
                int& id = passIds_[j][size_t(t - 1)];
                if (isPendingLookup(id)) id = passLookups_[lookupNumber(id)].id;
            }
    }

    // The passes' weights are fetched together before the first is summed, so their cache
    // misses overlap instead of each pass waiting for its own.
    for (size_t j = 0; j < passes; ++j)
        for (int t = firstTagSlot; t <= kTemplateCount; ++t) {
            const int id = passIds_[j][size_t(t - 1)];
            if (id >= 0) model.prefetchWeights(id);
        }

    const double* base = bases_.data() + i * outcomeCount;
    double* acc = accumulator_.data();
    int* best = best_.data();
    for (size_t j = 0; j < passes; ++j) {
        std::copy(base, base + outcomeCount, acc);
        for (int t = firstTagSlot; t <= kTemplateCount; ++t) {
            const int id = passIds_[j][size_t(t - 1)];
            if (id >= 0) model.addPredicate(id, acc);
        }
        maxent::MaxentModel::normalise(acc, outcomeCount);
        if (outcomeCount <= 32) {
            topOutcomes(acc, outcomeCount, proposals, best);
        } else {
            maxent::MaxentModel::rankOutcomes(acc, outcomeCount, order_.data());
            std::copy(order_.begin(), order_.begin() + long(proposals), best);
        }

        if (i == 0) {
            for (size_t r = 0; r < proposals; ++r) append(i, Candidate{-1, best[r], -std::log(acc[best[r]])});
            continue;
        }
        const double pathCost = candidate(i - 1, j).cost;
        if (listSize(i) == 0) {
            for (size_t r = 0; r < proposals; ++r)
                append(i, Candidate{int32_t(j), best[r], pathCost - std::log(acc[best[r]])});
            continue;
        }
        const size_t size = listSize(i);
        for (size_t r = 0; r < proposals; ++r) {
            const int o = best[r];
            const double e = pathCost - std::log(acc[o]);
            size_t same = size;
            for (size_t m = 0; m < size; ++m) {
                if (candidate(i, m).tag == o) {
                    same = m;
                    break;
                }
            }
            if (same < size) {
                Candidate& c = entry(i, same);
                if (e < c.cost) {
                    c.back = int32_t(j);
                    c.cost = e;
                }
                continue;
            }
            // A new tag takes the place of the costliest entry (the last of equals),
            // whatever its own cost: even a dearer path replaces it.
            size_t worst = 0;
            for (size_t m = 1; m < size; ++m)
                if (candidate(i, m).cost >= candidate(i, worst).cost) worst = m;
            entry(i, worst) = Candidate{int32_t(j), o, e};
        }
    }
}

void Beam::tagSentence(const maxent::MaxentModel& model, const TemplateSet& templates, const TagFeatureIds& tagIds,
                       const std::vector<WordRecord>& words) {
    start(words.size());
    prepareWords(model, templates, tagIds, words);
    for (size_t i = 0; i < words.size(); ++i) tagWord(model, templates, tagIds, words, i);
}

void Beam::bestPath(const maxent::MaxentModel& model, std::vector<std::string>& tags) const {
    tags.clear();
    const size_t n = wordCount();
    if (n == 0 || listSize(n - 1) == 0) return;
    size_t best = 0;
    for (size_t m = 1; m < listSize(n - 1); ++m)
        if (candidate(n - 1, m).cost <= candidate(n - 1, best).cost) best = m;
    tags.resize(n);
    // The back links run from the last word to the first; each tag goes straight to its
    // word's place.
    size_t entry = best;
    for (size_t word = n; word-- > 0;) {
        const Candidate& c = candidate(word, entry);
        tags[word].assign(model.outcomeName(c.tag));
        entry = size_t(c.back);
    }
}

}  // namespace ne_tagger
