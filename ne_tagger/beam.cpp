// tagWord and bestPath. Within one word, every feature that reads no tag is the same in all
// passes, so those are built and looked up once; the sums of the slots before the first
// tag-reading slot are formed once too and copied into each pass. Each pass still adds
// the same terms in the same slot order, starting from 0.0, so every probability and cost
// is bit for bit what building all 23 features per pass would give.
#include "ne_tagger/beam.h"

#include <algorithm>
#include <cmath>

namespace ner {

void Beam::start(size_t wordCount) {
    if (lists_.size() < wordCount * kBeamWidth) lists_.resize(wordCount * kBeamWidth);
    sizes_.assign(wordCount, 0);
}

void tagWord(const maxent::MaxentModel& model, const TemplateSet& templates, const std::vector<WordRecord>& words,
             size_t i, Beam& beam) {
    const size_t outcomeCount = model.outcomeCount();
    if (outcomeCount == 0) return;
    const size_t proposals = std::min<size_t>(kBeamWidth, outcomeCount);
    const size_t passes = i == 0 ? 1 : beam.listSize(i - 1);
    const int firstTagSlot = templates.firstTagSlot();

    if (beam.base.size() != outcomeCount) beam.base.resize(outcomeCount);
    if (beam.accumulator.size() != outcomeCount) beam.accumulator.resize(outcomeCount);
    if (beam.order.size() != outcomeCount) beam.order.resize(outcomeCount);
    std::fill(beam.base.begin(), beam.base.end(), 0.0);

    // The tag-free features: built once per word.
    auto noTag = [](size_t) { return std::string_view(); };
    for (int t = 1; t <= kTemplateCount; ++t) {
        const FeatureTemplate& tpl = templates.slot(t);
        if (t >= firstTagSlot && readsTag(tpl)) continue;
        std::string& feature = beam.context[size_t(t - 1)];
        buildFeature(t, tpl, i, words, noTag, feature);
        const int id = model.predicateId(feature);
        beam.featureIds[size_t(t - 1)] = id;
        if (t < firstTagSlot && id >= 0) model.addPredicate(id, beam.base.data());
    }

    double* acc = beam.accumulator.data();
    for (size_t j = 0; j < passes; ++j) {
        std::copy(beam.base.begin(), beam.base.end(), acc);
        // The T items of this pass read candidate j of each earlier word's list.
        auto tagAt = [&](size_t p) { return model.outcomeName(beam.candidate(p, j).tag); };
        for (int t = firstTagSlot; t <= kTemplateCount; ++t) {
            const FeatureTemplate& tpl = templates.slot(t);
            int id = beam.featureIds[size_t(t - 1)];
            if (readsTag(tpl)) {
                std::string& feature = beam.context[size_t(t - 1)];
                buildFeature(t, tpl, i, words, tagAt, feature);
                id = model.predicateId(feature);
            }
            if (id >= 0) model.addPredicate(id, acc);
        }
        maxent::MaxentModel::normalise(acc, outcomeCount);
        maxent::MaxentModel::rankOutcomes(acc, outcomeCount, beam.order.data());

        if (i == 0) {
            for (size_t r = 0; r < proposals; ++r) {
                const int o = beam.order[r];
                beam.append(i, Candidate{-1, o, -std::log(acc[o])});
            }
            continue;
        }
        const double base = beam.candidate(i - 1, j).cost;
        if (beam.listSize(i) == 0) {
            for (size_t r = 0; r < proposals; ++r) {
                const int o = beam.order[r];
                beam.append(i, Candidate{int32_t(j), o, base - std::log(acc[o])});
            }
            continue;
        }
        const size_t size = beam.listSize(i);
        for (size_t r = 0; r < proposals; ++r) {
            const int o = beam.order[r];
            const double e = base - std::log(acc[o]);
            size_t same = size;
            for (size_t m = 0; m < size; ++m) {
                if (beam.candidate(i, m).tag == o) {
                    same = m;
                    break;
                }
            }
            if (same < size) {
                Candidate& c = beam.candidate(i, same);
                if (e < c.cost) {
                    c.back = int32_t(j);
                    c.cost = e;
                }
                continue;
            }
            // A new tag takes the place of the costliest entry (the last of equals),
            // whatever its own cost.
            size_t worst = 0;
            for (size_t m = 1; m < size; ++m)
                if (beam.candidate(i, m).cost >= beam.candidate(i, worst).cost) worst = m;
            beam.candidate(i, worst) = Candidate{int32_t(j), o, e};
        }
    }
}

void bestPath(const maxent::MaxentModel& model, const Beam& beam, std::vector<std::string>& tags) {
    tags.clear();
    const size_t n = beam.wordCount();
    if (n == 0 || beam.listSize(n - 1) == 0) return;
    size_t best = 0;
    for (size_t m = 1; m < beam.listSize(n - 1); ++m)
        if (beam.candidate(n - 1, m).cost <= beam.candidate(n - 1, best).cost) best = m;
    tags.resize(n);
    size_t entry = best;
    for (size_t k = 0; k < n; ++k) {
        const size_t word = n - 1 - k;
        const Candidate& c = beam.candidate(word, entry);
        tags[k].assign(model.outcomeName(c.tag));
        entry = size_t(c.back);
    }
}

}  // namespace ner
