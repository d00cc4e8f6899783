// The direction of the beam search. A model is trained on sentences read in one direction
// and must be searched in the same one. Right to left suits this tag set well: a Chinese
// organisation or place is decided by its last word (协会, 总厂, 检察院), and a search that
// meets that word first no longer has to commit to B-Ni at a place name three words before
// it (中国/ns 青年/n 志愿者/n 协会/n).
//
// "Search.txt" is the optional file in which a resource set of our own asks for what goes
// beyond the tagger's plain behaviour; a directory without it is searched left to right and
// has no end characters. Its lines (blank lines and lines starting with '#' are skipped):
//   direction left-to-right | direction right-to-left   the order the model was trained in
//   end-chars Ns|Ni|Nz FILE                               a list of end characters of the
//       class, one per line: a word whose last character is listed counts as an end word
//       of the class; FILE is joined to the directory as rule files are ("/NiEndChars.txt")
//   input segmented | input raw-text                      what the resources were trained
//       on: sentences segmented and tagged by hand (the corpus's convention) or raw text
//       through the package's segmenter. The tagger itself ignores it; the hosts refuse
//       resources of the other kind instead of giving nonsense.
//
// A right-to-left model is trained on reversed sentences whose tags mark each entity's first
// word in the reversed order with B- (the entity's last word in reading order); the search
// runs over the reversed words, and its tags are turned back into ordinary B-/I- tags of the
// sentence as read, in reading order. The turns touch only the first byte of a tag and the
// reversal swaps the tags' strings, so none of it allocates.
#pragma once
#include <string>
#include <vector>

#include "common/status.h"
#include "ne_tagger/beam.h"
#include "ne_tagger/sentence.h"

namespace ne_tagger {

enum class SearchOrder { LeftToRight, RightToLeft };

// What "input ..." says; Unstated without the line (a directory not made by us).
enum class InputKind { Unstated = 0, Segmented = 1, RawText = 2 };

// What "Search.txt" asks for; the defaults are the behaviour without the file.
struct SearchSettings {
    SearchOrder order = SearchOrder::LeftToRight;
    struct EndCharFile {
        int classNumber;   // 1 Ns, 2 Ni, 3 Nz, as the rule base numbers its class lists
        std::string path;  // the directory joined with the file's name
    };
    std::vector<EndCharFile> endCharFiles;  // in file order
    InputKind input = InputKind::Unstated;
};

// The settings "Search.txt" in `dir` (given without a trailing separator) names; the
// defaults when the file does not exist. A file that cannot be read, or a line that is not
// one of the forms above, is a failure naming the file (and the line).
common::Status loadSearchSettings(const std::string& dir, SearchSettings& settings);

// "left-to-right" or "right-to-left", as "Search.txt" writes them.
const char* searchOrderName(SearchOrder order);

// Moves each entity's B- from its first to its last element, in the vector's order: an
// entity starts at a B- tag, or at an I- tag that does not continue an entity of its class,
// and goes on over the I- tags of its class. Its elements become I-, its last one B-. Read
// the other way round, the result is again ordinary B-/I- tags over the same entities. Other
// tags ("O", anything without the "B-"/"I-" shape) are left alone and end an entity.
void markEntityEnds(std::vector<std::string>& tags);

// Runs the beam search over `words` in the settings' order and leaves the best path in `tags`
// in sentence order (tag k is word k's, ordinary B-/I- tags of the sentence as read), empty
// when there is none. For a right-to-left search `words` is reversed during the search and
// restored before returning.
void searchBestPath(Beam& beam, const maxent::MaxentModel& model, const TemplateSet& templates,
                    const TagFeatureIds& tagIds, const SearchSettings& settings, std::vector<WordRecord>& words,
                    std::vector<std::string>& tags);

// Training form of a right-to-left sentence: reverses `words` and `tags` (one tag per word,
// in word order, ordinary B-/I- tags) so that the tags mark entities in the reversed order.
void reverseForTraining(std::vector<WordRecord>& words, std::vector<std::string>& tags);

}  // namespace ne_tagger
