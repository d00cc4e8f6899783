// The label decision: reads the class probabilities of the result file back, ranks them
// per line, and names the most probable category, or two categories joined by " or "
// when the runner-up comes close to the top.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "doc_classifier/classifier_source.h"
#include "doc_classifier/hand_off_file.h"

namespace doc_classifier {

// One decision per prediction line: the most probable class number and the runner-up's
// number when it is close enough to the top, else 0. Class numbers count the probability
// fields of a line from 1, so number k stands for the model's k-th label.
struct ClassPair {
    int32_t class1 = 0;
    int32_t class2 = 0;
};

// Lives for one classification: readResultFile once, then decideLabel once.
class ResultReader {
public:
    virtual ~ResultReader() = default;

    // Appends one ClassPair per prediction line of the file (the first line, the labels
    // header, is skipped; lines without probabilities give none). The runner-up is kept
    // when its probability divided by the top one is strictly above `threshold`. A file
    // that cannot be opened fails with its message and gives no pair.
    common::Status readResultFile(const std::string& resultFilePath, double threshold);
    // The same, reading the file back through `kept` (the descriptor the prediction step
    // wrote it with) where that works, else opening it by its path.
    common::Status readResultFile(const std::string& resultFilePath, double threshold, const HandOffFile& kept);

    // Sets `text` to the text for the last pair: the label name of class1 (the part after
    // its first space, if any), followed by " or " and the name of class2 unless that name
    // is "NULL". Fails with its message, `text` empty, when any pair has a class number
    // above 36.
    common::Status decideLabel(const LabelTable& labelTable, std::string& text);

    const std::vector<ClassPair>& pairs() const { return pairs_; }

    // Appends the pairs of a result text (the result file's content) held in memory.
    void readResultText(std::string_view text, double threshold);

private:
    std::vector<ClassPair> pairs_;
    std::string firstName_;
    std::string secondName_;
};

}  // namespace doc_classifier
