// Placeholder for the feature templates.
#include "ne_tagger/templates.h"

namespace ner {

bool TemplateSet::load(const std::string&, std::string& error) {
    error = "Can not open Template file!";
    return false;
}

}  // namespace ner
