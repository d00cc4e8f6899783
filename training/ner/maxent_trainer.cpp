// Event building and L-BFGS training.
#include "training/ner/maxent_trainer.h"

#include <lbfgs.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace training {

// buildEvents numbers the outcomes by walking this list and skipping tags that never occur, so ids
// stay dense: data holding B-Ns, O and I-Ns gives O = 0, B-Ns = 1, I-Ns = 2. Changing the order
// changes the outcome ids of every newly trained model.
const std::vector<std::string>& canonicalTagOrder() {
    static const std::vector<std::string> order = {"O",    "B-Nh", "I-Nh", "B-Ns", "I-Ns", "B-Ni", "I-Ni", "B-Nz",
                                                   "I-Nz", "B-Nr", "I-Nr", "B-Nt", "I-Nt", "B-Nm", "I-Nm"};
    return order;
}

// Makes one event per word in two passes: the first collects a raw set under provisional ids, the
// second rewrites it with the final outcome and predicate ids. The cutoff removes predicates but
// never events, so an event may end up with no predicates. Each sentence needs a tag for every
// word.
EventSet buildEvents(const std::vector<Sentence>& sentences, const ne_tagger::TemplateSet& templates, int cutoff) {
    // First every predicate gets a provisional id in order of first appearance.
    std::unordered_map<std::string, int32_t> ids;
    std::vector<std::string> names;
    // Indexed by provisional id and raised only by counted sentences; a predicate met only in
    // uncounted ones stays at 0.
    std::vector<uint32_t> counts;
    std::vector<std::string> tagsSeen;
    EventSet raw;
    std::vector<std::string> context;
    // The per-event flags are filled only when some sentence is uncounted; otherwise the vector
    // stays empty.
    const bool anyExtra = std::any_of(sentences.begin(), sentences.end(), [](const Sentence& s) { return !s.counted; });
    for (const Sentence& s : sentences) {
        // The context is built from the gold tags, not from tags a model predicted.
        auto tagAt = [&](size_t p) { return std::string_view(s.tags[p]); };
        for (size_t i = 0; i < s.words.size(); ++i) {
            ne_tagger::buildContext(templates, i, s.words, tagAt, context);
            for (const std::string& f : context) {
                // The next id equals the number of names so far, so names and counts must grow
                // together whenever an entry is fresh.
                auto [it, fresh] = ids.try_emplace(f, int32_t(names.size()));
                if (fresh) {
                    names.push_back(f);
                    counts.push_back(0);
                }
                if (s.counted) ++counts[size_t(it->second)];
                raw.predicateIds.push_back(it->second);
            }
            raw.offsets.push_back(uint32_t(raw.predicateIds.size()));
            if (anyExtra) raw.extra.push_back(!s.counted);
            const std::string& tag = s.tags[i];
            auto seen = std::find(tagsSeen.begin(), tagsSeen.end(), tag);
            // push_back may reallocate the vector, so the iterator is taken again before the index
            // is computed from it.
            if (seen == tagsSeen.end()) tagsSeen.push_back(tag), seen = tagsSeen.end() - 1;
            raw.outcomes.push_back(int32_t(seen - tagsSeen.begin()));
        }
    }
    // The strings held as keys are no longer needed, since names has its own copies; dropping them
    // lowers the memory in use while the second set is built.
    ids.clear();

    // Outcomes in the canonical order, then the others as they came.
    EventSet events;
    // -1 marks a tag that has no final id yet; the second loop uses it to find the tags outside
    // the canonical list.
    std::vector<int32_t> outcomeMap(tagsSeen.size(), -1);
    for (const std::string& tag : canonicalTagOrder()) {
        auto it = std::find(tagsSeen.begin(), tagsSeen.end(), tag);
        if (it == tagsSeen.end()) continue;
        outcomeMap[size_t(it - tagsSeen.begin())] = int32_t(events.outcomeNames.size());
        events.outcomeNames.push_back(tag);
    }
    for (size_t k = 0; k < tagsSeen.size(); ++k) {
        if (outcomeMap[k] >= 0) continue;
        outcomeMap[k] = int32_t(events.outcomeNames.size());
        events.outcomeNames.push_back(tagsSeen[k]);
    }

    // The cutoff keeps the order of first appearance among the surviving predicates.
    std::vector<int32_t> predicateMap(names.size(), -1);
    for (size_t k = 0; k < names.size(); ++k) {
        // The threshold is at least 1, so even a cutoff of 0 drops predicates seen only in
        // uncounted sentences. With a cutoff of 3, counts of 5, 2 and 3 map to ids 0, -1 and 1.
        if (counts[k] < uint32_t(std::max(cutoff, 1))) continue;
        predicateMap[k] = int32_t(events.predicateNames.size());
        events.predicateNames.push_back(std::move(names[k]));
    }
    events.outcomes.reserve(raw.outcomes.size());
    events.offsets.reserve(raw.offsets.size());
    for (size_t e = 0; e < raw.outcomes.size(); ++e) {
        for (uint32_t k = raw.offsets[e]; k < raw.offsets[e + 1]; ++k) {
            const int32_t id = predicateMap[size_t(raw.predicateIds[k])];
            if (id >= 0) events.predicateIds.push_back(id);
        }
        // Pushed even when no predicate survived, which keeps offsets, outcomes and the extra
        // flags aligned by event.
        events.offsets.push_back(uint32_t(events.predicateIds.size()));
        events.outcomes.push_back(outcomeMap[size_t(raw.outcomes[e])]);
    }
    // The flags need no remapping because events keep their number and order.
    events.extra = std::move(raw.extra);
    return events;
}

// Writes one line per event: the outcome name, a tab, then the predicate names joined by spaces.
// An event without predicates ends right after the tab. Returns false when the file cannot be
// opened, or when a write or the final flush fails.
bool writeEvents(const EventSet& events, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::string line;
    for (size_t e = 0; e < events.size(); ++e) {
        line = events.outcomeNames[size_t(events.outcomes[e])];
        line += '\t';
        for (uint32_t k = events.offsets[e]; k < events.offsets[e + 1]; ++k) {
            if (k > events.offsets[e]) line += ' ';
            line += events.predicateNames[size_t(events.predicateIds[k])];
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), f);
    }
    // The error flag must be read before fclose ends the stream's life. fclose stands first in the
    // return expression so that it runs even after a write error.
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

namespace {

// The events are cut into a fixed number of chunks; each chunk's sums go into its own
// buffers and the chunks are added in chunk order, so the result is the same bit for bit
// whatever the number of threads.
constexpr size_t kChunks = 4;

// The training problem in compact form: identical events merged with a count, and for each
// predicate the contiguous range of its parameters (one per outcome seen with it).
struct Problem {
    size_t outcomeCount = 0;
    // How often each merged event occurred, held as a double because it multiplies the
    // log-likelihood and gradient terms.
    std::vector<double> eventCount;
    std::vector<int32_t> eventOutcome;
    // Starts with 0 so that event e owns the predicates from entry e up to entry e + 1, the first
    // event included.
    std::vector<uint32_t> eventOffset{0};
    std::vector<int32_t> eventPredicates;
    std::vector<uint32_t> paramStart;   // per predicate, plus one past the end
    std::vector<int32_t> paramOutcome;  // per parameter
    std::vector<double> empirical;      // per parameter: weighted count in the data
    double sigma2 = 1.0;
    bool verbose = false;
    size_t threads = 1;
    // Scratch space kept between evaluations; with one buffer per chunk, no two threads write to
    // the same sums.
    std::vector<std::vector<double>> chunkScores;    // per chunk: one score per outcome
    std::vector<std::vector<double>> chunkGradient;  // per chunk: one sum per parameter
};

Problem makeProblem(const EventSet& events, int allOutcomesFrom) {
    Problem pb;
    pb.outcomeCount = events.outcomeNames.size();
    // Merge identical events, keeping the first one's position.
    std::unordered_map<std::string, size_t> unique;
    std::string key;
    for (size_t e = 0; e < events.size(); ++e) {
        const uint32_t begin = events.offsets[e], end = events.offsets[e + 1];
        // The key is the raw bytes of the outcome id and the predicate ids. All ids have the same
        // width, so different events cannot share a key; the same predicates in another order
        // count as a different event.
        key.assign(reinterpret_cast<const char*>(&events.outcomes[e]), sizeof(int32_t));
        key.append(reinterpret_cast<const char*>(events.predicateIds.data() + begin), (end - begin) * sizeof(int32_t));
        // The map holds the merged event's index. Events A, B, A become two entries with counts 2
        // and 1.
        auto [it, fresh] = unique.try_emplace(key, pb.eventCount.size());
        if (!fresh) {
            pb.eventCount[it->second] += 1.0;
            continue;
        }
        pb.eventCount.push_back(1.0);
        pb.eventOutcome.push_back(events.outcomes[e]);
        pb.eventPredicates.insert(pb.eventPredicates.end(), events.predicateIds.begin() + begin,
                                  events.predicateIds.begin() + end);
        pb.eventOffset.push_back(uint32_t(pb.eventPredicates.size()));
    }
    // The outcomes each predicate was seen with, in outcome-id order; all of them for a
    // predicate seen in at least allOutcomesFrom events.
    const size_t predicates = events.predicateNames.size();
    std::vector<std::vector<int32_t>> seen(predicates);
    // Counted over the events of counted sentences only (whole numbers, so the order of the
    // additions does not matter).
    std::vector<double> predicateCount(predicates, 0.0);
    // This runs over the unmerged events because a merged one no longer tells whether its
    // sentences were counted.
    for (size_t e = 0; e < events.size(); ++e) {
        if (!events.counted(e)) continue;
        for (uint32_t k = events.offsets[e]; k < events.offsets[e + 1]; ++k)
            predicateCount[size_t(events.predicateIds[k])] += 1.0;
    }
    // Uncounted events take part here, so every outcome that occurs with a predicate has a
    // parameter, whichever sentence it came from.
    for (size_t e = 0; e < pb.eventCount.size(); ++e) {
        const int32_t o = pb.eventOutcome[e];
        for (uint32_t k = pb.eventOffset[e]; k < pb.eventOffset[e + 1]; ++k) {
            const size_t p = size_t(pb.eventPredicates[k]);
            std::vector<int32_t>& list = seen[p];
            if (std::find(list.begin(), list.end(), o) == list.end()) list.push_back(o);
        }
    }
    // Zero or a negative value turns this off. An outcome added here but never seen with the
    // predicate has an empirical count of 0, so training pushes its weight below zero.
    if (allOutcomesFrom > 0)
        for (size_t p = 0; p < predicates; ++p) {
            if (predicateCount[p] < double(allOutcomesFrom)) continue;
            seen[p].resize(pb.outcomeCount);
            for (size_t o = 0; o < pb.outcomeCount; ++o) seen[p][o] = int32_t(o);
        }
    pb.paramStart.reserve(predicates + 1);
    // Running ends of the ranges: predicates with 2, 15 and 1 outcomes give 0, 2, 17, 18.
    pb.paramStart.push_back(0);
    for (std::vector<int32_t>& list : seen) {
        std::sort(list.begin(), list.end());
        pb.paramOutcome.insert(pb.paramOutcome.end(), list.begin(), list.end());
        pb.paramStart.push_back(uint32_t(pb.paramOutcome.size()));
    }
    pb.empirical.assign(pb.paramOutcome.size(), 0.0);
    for (size_t e = 0; e < pb.eventCount.size(); ++e) {
        const int32_t o = pb.eventOutcome[e];
        for (uint32_t k = pb.eventOffset[e]; k < pb.eventOffset[e + 1]; ++k) {
            const int32_t p = pb.eventPredicates[k];
            // A predicate's outcomes are distinct, so at most one parameter in the range matches.
            for (uint32_t q = pb.paramStart[size_t(p)]; q < pb.paramStart[size_t(p) + 1]; ++q)
                if (pb.paramOutcome[q] == o) pb.empirical[q] += pb.eventCount[e];
        }
    }
    // The buffers can be sized only now that the number of parameters is known.
    pb.chunkScores.assign(kChunks, std::vector<double>(pb.outcomeCount, 0.0));
    pb.chunkGradient.assign(kChunks, std::vector<double>(pb.paramOutcome.size(), 0.0));
    return pb;
}

// Adds the negative log-likelihood of events [begin, end) to `f` and its gradient (the
// expected counts) to `g`.
void chunkObjective(const Problem& pb, const double* w, size_t begin, size_t end, double* scores, double& f,
                    double* g) {
    const size_t outcomes = pb.outcomeCount;
    double* s = scores;
    for (size_t e = begin; e < end; ++e) {
        std::fill(s, s + outcomes, 0.0);
        const uint32_t first = pb.eventOffset[e], last = pb.eventOffset[e + 1];
        for (uint32_t k = first; k < last; ++k) {
            const int32_t p = pb.eventPredicates[k];
            for (uint32_t q = pb.paramStart[size_t(p)]; q < pb.paramStart[size_t(p) + 1]; ++q)
                s[pb.paramOutcome[q]] += w[q];
        }
        // The largest score is subtracted before exponentiating, so no term exceeds 1 and the sum
        // is at least 1. Scores of 1000 and 998 would overflow directly; here z is about 1.135 and
        // logZ about 1000.127.
        double top = s[0];
        for (size_t o = 1; o < outcomes; ++o) top = std::max(top, s[o]);
        double z = 0.0;
        for (size_t o = 0; o < outcomes; ++o) z += std::exp(s[o] - top);
        const double logZ = top + std::log(z);
        const double c = pb.eventCount[e];
        // Must come before the next loop, which overwrites the scores with expected counts.
        f += c * (logZ - s[pb.eventOutcome[e]]);
        // Each score becomes the outcome's probability times the event's count; the two scores
        // above give about 0.881 and 0.119 for a count of 1.
        for (size_t o = 0; o < outcomes; ++o) s[o] = c * std::exp(s[o] - logZ);
        for (uint32_t k = first; k < last; ++k) {
            const int32_t p = pb.eventPredicates[k];
            for (uint32_t q = pb.paramStart[size_t(p)]; q < pb.paramStart[size_t(p) + 1]; ++q)
                g[q] += s[pb.paramOutcome[q]];
        }
    }
}

// Negative log-likelihood plus ||w||^2 / (2 sigma2), and its gradient.
lbfgsfloatval_t evaluateObjective(void* instance, const lbfgsfloatval_t* w, lbfgsfloatval_t* g, const int n,
                                  const lbfgsfloatval_t) {
    Problem& pb = *static_cast<Problem*>(instance);
    const size_t events = pb.eventCount.size();
    std::vector<double> chunkF(kChunks, 0.0);
    // Chunk bounds come from integer division and leave no gap or overlap: 10 events split into
    // 0-2, 2-5, 5-7 and 7-10, ends excluded. With fewer events than chunks some are simply empty.
    auto runChunk = [&](size_t c) {
        double* cg = pb.chunkGradient[c].data();
        // The buffer still holds the sums of the previous evaluation.
        std::fill(cg, cg + n, 0.0);
        chunkObjective(pb, w, events * c / kChunks, events * (c + 1) / kChunks, pb.chunkScores[c].data(), chunkF[c],
                       cg);
    };
    // More threads than chunks would have nothing to do.
    const size_t threads = std::max<size_t>(1, std::min(pb.threads, kChunks));
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back([&, t]() {
            // Chunks are dealt out in strides. With 3 threads the workers take chunks 1 and 2, and
            // the calling thread takes 0 and 3.
            for (size_t c = t; c < kChunks; c += threads) runChunk(c);
        });
    for (size_t c = 0; c < kChunks; c += threads) runChunk(c);
    // All chunk sums must be finished before they are added up below.
    for (std::thread& worker : workers) worker.join();

    double f = 0.0;
    for (int k = 0; k < n; ++k) {
        f += w[k] * w[k] / (2.0 * pb.sigma2);
        // The penalty's derivative minus the observed counts; adding the chunks' expected counts
        // below completes the gradient.
        g[k] = w[k] / pb.sigma2 - pb.empirical[size_t(k)];
    }
    for (size_t c = 0; c < kChunks; ++c) {
        f += chunkF[c];
        const double* cg = pb.chunkGradient[c].data();
        for (int k = 0; k < n; ++k) g[k] += cg[k];
    }
    return f;
}

int reportProgress(void* instance, const lbfgsfloatval_t*, const lbfgsfloatval_t*, const lbfgsfloatval_t fx,
                   const lbfgsfloatval_t xnorm, const lbfgsfloatval_t gnorm, const lbfgsfloatval_t, int, int k, int) {
    const Problem& pb = *static_cast<const Problem*>(instance);
    if (pb.verbose && (k <= 5 || k % 20 == 0))
        std::fprintf(stderr, "  iteration %4d  objective %.6f  |w| %.3f  |g| %.6f\n", k, fx, xnorm, gnorm);
    // Zero tells the optimiser to go on; any other value would stop it.
    return 0;
}

}  // namespace

maxent::ModelData trainModel(const EventSet& events, const TrainOptions& options, TrainReport& report) {
    Problem pb = makeProblem(events, options.allOutcomesFrom);
    pb.sigma2 = options.sigma2;
    pb.verbose = options.verbose;
    pb.threads = size_t(std::max(1, options.threads));
    const int n = int(pb.paramOutcome.size());
    report = TrainReport();
    report.uniqueEvents = pb.eventCount.size();
    report.parameters = size_t(n);

    maxent::ModelData model;
    model.outcomes = events.outcomeNames;
    model.predicates = events.predicateNames;
    model.outcomeIds.resize(model.predicates.size());
    // The flat value list follows the same order, predicate by predicate and outcome by outcome;
    // addOutcomeBias depends on this layout.
    for (size_t p = 0; p < model.predicates.size(); ++p)
        model.outcomeIds[p].assign(pb.paramOutcome.begin() + pb.paramStart[p],
                                   pb.paramOutcome.begin() + pb.paramStart[p + 1]);
    model.values.assign(size_t(n), 0.0);
    // Without parameters there is nothing to optimise, so the model is returned with its names and
    // no values.
    if (n == 0) return model;

    lbfgsfloatval_t* w = lbfgs_malloc(n);
    if (!w) throw std::runtime_error("out of memory for the model weights");
    // All weights at zero means every outcome starts equally likely.
    std::fill(w, w + n, 0.0);
    lbfgs_parameter_t param;
    lbfgs_parameter_init(&param);
    param.max_iterations = options.maxIterations;
    param.epsilon = options.epsilon;
    param.past = options.past;
    param.delta = options.delta;
    lbfgsfloatval_t fx = 0.0;
    // Count iterations through the progress callback's k.
    struct Counter {
        // The optimiser passes one pointer to both callbacks. It points to this struct, so each
        // callback must go through it to reach the problem.
        Problem* pb;
        int iterations = 0;
    } counter{&pb};
    auto progress = [](void* inst, const lbfgsfloatval_t* x, const lbfgsfloatval_t* g, const lbfgsfloatval_t f,
                       const lbfgsfloatval_t xn, const lbfgsfloatval_t gn, const lbfgsfloatval_t step, int nn, int k,
                       int ls) {
        auto* c = static_cast<Counter*>(inst);
        // Overwritten at each iteration, so the last value is the number of iterations completed;
        // it stays 0 if the first step fails.
        c->iterations = k;
        return reportProgress(c->pb, x, g, f, xn, gn, step, nn, k, ls);
    };
    auto evaluate = [](void* inst, const lbfgsfloatval_t* x, lbfgsfloatval_t* g, const int nn,
                       const lbfgsfloatval_t step) {
        return evaluateObjective(static_cast<Counter*>(inst)->pb, x, g, nn, step);
    };
    const int status = lbfgs(n, w, &fx, evaluate, progress, &counter, &param);
    report.status = status;
    report.iterations = counter.iterations;
    report.objective = fx;
    // Line-search trouble near the optimum leaves the last accepted point in w, which is a
    // usable model; only failures before the first step are fatal.
    if (status < 0 && counter.iterations == 0 && status != LBFGSERR_ROUNDING_ERROR) {
        // The weights are a raw allocation, so they must be released before the exception leaves.
        lbfgs_free(w);
        throw std::runtime_error("L-BFGS failed with status " + std::to_string(status));
    }
    std::copy(w, w + n, model.values.begin());
    lbfgs_free(w);
    return model;
}

// Raises the outcome's weight by the bias in every predicate of the slot holding the previous tag.
// One of these is active at each word, so the outcome's score shifts by the same amount
// everywhere. Both exceptions are thrown before the model is changed. Returns the slot used.
int addOutcomeBias(maxent::ModelData& model, const ne_tagger::TemplateSet& templates, const std::string& outcome,
                   double bias) {
    int slot = 0;
    for (int t = 1; t <= ne_tagger::kTemplateCount && slot == 0; ++t) {
        const ne_tagger::FeatureTemplate& tpl = templates.slot(t);
        if (tpl.size() == 1 && tpl[0].code == 'T' && tpl[0].offset == -1) slot = t;
    }
    if (slot == 0) throw std::runtime_error("an outcome bias needs a template line that is exactly T-1");
    const auto found = std::find(model.outcomes.begin(), model.outcomes.end(), outcome);
    if (found == model.outcomes.end()) throw std::runtime_error("the model has no outcome " + outcome);
    const int32_t target = int32_t(found - model.outcomes.begin());

    // The slot's values: every outcome as the previous word's tag, and NULL at the first word.
    std::unordered_map<std::string, size_t> wanted;
    // With slot 7 the names are "7_O", "7_B-Nh" and so on, plus "7_NULL".
    const std::string prefix = std::to_string(slot) + "_";
    for (const std::string& tag : model.outcomes) wanted.emplace(prefix + tag, 0);
    wanted.emplace(prefix + "NULL", 0);

    // Rebuild the flat value list, adding the bias on the way.
    std::vector<double> values;
    values.reserve(model.values.size() + wanted.size());
    // Start of the current predicate's weights in the old list; it advances by the old count even
    // when an outcome is appended.
    size_t read = 0;
    for (size_t p = 0; p < model.predicates.size(); ++p) {
        std::vector<int32_t>& ids = model.outcomeIds[p];
        const size_t count = ids.size();
        const auto hit = wanted.find(model.predicates[p]);
        if (hit == wanted.end()) {
            values.insert(values.end(), model.values.begin() + long(read), model.values.begin() + long(read + count));
            read += count;
            continue;
        }
        // Whatever remains in the map after the loop is a predicate the model lacks.
        wanted.erase(hit);
        const auto at = std::find(ids.begin(), ids.end(), target);
        if (at == ids.end()) {
            // Without a weight for the outcome: one is added after the others.
            values.insert(values.end(), model.values.begin() + long(read), model.values.begin() + long(read + count));
            ids.push_back(target);
            values.push_back(bias);
        } else {
            const size_t k = size_t(at - ids.begin());
            // Only the target's weight changes: weights 0.5 and -0.2 with the target second and a
            // bias of 0.3 become 0.5 and 0.1.
            for (size_t m = 0; m < count; ++m) values.push_back(model.values[read + m] + (m == k ? bias : 0.0));
        }
        read += count;
    }
    // Values the cutoff left out of the model, in a fixed order.
    std::vector<std::string> missing;
    for (const auto& entry : wanted) missing.push_back(entry.first);
    // The map's iteration order is unspecified, so sorting keeps the resulting model reproducible.
    std::sort(missing.begin(), missing.end());
    for (const std::string& name : missing) {
        // Names, outcome ids and values must grow together to keep the flat layout valid.
        model.predicates.push_back(name);
        model.outcomeIds.push_back({target});
        values.push_back(bias);
    }
    // Replaced only at the end, because the loop above still reads the old values.
    model.values = std::move(values);
    return slot;
}

}  // namespace training
