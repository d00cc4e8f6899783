// Tag groups and isTagEnabled.
#include "ne_tagger/tag_set.h"

#include <algorithm>
#include <array>

namespace ne_tagger {
namespace {

// Compares a tag byte for byte with three fixed lists and enables it when a list whose option is
// on holds it. As "O" is in each list, it passes while at least one option is on; with all three
// off, nothing passes.
const std::array<std::string_view, 9> kNameTags = {"B-Nh", "B-Ni", "B-Ns", "B-Nz", "I-Nh", "I-Ni", "I-Ns", "I-Nz", "O"};
const std::array<std::string_view, 5> kTimeTags = {"B-Nt", "B-Nr", "I-Nt", "I-Nr", "O"};
const std::array<std::string_view, 3> kNumberTags = {"B-Nm", "I-Nm", "O"};

template <size_t N>
bool contains(const std::array<std::string_view, N>& group, std::string_view tag) {
    return std::find(group.begin(), group.end(), tag) != group.end();
}

}  // namespace

bool inNameTags(std::string_view tag) { return contains(kNameTags, tag); }
bool inTimeTags(std::string_view tag) { return contains(kTimeTags, tag); }
bool inNumberTags(std::string_view tag) { return contains(kNumberTags, tag); }

// With only times on, "B-Nt" and "O" pass but "B-Ns" does not.
bool isTagEnabled(std::string_view tag, const TagOptions& options) {
    return (options.numbers && inNumberTags(tag)) || (options.times && inTimeTags(tag)) ||
           (options.names && inNameTags(tag));
}

}  // namespace ne_tagger
