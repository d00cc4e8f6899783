// Staged lookups of names in a name table: FeatureLookup carries one lookup (a feature
// string or a word's value) through its steps, and lookUpAll runs a batch of them as a
// software pipeline so that their cache misses overlap. ModelPredicates is the model's
// predicate table in that form.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ne_tagger/maxent/maxent_model.h"
#include "ne_tagger/maxent/name_table.h"

namespace ne_tagger {

// One lookup of a name (a feature string, a word's value) in a name table, carried through
// the steps of its staged lookup.
struct FeatureLookup {
    std::string_view name;
    uint64_t hash = 0;
    maxent::NameTable::Probe probe;
    int id = -1;
};

// Looks up items[0..count) in `table` as a software pipeline: while item k's slot is being
// prefetched, item k - kStep is probed, item k - 2 kStep confirmed and item k - 3 kStep
// handed to `done` with its id, in item order. Each step finds in cache what the step
// before asked for, so the misses of about 3 kStep lookups overlap. `table` has the staged
// lookup of maxent::NameTable: prefetch(hash), probe(hash), confirm(probe, name, hash).
template <class Table, class Done>
inline void lookUpAll(const Table& table, FeatureLookup* items, size_t count, Done&& done) {
    constexpr size_t kStep = 6;
    for (size_t k = 0; k < count + 3 * kStep; ++k) {
        if (k < count) table.prefetch(items[k].hash);
        if (k >= kStep && k - kStep < count) {
            FeatureLookup& item = items[k - kStep];
            item.probe = table.probe(item.hash);
        }
        if (k >= 2 * kStep && k - 2 * kStep < count) {
            FeatureLookup& item = items[k - 2 * kStep];
            item.id = table.confirm(item.probe, item.name, item.hash);
        }
        if (k >= 3 * kStep && k - 3 * kStep < count) done(k - 3 * kStep, items[k - 3 * kStep].id);
    }
}

// The model's predicates as such a table; a predicate found has its weights prefetched.
struct ModelPredicates {
    const maxent::MaxentModel& model;
    void prefetch(uint64_t hash) const { model.prefetchPredicate(hash); }
    maxent::NameTable::Probe probe(uint64_t hash) const { return model.probePredicate(hash); }
    int confirm(const maxent::NameTable::Probe& probe, std::string_view name, uint64_t hash) const {
        const int id = model.confirmPredicate(probe, name, hash);
        if (id >= 0) model.prefetchWeights(id);
        return id;
    }
};

}  // namespace ne_tagger
