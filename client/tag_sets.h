// The part-of-speech tag sets a host may hand the tagger. The segmented-input resources
// read the platform's tags: those of the 1998 People's Daily corpus with persons "nh",
// organisations "ni" and time words "nt" (the corpus writes nr, nt and t). Text tagged
// the corpus's way (pku) or jieba's way is mapped to them token by token, so that 江泽民/nr
// is read as a person and not as a time word.
#pragma once
#include <string>
#include <string_view>

namespace client {

enum class TagSet { Platform = 0, Pku = 1, Jieba = 2 };

// The tag set named "platform", "pku" or "jieba"; false for any other name.
bool tagSetNamed(std::string_view name, TagSet& set);

// The platform's tag for `tag` of `set` (itself when the sets agree on it).
std::string_view platformTag(TagSet set, std::string_view tag);

// Rewrites the part of speech of every "word/pos" token of `sentence` (tokens separated
// by spaces, the part of speech after the last '/') from `set` into the platform's tags.
void mapSentenceTags(TagSet set, std::string_view sentence, std::string& out);

}  // namespace client
