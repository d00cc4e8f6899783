// Placeholder for the maximum-entropy model.
#include "ne_tagger/maxent/maxent_model.h"

#include <stdexcept>

namespace maxent {

void MaxentModel::load(const std::string&) { throw std::runtime_error("Unable to open model file to read"); }

}  // namespace maxent
