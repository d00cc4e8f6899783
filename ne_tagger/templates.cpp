// loadTemplates and the placeholder table.
#include "ne_tagger/templates.h"

#include "common/lenient_number.h"
#include "common/line_reader.h"
#include "ne_tagger/messages.h"

namespace ne_tagger {
namespace {

// The six placeholder words, 8 bytes of GBK each, and their class values.
struct Placeholder {
    std::string_view word;
    std::string_view cls;
};
constexpr Placeholder kPlaceholders[] = {
    {"\xC4\xB3\xA1\xF9\xA1\xF9\xC8\xCB", "NH"},  // 某※※人
    {"\xC4\xB3\xA1\xF9\xA1\xF9\xB5\xD8", "NS"},  // 某※※地
    {"\xC4\xB3\xA1\xF9\xA1\xF9\xD7\xA8", "NZ"},  // 某※※专
    {"\xC4\xB3\xA1\xF9\xA1\xF9\xCA\xB1", "NT"},  // 某※※时
    {"\xC4\xB3\xA1\xF9\xA1\xF9\xC8\xD5", "NR"},  // 某※※日
    {"\xC4\xB3\xA1\xF9\xA1\xF9\xCA\xFD", "NM"},  // 某※※数
};

}  // namespace

// The returned view points at a string literal, so it stays valid after the word is gone; an empty
// view means the word is no placeholder.
std::string_view placeholderClass(std::string_view word) {
    if (word.size() != 8) return {};
    for (const Placeholder& p : kPlaceholders)
        if (p.word == word) return p.cls;
    return {};
}

// One T item is enough, so a mixed template such as "T-1/W0" counts too; an empty template does
// not.
bool readsTag(const FeatureTemplate& tpl) {
    for (const TemplateItem& item : tpl)
        if (item.code == 'T') return true;
    return false;
}

common::Status TemplateSet::load(const std::string& path) {
    std::string text;
    if (!common::readWholeFile(path, text)) return common::Status::failure(messages::kTemplateOpen);
    return loadFromText(text);
}

common::Status TemplateSet::loadFromText(std::string_view text) {
    std::array<FeatureTemplate, kTemplateCount> slots;
    common::LineCursor cursor(text);
    std::string_view line;
    // Lines beyond kTemplateCount are ignored, and slots without a line stay empty.
    for (size_t k = 0; k < slots.size() && cursor.next(line); ++k) {
        size_t start = 0;
        while (start < line.size()) {  // a "/" at the end of the line adds no item
            size_t end = line.find('/', start);
            if (end == std::string_view::npos) end = line.size();
            // "W0//P0" fails here, as does a leading slash; this also guarantees that piece[0]
            // below exists.
            if (end == start) return common::Status::failure(messages::kTemplateEmptyItem);
            std::string_view piece = line.substr(start, end - start);
            // "T-1" gives code 'T' with offset -1, and a lone "W" gets offset 0.
            slots[k].push_back(
                TemplateItem{piece[0], piece.size() == 1 ? 0 : common::parseLenientInt(piece.substr(1))});
            start = end + 1;
        }
    }
    // Nothing is replaced until every line has parsed, so a failed load keeps the earlier
    // templates. The move comes before the loop because readsTag is asked about the new slots.
    slots_ = std::move(slots);
    firstTagSlot_ = kTemplateCount + 1;
    // Counting down leaves the lowest tag-reading slot in firstTagSlot_: with slots 5 and 9 it
    // ends at 5. With none it stays one past the last slot.
    for (int t = kTemplateCount; t >= 1; --t) {
        readsTag_[size_t(t - 1)] = readsTag(slot(t));
        if (readsTag_[size_t(t - 1)]) firstTagSlot_ = t;
    }
    return common::Status();
}

void TemplateSet::clear() {
    for (FeatureTemplate& tpl : slots_) tpl.clear();
    readsTag_.fill(false);
    firstTagSlot_ = kTemplateCount + 1;
}

}  // namespace ne_tagger
