// The three output formats: bracketed (format 1), merged (format 3) and tagged (every other
// code). Each writer walks the words first to last and appends to an emptied string.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ne_tagger/sentence.h"
#include "ne_tagger/tag_set.h"

namespace ne_tagger {

// `tags` holds one tag per word, in sentence order (tag i is word i's).
void writeBracketed(const std::vector<WordRecord>& words, const std::vector<std::string>& tags,
                    const TagOptions& options, std::string& out);
void writeTagged(const std::vector<WordRecord>& words, const std::vector<std::string>& tags, const TagOptions& options,
                 std::string& out);
void writeMerged(const std::vector<WordRecord>& words, const std::vector<std::string>& tags, const TagOptions& options,
                 std::string& out);

// The tag the tagged format writes after each word, in sentence order: "S-Nh", "B-Ni",
// "E-Ni", "O" ..., and "" for a word written without one (its class switched off).
// Hosts read the tags from here instead of taking the formatted text apart.
void taggedFormTags(const std::vector<std::string>& tags, const TagOptions& options, std::vector<std::string>& out);

// Picks the writer by format code: 1 bracketed, 3 merged, anything else tagged.
void writeOutput(int format, const std::vector<WordRecord>& words, const std::vector<std::string>& tags,
                 const TagOptions& options, std::string& out);

// Part of speech of a merged entity of two or more words, from its class.
std::string_view entityPos(std::string_view cls);

// Appends the merged text of the entity starting at word i ("word...word/pos#Cls") and
// returns the position of its last word.
size_t mergeEntity(const std::vector<WordRecord>& words, const std::vector<std::string>& tags, size_t i,
                   std::string& out);

}  // namespace ne_tagger
