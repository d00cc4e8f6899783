// The tag set: "O" and "B-"/"I-" plus a class (Nh Ni Ns Nz Nt Nr Nm), in three groups
// (names, times, numbers) that the three switches turn on and off.
#pragma once
#include <string_view>

namespace ne_tagger {

// Which tag groups are on for one call: options[k] is true only when switch k is exactly 1.
struct TagOptions {
    bool names = true;
    bool times = true;
    bool numbers = true;
    bool any() const { return names || times || numbers; }
};

bool inNameTags(std::string_view tag);
bool inTimeTags(std::string_view tag);
bool inNumberTags(std::string_view tag);

// True when the tag belongs to a group whose option is on. "O" is in every group; a tag
// outside the fifteen is never enabled.
bool isTagEnabled(std::string_view tag, const TagOptions& options);

// The class of a tag: the tag without its first two bytes ("B-Ns" -> "Ns").
inline std::string_view tagClass(std::string_view tag) { return tag.size() > 2 ? tag.substr(2) : std::string_view(); }

}  // namespace ne_tagger
