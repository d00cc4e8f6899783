// The client layer's check of a tagger resource directory before the library loads it
// (TaggerEngine::open: the programs, the Python package and the stand-in platform). The
// library takes a missing or unreadable rule list as "no rules", goes on loading after a
// rule file it cannot read (keeping the rule files listed before it), and takes a
// Template.dic without a template (an empty file) as templates that match nothing; these
// silently drop the organisations or turn every word into O. The check refuses such a
// directory instead and says which file is wrong.
#pragma once
#include <string>

namespace client {

struct TaggerResourceProblem {
    bool missingFiles = false;  // text is "missing A, B"; otherwise the files are broken
    std::string text;           // empty when no problem was found
};

// The first problem of the tagger resources in `dir` (without trailing '/'):
//  - Template.dic, MEneBIO or rulefilelist.txt missing (listed together);
//  - Template.dic holding no template among the 23 lines the tagger reads, or a line whose
//    items are not a code letter with an optional offset ("W-1/P0");
//  - a rule file named in rulefilelist.txt that cannot be read (named with its path).
TaggerResourceProblem taggerResourceProblem(const std::string& dir);

}  // namespace client
