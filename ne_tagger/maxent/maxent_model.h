// MaxentModel: one loaded maximum-entropy model and the probability of every outcome for a
// context of predicates. The tables are shared and immutable; the accumulator a call
// writes is the caller's (or the calling thread's), so any number of threads evaluate at once.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ne_tagger/maxent/maxent_model_file.h"
#include "ne_tagger/maxent/name_table.h"

namespace maxent {

class MaxentModel {
public:
    using Context = std::vector<std::string>;
    using WeightedContext = std::vector<std::pair<std::string, float>>;
    using Result = std::vector<std::pair<std::string, double>>;

    // Reads a model file (either form); fails with the reader's message. On failure the
    // model keeps what it held.
    common::Status load(const std::string& path);

    bool empty() const { return !predicates_; }

    // Probability of every outcome for `context`, each predicate with value 1.0. The
    // result is replaced, one entry per outcome, in outcome-id order or, when `sorted`, by
    // decreasing probability with equal probabilities in outcome-id order.
    // These forms use an accumulator of the calling thread.
    void evaluate(const Context& context, Result& result, bool sorted) const;
    void evaluateWeighted(const WeightedContext& context, Result& result, bool sorted) const;
    // The same with the caller's accumulator.
    void evaluate(const Context& context, Result& result, bool sorted, std::vector<double>& accumulator) const;
    void evaluateWeighted(const WeightedContext& context, Result& result, bool sorted,
                          std::vector<double>& accumulator) const;

    // The pieces of an evaluation, for callers that keep their own buffers (the beam
    // search). Summing predicates into an accumulator of outcomeCount() zeros, then
    // normalise() and rankOutcomes(), gives exactly what evaluate gives.
    size_t outcomeCount() const { return outcomes_ ? outcomes_->size() : 0; }
    std::string_view outcomeName(int id) const { return outcomes_->nameOf(id); }
    int32_t parameterCount() const { return count_; }
    // The predicate's id, or NameTable::kAbsent (also for an empty model).
    int predicateId(std::string_view name) const { return predicates_ ? predicates_->find(name) : NameTable::kAbsent; }
    // The lookup and the weights in steps, for callers that score many features at once
    // and let their cache misses overlap (NameTable::probe): hash, prefetchPredicate,
    // probePredicate (which also prefetches the parameter range), confirmPredicate, then
    // prefetchWeights, then addPredicate.
    static uint64_t predicateHash(std::string_view name) { return NameTable::hash(name); }
    int predicateId(std::string_view name, uint64_t hash) const {
        return predicates_ ? predicates_->find(name, hash) : NameTable::kAbsent;
    }
    void prefetchPredicate(uint64_t hash) const {
        if (predicates_) predicates_->prefetch(hash);
    }
    NameTable::Probe probePredicate(uint64_t hash) const {
        if (!predicates_) return NameTable::Probe();
        NameTable::Probe probe = predicates_->probe(hash);
        if (probe.id >= 0) prefetchLine(&params_->offsets[size_t(probe.id)]);
        return probe;
    }
    int confirmPredicate(const NameTable::Probe& probe, std::string_view name, uint64_t hash) const {
        return predicates_ ? predicates_->confirm(probe, name, hash) : NameTable::kAbsent;
    }
    // The reader numbers the parameters in list order, so list p's weights start at the
    // same position as its pairs.
    void prefetchWeights(int predicate) const {
        const uint32_t first = params_->offsets[size_t(predicate)];
        prefetchLine(params_->pairs.data() + first);
        prefetchLine(values_.get() + first);
    }
    // Adds value x theta[k] to accumulator[o] for each pair (o, k) of the predicate's list.
    void addPredicate(int predicate, double value, double* accumulator) const {
        const ParamList list = (*params_)[size_t(predicate)];
        const double* theta = values_.get();
        for (const ParamPair& pair : list) accumulator[pair.outcome] += value * theta[pair.index];
    }
    // The same for value 1.0 (1.0 x theta is theta exactly, so the sums are identical). A
    // list of every outcome in order has its weights in one run (the reader numbers the
    // parameters in list order): added as a vector, each outcome's sum gets the same
    // addition as in the loop over pairs.
    void addPredicate(int predicate, double* accumulator) const {
        const ParamLists& lists = *params_;
        const double* theta = values_.get();
        if (lists.isFull(size_t(predicate))) {
            const double* w = theta + lists.offsets[size_t(predicate)];
            const uint32_t n = lists.outcomes;
            for (uint32_t o = 0; o < n; ++o) accumulator[o] += w[o];
            return;
        }
        const ParamList list = lists[size_t(predicate)];
        for (const ParamPair& pair : list) accumulator[pair.outcome] += theta[pair.index];
    }
    // Turns the sums into probabilities in place: the largest sum is subtracted before
    // exponentiating, so large weights cannot overflow into infinities and NaN.
    static void normalise(double* accumulator, size_t count);
    // Writes the outcome ids 0..count-1 into `order` by decreasing probability, equal
    // probabilities in id order (an insertion sort for up to 32 outcomes).
    static void rankOutcomes(const double* probabilities, size_t count, int* order);

    const std::shared_ptr<const NameTable>& predicateTable() const { return predicates_; }
    const std::shared_ptr<const NameTable>& outcomeTable() const { return outcomes_; }
    const std::shared_ptr<const ParamLists>& parameterLists() const { return params_; }
    const std::shared_ptr<const double[]>& parameterValues() const { return values_; }

private:
    template <class Weighted>
    void run(const Weighted& context, Result& result, bool sorted, std::vector<double>& accumulator) const;

    int32_t count_ = 0;
    std::shared_ptr<const NameTable> predicates_;
    std::shared_ptr<const NameTable> outcomes_;
    std::shared_ptr<const ParamLists> params_;
    std::shared_ptr<const double[]> values_;
};

}  // namespace maxent
