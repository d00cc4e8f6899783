// One document a line, as the classifier's training and evaluation tools write them:
// anything up to a tab (an id or a label), then the GBK words separated by spaces.
#pragma once
#include <string>
#include <vector>

namespace training {

// The words of `line` into `words` (cleared first); empty words between double spaces are
// skipped.
inline void docWords(const std::string& line, std::vector<std::string>& words) {
    words.clear();
    size_t start = line.find('\t');
    start = start == std::string::npos ? 0 : start + 1;
    while (start <= line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        if (end > start) words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace training
