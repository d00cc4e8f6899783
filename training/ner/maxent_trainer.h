// Training a conditional maximum-entropy model for the tagger: events are built with the
// tagger's own feature code (the templates of "Template.dic", gold tags for the T items),
// rare predicates are cut off, and the weights of the (predicate, outcome) pairs seen in
// training are fitted by L-BFGS under a Gaussian prior. The sums are formed in a fixed
// order whatever the number of threads, so the same input gives the same model bit for bit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "training/ner/maxent_writer.h"
#include "ne_tagger/templates.h"
#include "training/ner/corpus.h"

namespace training {

// All events of a corpus: event e has the outcome outcomes[e] and the predicate ids
// predicateIds[offsets[e] .. offsets[e + 1]), in slot order.
struct EventSet {
    std::vector<std::string> predicateNames;
    std::vector<std::string> outcomeNames;
    std::vector<int32_t> outcomes;
    std::vector<uint32_t> offsets{0};
    std::vector<int32_t> predicateIds;
    // One flag per event, set for the events of sentences that are not counted (Sentence::
    // counted); empty when every event counts.
    std::vector<uint8_t> extra;

    size_t size() const { return outcomes.size(); }
    bool counted(size_t e) const { return extra.empty() || !extra[e]; }
};

// The tagger's tags in the order the model lists them; tags outside the set follow in
// order of first appearance.
const std::vector<std::string>& canonicalTagOrder();

// One event per word: its 23 features (gold tags of the earlier words for the T items) and
// its gold tag. Predicates seen in fewer than `cutoff` events of counted sentences are left
// out (so a predicate only uncounted sentences show is left out too).
EventSet buildEvents(const std::vector<Sentence>& sentences, const ne_tagger::TemplateSet& templates, int cutoff);

// Writes one event per line: the outcome, a tab, the predicates separated by spaces.
// False when the file cannot be written.
bool writeEvents(const EventSet& events, const std::string& path);

struct TrainOptions {
    double sigma2 = 2.0;      // variance of the Gaussian prior
    int maxIterations = 400;  // L-BFGS iterations at most
    double epsilon = 1e-5;    // stop when |g| / max(1, |w|) falls below this
    int past = 10;            // ... or when the objective fell by less than `delta`
    double delta = 1e-6;      //     (relative) over the last `past` iterations
    bool verbose = false;     // progress lines on standard error
    int threads = 2;          // the result does not depend on it
    // A predicate seen in at least this many counted events gets a weight for every outcome, not
    // only for the outcomes it was seen with, so the model can learn that an outcome never
    // goes with it (a negative weight). 1 gives every predicate every outcome, the
    // parameters of a dense multinomial logistic regression; 0 turns it off.
    int allOutcomesFrom = 0;
};

struct TrainReport {
    size_t uniqueEvents = 0;
    size_t parameters = 0;
    int iterations = 0;
    double objective = 0.0;  // negative log-likelihood plus the prior term
    int status = 0;          // the optimiser's return code
};

// Fits the model. Throws std::runtime_error when the optimiser fails outright.
maxent::ModelData trainModel(const EventSet& events, const TrainOptions& options, TrainReport& report);

// Adds `bias` to the score of outcome `outcome` in every model call: to its weight on each
// predicate of the template slot that is exactly "T-1" (one such predicate is in every
// call: the previous word's tag, or NULL at the first word), giving those predicates the
// weight when they lacked it and adding the predicates the cutoff left out. A negative
// bias for "O" trades precision for recall. Returns the slot number, or throws
// std::runtime_error when the templates have no such slot or the model no such outcome.
int addOutcomeBias(maxent::ModelData& model, const ne_tagger::TemplateSet& templates, const std::string& outcome,
                   double bias);

}  // namespace training
