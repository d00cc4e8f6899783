// From a document's words to the sparse, weighted feature vector the SVM sees: term
// counting, length-normalised weighting, merging onto feature numbers, and the LIBSVM
// text line. The training tools use these same functions, so training and prediction
// vectors can never drift apart.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "doc_classifier/classifier_source.h"
#include "doc_classifier/hand_off_file.h"

namespace doc_classifier {

// The document's known terms in byte-wise term order with one value each: the occurrence
// count after countTerms, the weight after weightTerms. Terms point at the vocabulary's
// own keys, so the source must not change while a TermCounts is in use.
struct TermCounts {
    std::vector<std::pair<const std::string*, double>> terms;
    double total = 0;  // word occurrences found in the vocabulary
};

// Feature number -> weight, strictly ascending by feature number.
class FeatureVector {
public:
    virtual ~FeatureVector() = default;
    std::vector<std::pair<int32_t, double>> entries;
};

// Counts the words that are vocabulary terms (exact bytes). Reuses the storage of `counts`.
void countTerms(const std::vector<std::string>& words, const Vocabulary& vocabulary, TermCounts& counts);

// Replaces every count tf by tf / (tf + K + 0.5) * weight with K = total / averageLength
// * 1.5, then scales all weights to unit length (unless they are all 0). A term without a
// weightTable entry has the weight 0.
void weightTerms(TermCounts& counts, double averageLength, const WeightTable& weightTable);

// Maps the weighted terms, in term order, onto feature numbers through the merge table:
// an empty counting key means the term's own number (kept only if the number is still
// free), a key naming a vocabulary term adds onto that term's number; terms without a
// merge record or with an unknown key are left out.
void buildFeatureVector(const TermCounts& counts, const MergeTable& mergeTable, const Vocabulary& vocabulary,
                        FeatureVector& vector);

// Appends "n:w " for every entry (the weight as "%g" writes it).
void appendFeatureFields(const FeatureVector& vector, std::string& out);

// Appends one LIBSVM data line: target, a space, the feature fields, a newline. For a
// training file the target is the class label; the test file uses 0.
void appendLibsvmLine(int target, const FeatureVector& vector, std::string& out);

// Writes the test file: one line with the target 0, or nothing for an empty vector.
// Returns the number of entries written, or -1 when the file cannot be opened for writing.
int writeTestFile(const FeatureVector& vector, const std::string& testFilePath);
// The same through `file`, which stays open afterwards so that the next step can read the
// file back through it (HandOffFile::readBack).
int writeTestFile(const FeatureVector& vector, const std::string& testFilePath, HandOffFile& file);

// countTerms + weightTerms + buildFeatureVector over a loaded source, with reusable
// storage: what both classification and training do with one document. The terms are
// looked up in the source's term index (one hash lookup per word); the result is the
// same as the three functions' over the tables.
class DocumentVectorizer {
public:
    // False when no word is a vocabulary term (the vector is then empty).
    bool vectorize(const ClassifierSource& source, const std::vector<std::string>& words);
    const TermCounts& counts() const { return counts_; }
    const FeatureVector& vector() const { return vector_; }
    // The LIBSVM training line for the last vectorized document.
    std::string libsvmLine(int label) const;

private:
    TermCounts counts_;
    FeatureVector vector_;
    std::vector<uint32_t> numbers_;      // the words' term numbers (TermIndex)
    std::vector<uint32_t> termNumbers_;  // the term number of each entry of counts_
    std::vector<uint64_t> hashes_;       // scratch of TermIndex::findAll
};

}  // namespace doc_classifier
