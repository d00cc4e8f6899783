// The tag maps of tag_sets.h. jieba's tags are those of its dictionary and its HMM: its
// finer person, noun-morpheme and auxiliary tags are the corpus's coarser ones, and the
// corpus's tags then become the platform's.
#include "client/tag_sets.h"

#include <utility>

namespace client {

namespace {

struct TagPair {
    std::string_view from, to;
};

// The corpus's tags the platform writes otherwise.
constexpr TagPair kCorpusToPlatform[] = {{"nr", "nh"}, {"nt", "ni"}, {"t", "nt"}};

// jieba's tags that the corpus writes otherwise (then mapped as the corpus's).
constexpr TagPair kJiebaToCorpus[] = {
    {"nrfg", "nr"}, {"nrt", "nr"}, {"PER", "nr"}, {"LOC", "ns"}, {"ORG", "nt"}, {"TIME", "t"}, {"ag", "Ag"},
    {"dg", "Dg"},   {"mg", "Mg"},  {"ng", "Ng"},  {"rg", "Rg"},  {"tg", "Tg"},  {"vg", "Vg"},  {"yg", "Yg"},
    {"uj", "u"},    {"ul", "u"},   {"uz", "u"},   {"uv", "u"},   {"ud", "u"},   {"ug", "u"},   {"df", "d"},
    {"mq", "m"},    {"vq", "v"},   {"rr", "r"},   {"rz", "r"},   {"zg", "z"},   {"eng", "nx"}, {"x", "w"},
};

template <size_t N>
std::string_view lookUp(const TagPair (&pairs)[N], std::string_view tag) {
    for (const TagPair& pair : pairs)
        if (pair.from == tag) return pair.to;
    return tag;
}

}  // namespace

bool tagSetNamed(std::string_view name, TagSet& set) {
    if (name == "platform")
        set = TagSet::Platform;
    else if (name == "pku")
        set = TagSet::Pku;
    else if (name == "jieba")
        set = TagSet::Jieba;
    else
        return false;
    return true;
}

std::string_view platformTag(TagSet set, std::string_view tag) {
    if (set == TagSet::Platform) return tag;
    if (set == TagSet::Jieba) tag = lookUp(kJiebaToCorpus, tag);
    return lookUp(kCorpusToPlatform, tag);
}

void mapSentenceTags(TagSet set, std::string_view sentence, std::string& out) {
    out.clear();
    size_t pos = 0;
    while (pos <= sentence.size()) {
        size_t end = sentence.find(' ', pos);
        if (end == std::string_view::npos) end = sentence.size();
        const std::string_view token = sentence.substr(pos, end - pos);
        const size_t slash = token.rfind('/');
        if (slash == std::string_view::npos) {
            out.append(token);
        } else {
            out.append(token.substr(0, slash + 1));
            out.append(platformTag(set, token.substr(slash + 1)));
        }
        if (end == sentence.size()) break;
        out.push_back(' ');
        pos = end + 1;
    }
}

}  // namespace client
