// Reading "Search.txt" and turning tags between the two directions.
#include "ne_tagger/search_order.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string_view>

#include "ne_tagger/messages.h"
#include "ne_tagger/tag_set.h"

namespace ne_tagger {

namespace {

bool isEntityTag(const std::string& tag) { return tag.size() > 2 && (tag[0] == 'B' || tag[0] == 'I') && tag[1] == '-'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The class number of "Ns", "Ni" or "Nz" as "end-chars" names them; 0 for anything else.
int endCharClass(std::string_view name) {
    if (name == "Ns") return 1;
    if (name == "Ni") return 2;
    if (name == "Nz") return 3;
    return 0;
}

}  // namespace

common::Status loadSearchSettings(const std::string& dir, SearchSettings& settings) {
    settings = SearchSettings();
    const std::string path = dir + "/Search.txt";
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return {};  // no file: the direction every older directory has
        return common::Status::failure(common::formatMessage(messages::kSearchOpen, path.c_str()));
    }
    std::ifstream in;
    if (S_ISREG(info.st_mode)) in.open(path, std::ios::binary);
    if (!in.is_open()) return common::Status::failure(common::formatMessage(messages::kSearchOpen, path.c_str()));
    std::string line;
    for (long number = 1; std::getline(in, line); ++number) {
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#') continue;
        constexpr std::string_view kEndChars = "end-chars ";
        if (text == "direction left-to-right") {
            settings.order = SearchOrder::LeftToRight;
        } else if (text == "direction right-to-left") {
            settings.order = SearchOrder::RightToLeft;
        } else if (text == "input segmented") {
            settings.input = InputKind::Segmented;
        } else if (text == "input raw-text") {
            settings.input = InputKind::RawText;
        } else if (text.substr(0, kEndChars.size()) == kEndChars) {
            const std::string_view rest = trimmed(text.substr(kEndChars.size()));
            const size_t space = rest.find_first_of(" \t");
            const int classNumber = space == std::string_view::npos ? 0 : endCharClass(rest.substr(0, space));
            const std::string_view file =
                space == std::string_view::npos ? std::string_view() : trimmed(rest.substr(space));
            if (classNumber == 0 || file.empty())
                return common::Status::failure(common::formatMessage(messages::kSearchLine, path.c_str(), number));
            settings.endCharFiles.push_back({classNumber, dir + std::string(file)});
        } else {
            return common::Status::failure(common::formatMessage(messages::kSearchLine, path.c_str(), number));
        }
    }
    if (in.bad()) return common::Status::failure(common::formatMessage(messages::kSearchOpen, path.c_str()));
    return {};
}

const char* searchOrderName(SearchOrder order) {
    return order == SearchOrder::RightToLeft ? "right-to-left" : "left-to-right";
}

void markEntityEnds(std::vector<std::string>& tags) {
    const size_t n = tags.size();
    size_t k = 0;
    while (k < n) {
        if (!isEntityTag(tags[k])) {
            ++k;
            continue;
        }
        // tags[k] starts an entity (a B-, or an I- that continues nothing: the tag before
        // it, if any, was not of its class or was handled as the end of an entity).
        size_t end = k + 1;
        while (end < n && isEntityTag(tags[end]) && tags[end][0] == 'I' && tagClass(tags[end]) == tagClass(tags[k]))
            ++end;
        for (size_t m = k; m + 1 < end; ++m) tags[m][0] = 'I';
        tags[end - 1][0] = 'B';
        k = end;
    }
}

void searchBestPath(Beam& beam, const maxent::MaxentModel& model, const TemplateSet& templates,
                    const TagFeatureIds& tagIds, const SearchSettings& settings, std::vector<WordRecord>& words,
                    std::vector<std::string>& tags) {
    if (settings.order == SearchOrder::LeftToRight) {
        beam.tagSentence(model, templates, tagIds, words);
        beam.bestPath(model, tags);
        return;
    }
    // The words are searched reversed and put back in reading order whatever happens.
    struct Restore {
        std::vector<WordRecord>& words;
        ~Restore() { std::reverse(words.begin(), words.end()); }
    } restore{words};
    std::reverse(words.begin(), words.end());
    beam.tagSentence(model, templates, tagIds, words);
    beam.bestPath(model, tags);
    // Element k is the tag of the reversed sentence's word k, which is word n-1-k as read.
    // Each entity's B- moves to its last element in this order (its first word as read),
    // and the one reversal puts the tags in reading order.
    markEntityEnds(tags);
    std::reverse(tags.begin(), tags.end());
}

void reverseForTraining(std::vector<WordRecord>& words, std::vector<std::string>& tags) {
    markEntityEnds(tags);
    std::reverse(tags.begin(), tags.end());
    std::reverse(words.begin(), words.end());
}

}  // namespace ne_tagger
