// MaxentModel: loading through MaxentModelFile and evaluation.
#include "ne_tagger/maxent/maxent_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace maxent {
namespace {

// Scratch for the evaluate forms that take no accumulator. Its capacity survives between calls on
// a thread; its old contents do not matter, since run zeroes it first.
thread_local std::vector<double> tAccumulator;
// Used by every sorted run, even when the caller brings its own accumulator, so ranking needs no
// lock.
thread_local std::vector<int> tOrder;

// Views a plain context as a weighted one with every value 1.0.
struct UnitWeights {
    const MaxentModel::Context& names;
    size_t size() const { return names.size(); }
    std::string_view name(size_t i) const { return names[i]; }
    float value(size_t) const { return 1.0f; }
};
// Offers the same size, name and value members as UnitWeights, so one run template serves both
// kinds of context.
struct GivenWeights {
    const MaxentModel::WeightedContext& pairs;
    size_t size() const { return pairs.size(); }
    std::string_view name(size_t i) const { return pairs[i].first; }
    float value(size_t i) const { return pairs[i].second; }
};

}  // namespace

common::Status MaxentModel::load(const std::string& path) {
    MaxentModelFile file;
    if (common::Status loaded = file.load(path); !loaded) return loaded;  // nothing here changed
    std::shared_ptr<const NameTable> predicates = file.predicateTable();
    std::shared_ptr<const NameTable> outcomes = file.outcomeTable();
    std::shared_ptr<const ParamLists> params;
    std::shared_ptr<const double[]> values;
    int32_t count = 0;
    file.parameters(params, count, values);
    // Everything is in locals by now, so the members change together. The assignments are not
    // synchronised: no other thread may evaluate this object meanwhile.
    count_ = count;
    predicates_ = std::move(predicates);
    outcomes_ = std::move(outcomes);
    params_ = std::move(params);
    values_ = std::move(values);
    return common::Status();
}

void MaxentModel::normalise(double* acc, size_t count) {
    if (count == 0) return;
    double largest = acc[0];
    for (size_t o = 1; o < count; ++o) largest = std::max(largest, acc[o]);
    double z = 0.0;
    if (std::isfinite(largest)) {
        for (size_t o = 0; o < count; ++o) {
            // Sums 1 and 3 become exp(-2) = 0.135 and exp(0) = 1; dividing by z = 1.135 gives
            // 0.119 and 0.881. The largest term is exactly 1, so z cannot be zero here.
            acc[o] = std::exp(acc[o] - largest);
            z += acc[o];
        }
    } else {
        // Sums that overflowed to infinity (weights near the double range): those outcomes
        // share the probability mass.
        for (size_t o = 0; o < count; ++o) {
            // Subtracting infinity from itself would give NaN, so equality picks the winners: sums
            // inf, 5, inf end as 0.5, 0, 0.5.
            acc[o] = acc[o] == largest ? 1.0 : 0.0;
            z += acc[o];
        }
    }
    for (size_t o = 0; o < count; ++o) acc[o] /= z;
}

void MaxentModel::rankOutcomes(const double* p, size_t count, int* order) {
    for (size_t o = 0; o < count; ++o) order[o] = int(o);
    if (count <= 32) {
        // An entry moves only in front of strictly less probable ones: ties keep id order.
        for (size_t k = 1; k < count; ++k) {
            // With p = 0.2, 0.5, 0.2, id 1 moves ahead of id 0, then id 2 stays behind id 0
            // because equal is not less: 1, 0, 2.
            const int id = order[k];
            size_t m = k;
            while (m > 0 && p[order[m - 1]] < p[id]) {
                order[m] = order[m - 1];
                --m;
            }
            order[m] = id;
        }
    } else {
        // std::sort is not stable, so the ids break ties explicitly and both branches give the
        // same order.
        std::sort(order, order + count, [p](int a, int b) { return p[a] > p[b] || (p[a] == p[b] && a < b); });
    }
}

template <class Weighted>
void MaxentModel::run(const Weighted& context, Result& result, bool sorted, std::vector<double>& acc) const {
    const size_t count = outcomeCount();
    if (acc.size() != count) acc.resize(count);
    std::fill(acc.begin(), acc.end(), 0.0);
    for (size_t i = 0; i < context.size(); ++i) {
        const int predicate = predicateId(context.name(i));
        // An unknown name adds nothing; if every name is unknown, the sums stay zero and each
        // outcome gets 1 / count.
        if (predicate == NameTable::kAbsent) continue;
        addPredicate(predicate, double(context.value(i)), acc.data());
    }
    normalise(acc.data(), count);
    // Entries already there are assigned over, so a Result reused across calls can keep its string
    // buffers. Without a loaded model, count is 0 and the result ends up empty.
    result.resize(count);
    if (!sorted) {
        for (size_t o = 0; o < count; ++o) {
            result[o].first.assign(outcomeName(int(o)));
            result[o].second = acc[o];
        }
        return;
    }
    tOrder.resize(count);
    rankOutcomes(acc.data(), count, tOrder.data());
    for (size_t r = 0; r < count; ++r) {
        result[r].first.assign(outcomeName(tOrder[r]));
        result[r].second = acc[size_t(tOrder[r])];
    }
}

void MaxentModel::evaluate(const Context& context, Result& result, bool sorted) const {
    evaluate(context, result, sorted, tAccumulator);
}

void MaxentModel::evaluateWeighted(const WeightedContext& context, Result& result, bool sorted) const {
    evaluateWeighted(context, result, sorted, tAccumulator);
}

void MaxentModel::evaluate(const Context& context, Result& result, bool sorted, std::vector<double>& acc) const {
    run(UnitWeights{context}, result, sorted, acc);
}

void MaxentModel::evaluateWeighted(const WeightedContext& context, Result& result, bool sorted,
                                   std::vector<double>& acc) const {
    run(GivenWeights{context}, result, sorted, acc);
}

}  // namespace maxent
