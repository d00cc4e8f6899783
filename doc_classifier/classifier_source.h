// ClassifierSource: everything the classifier knows besides the SVM model, read from the
// binary resource file "Source.dat" (vocabulary, merge table, term weights, label names,
// average document length), plus the three file paths fixed by the last load.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/status.h"
#include "doc_classifier/source_tables.h"
#include "doc_classifier/term_index.h"

namespace doc_classifier {

using LabelTable = std::map<int32_t, std::string>;

// The process-wide knowledge of the classifier. Tables only ever grow by loading (an
// existing key keeps its value) and are emptied by releaseSourceTables.
struct ClassifierSource {
    Vocabulary vocabulary;    // term -> feature number (1-based file position)
    MergeTable mergeTable;    // term -> counting key ("" = the term itself)
    WeightTable weightTable;  // term -> term weight
    LabelTable labelTable;    // class number (0-based file position) -> label name
    std::string modelPath;
    std::string testFilePath;
    std::string resultFilePath;
    double averageLength = 0;
    // The three string tables indexed for classification: built by loadSourceFile, and
    // again by currentTermIndex when a table was changed otherwise. Calls are serialised,
    // so the rebuild through a const source is safe.
    mutable TermIndex termIndex;
};

// The term index of `source`'s tables as they are now (rebuilt first when one changed).
const TermIndex& currentTermIndex(const ClassifierSource& source);

// Record layout of Source.dat: field widths in bytes.
inline constexpr size_t kVocabularyRecord = 30;
inline constexpr size_t kMergeTermField = 30;
inline constexpr size_t kMergeKeyField = 10;
inline constexpr size_t kWeightTermField = 32;
inline constexpr size_t kLabelRecord = 10;

// Reads dir + "Source.dat" (dir is a plain prefix: pass it with its trailing separator)
// and adds its records to `source`, then sets the three paths and the average length.
// A file that cannot be opened prints "open file fail."; one that is truncated or has a
// negative or oversized count prints a damage message (each a line on standard output,
// report.h); both return false and leave `source` exactly as it was.
bool loadSourceFile(ClassifierSource& source, const std::string& dir);

// Empties the four tables (and the term index); paths and average length stay.
void releaseSourceTables(ClassifierSource& source);

// The contents of a Source.dat in file order, for tools that write one. Texts longer than
// their field are rejected by encodeSourceFile (a field may be filled completely, then it
// has no NUL).
struct SourceFileData {
    std::vector<std::string> vocabulary;                          // record i -> number i + 1
    std::vector<std::pair<std::string, std::string>> mergeTable;  // term, counting key
    std::vector<std::pair<std::string, double>> weightTable;      // term, weight
    std::vector<std::string> labels;                              // record i -> class i
    double averageLength = 0;
};

// Encodes `data` in the Source.dat layout. Fails with its message when a text does not fit
// its field.
common::Status encodeSourceFile(const SourceFileData& data, std::string& bytes);
// encodeSourceFile and write to `path`; fails with its message.
common::Status writeSourceFile(const std::string& path, const SourceFileData& data);

}  // namespace doc_classifier
