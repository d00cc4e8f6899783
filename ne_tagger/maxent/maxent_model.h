// Placeholder for the maximum-entropy model; the real reader and evaluation replace it.
#pragma once
#include <string>

namespace maxent {

class MaxentModel {
public:
    // Throws std::runtime_error with the reader's message on failure.
    void load(const std::string& path);
    bool empty() const { return true; }
};

}  // namespace maxent
