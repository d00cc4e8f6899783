// The resources every recogniser of one engine (engine.h) shares: the model with its 23
// template slots, the rule base and the three entity-class switches.
#pragma once
#include <atomic>
#include <string>

#include "ne_tagger/beam.h"
#include "ne_tagger/maxent/maxent_model.h"
#include "ne_tagger/rules/rule_base.h"
#include "ne_tagger/search_order.h"
#include "ne_tagger/tag_set.h"
#include "ne_tagger/templates.h"

namespace ne_tagger {

struct TaggerModel {
    maxent::MaxentModel model;
    TemplateSet templates;
    TagFeatureIds tagFeatureIds;  // built from the two above whenever they change
    SearchSettings search;        // "Search.txt": the direction the model was trained in, and more
};

// The three switches of SetNEOption: names, times, numbers. Initially 1, 1, 1.
class Switches {
public:
    void set(int names, int times, int numbers);
    int names() const { return values_[0].load(std::memory_order_relaxed); }
    int times() const { return values_[1].load(std::memory_order_relaxed); }
    int numbers() const { return values_[2].load(std::memory_order_relaxed); }
    // The options of one call: a group is on only when its switch is exactly 1.
    TagOptions options() const { return TagOptions{names() == 1, times() == 1, numbers() == 1}; }

private:
    std::atomic<int> values_[3] = {1, 1, 1};
};

struct TaggerResources {
    TaggerModel model;
    RuleBase rules;
    Switches switches;

    // Loads, in order, the rule list and rule files, "Template.dic", the optional
    // "Search.txt" (with the end-character files it names) and "MEneBIO" from `dir` (given without a trailing
    // separator). Returns 1 when templates and model loaded, 0 otherwise; each failure's message goes to standard error
    // (report.h). Only running out of memory throws. A reload replaces what an earlier load brought in; on a model
    // failure the earlier model stays in use.
    int load(const std::string& dir);

    // Frees the pattern texts of the rule base.
    void releaseResource();
};

}  // namespace ne_tagger
