// The direction of the beam search. A model is trained on sentences read in one direction
// and must be searched in the same one. Right to left suits this tag set well: a Chinese
// organisation or place is decided by its last word (协会, 总厂, 检察院), and a search that
// meets that word first no longer has to commit to B-Ni at a place name three words before
// it (中国/ns 青年/n 志愿者/n 协会/n).
//
// A resource directory says its direction in the optional file "Search.txt": lines
// "direction left-to-right" or "direction right-to-left"; blank lines and lines starting
// with '#' are skipped. Without the file the search runs left to right, as it always did.
//
// A right-to-left model is trained on reversed sentences whose tags mark each entity's first
// word in the reversed order with B- (the entity's last word in reading order); the search
// runs over the reversed words, and its tags are turned back into ordinary B-/I- tags of the
// sentence as read. Both turns touch only the first byte of a tag, so they allocate nothing.
#pragma once
#include <string>
#include <vector>

#include "common/status.h"
#include "ne_tagger/beam.h"
#include "ne_tagger/sentence.h"

namespace ner {

enum class SearchOrder { LeftToRight, RightToLeft };

// The order "Search.txt" in `dir` (given without a trailing separator) names; LeftToRight
// when the file does not exist. A file that cannot be read, or a line that is not one of
// the forms above, is a failure naming the file (and the line).
nlp::Status loadSearchOrder(const std::string& dir, SearchOrder& order);

// "left-to-right" or "right-to-left", as "Search.txt" writes them.
const char* searchOrderName(SearchOrder order);

// Moves each entity's B- from its first to its last element, in the vector's order: an
// entity starts at a B- tag, or at an I- tag that does not continue an entity of its class,
// and goes on over the I- tags of its class. Its elements become I-, its last one B-. Read
// the other way round, the result is again ordinary B-/I- tags over the same entities. Other
// tags ("O", anything without the "B-"/"I-" shape) are left alone and end an entity.
void markEntityEnds(std::vector<std::string>& tags);

// Runs the beam search over `words` in `order` and leaves the best path in `tags` as
// Beam::bestPath does: last word first, empty when there is none. For a right-to-left
// search `words` is reversed during the search and restored before returning.
void searchBestPath(Beam& beam, const maxent::MaxentModel& model, const TemplateSet& templates,
                    const TagFeatureIds& tagIds, SearchOrder order, std::vector<WordRecord>& words,
                    std::vector<std::string>& tags);

// Training form of a right-to-left sentence: reverses `words` and `tags` (one tag per word,
// in word order, ordinary B-/I- tags) so that the tags mark entities in the reversed order.
void reverseForTraining(std::vector<WordRecord>& words, std::vector<std::string>& tags);

}  // namespace ner
