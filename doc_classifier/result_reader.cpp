// Ranking the probabilities of a result line only needs its top two entries, found in
// one pass; ties keep the earlier (smaller) class number first, as a stable ranking
// would.
#include "doc_classifier/result_reader.h"

#include <cstdio>
#include <memory>
#include <string_view>

#include "common/lenient_number.h"
#include "common/line_reader.h"
#include "doc_classifier/hand_off_file.h"
#include "doc_classifier/messages.h"

namespace doc_classifier {
namespace {

constexpr int32_t kMaxClassNumber = 36;

// The top and runner-up of one prediction line. Fields are split at single spaces; the
// first (the predicted label) is skipped and the part after the last space counts only
// when it is not empty.
struct Ranking {
    int32_t topClass = 0, secondClass = 0;
    double top = 0, second = 0;
    int32_t fields = 0;

    void add(double probability) {
        const int32_t number = ++fields;
        if (number == 1 || probability > top) {
            secondClass = topClass, second = top;
            topClass = number, top = probability;
        } else if (secondClass == 0 || probability > second) {
            secondClass = number, second = probability;
        }
    }
};

Ranking rankLine(std::string_view line) {
    Ranking ranking;
    size_t space = line.find(' ');
    while (space != std::string_view::npos) {
        const size_t start = space + 1;
        space = line.find(' ', start);
        std::string_view field = line.substr(start, space == std::string_view::npos ? line.npos : space - start);
        if (space == std::string_view::npos && field.empty()) break;
        ranking.add(common::parseLenientDouble(field));
    }
    return ranking;
}

// Label names may carry a prefix ending in a space: only the part after it is shown.
std::string_view shownName(std::string_view name) {
    const size_t space = name.find(' ');
    return space == std::string_view::npos ? name : name.substr(space + 1);
}

const std::string& nameOf(const LabelTable& labelTable, int32_t number) {
    static const std::string kNoName;
    auto it = labelTable.find(number);
    return it == labelTable.end() ? kNoName : it->second;
}

}  // namespace

common::Status ResultReader::readResultFile(const std::string& resultFilePath, double threshold) {
    HandOffInput file;
    if (!file.open(resultFilePath.c_str())) return common::Status::failure(messages::kCantOpenResult);
    // Read whole (one read), then taken line by line.
    thread_local std::string text;
    if (!file.readAll(text)) text.clear();
    readResultText(text, threshold);
    return common::Status();
}

common::Status ResultReader::readResultFile(const std::string& resultFilePath, double threshold,
                                            const HandOffFile& kept) {
    thread_local std::string text;
    if (!kept.readBack(text)) return readResultFile(resultFilePath, threshold);
    readResultText(text, threshold);
    return common::Status();
}

void ResultReader::readResultText(std::string_view text, double threshold) {
    // The header, then the predictions.
    common::LineCursor lines(text);
    std::string_view line;
    if (!lines.next(line)) return;  // the labels header
    while (lines.next(line)) {
        const Ranking ranking = rankLine(line);
        if (ranking.fields == 0) continue;  // no probabilities on this line
        const double ratio = ranking.top == 0 ? 0 : ranking.second / ranking.top;
        pairs_.push_back(ClassPair{ranking.topClass, ratio > threshold ? ranking.secondClass : 0});
    }
}

common::Status ResultReader::decideLabel(const LabelTable& labelTable, std::string& text) {
    text.clear();
    for (const ClassPair& pair : pairs_) {
        if (pair.class1 > kMaxClassNumber || pair.class2 > kMaxClassNumber)
            return common::Status::failure(messages::kClassAbove36);
        firstName_ = nameOf(labelTable, pair.class1);
        secondName_ = nameOf(labelTable, pair.class2);
    }
    text.assign(shownName(firstName_));
    if (secondName_ == "NULL") return common::Status();
    text += " or ";
    text += shownName(secondName_);
    return common::Status();
}

}  // namespace doc_classifier
