// The programs' check of a tagger resource directory before the library loads it: the
// library takes a missing rule list as "no rules" and unreadable templates as templates
// that match nothing, both of which silently turn every word into O or drop the
// organisations. The programs refuse such a directory instead and say which file is wrong.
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
