// Everything the exported calls of one process share: the tagger resources (model,
// templates, rule base and the three entity-class switches) every recogniser reads. The
// exports hold the one instance they use (exports.cpp); tests and benchmarks make their
// own, each starting as the library does at load.
#pragma once
#include <string>

#include "ne_tagger/tagger_resources.h"

namespace ne_tagger {

class Engine {
public:
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // loadResource: see TaggerResources::load.
    int load(const std::string& dir) { return resources_.load(dir); }
    // ReleaseResource: frees the pattern texts of the rule base.
    void releaseResource() { resources_.releaseResource(); }
    // SetNEOption: the names, times and numbers switches of every recogniser of this engine.
    void setSwitches(int names, int times, int numbers) { resources_.switches.set(names, times, numbers); }
    // The options of one tagging call under the current switches.
    TagOptions options() const { return resources_.switches.options(); }

    // What a recogniser of this engine is built on (NErecoger keeps a reference).
    TaggerResources& resources() { return resources_; }

private:
    TaggerResources resources_;
};

}  // namespace ne_tagger
