// Placeholder for the rule base (word lists and pattern table); the real one replaces it.
#pragma once
#include <string>

namespace ner {

class RuleBase {
public:
    int loadRules(const std::string&) { return 0; }
    void releasePatterns() {}
    void clear() {}
};

}  // namespace ner
