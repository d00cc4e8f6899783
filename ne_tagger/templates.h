// Placeholder for the feature templates ("Template.dic"); the real loader replaces it.
#pragma once
#include <string>

namespace ner {

class TemplateSet {
public:
    // Returns false with a message when the file cannot be read.
    bool load(const std::string& path, std::string& error);
    void clear() {}
};

}  // namespace ner
