// The tables of TagFeatureIds: built from the model's own names once per load, read by every
// recogniser's search.
#include "ne_tagger/tag_feature_ids.h"

#include <algorithm>

#include "ne_tagger/beam.h"

namespace ne_tagger {

namespace {

// Tables larger than this (templates of many T items) are left to the string path.
constexpr size_t kMaxTagTable = 1 << 16;
// Likewise templates whose T items reach further back than this many words.
constexpr long kMaxTagTableDepth = 64;

// The codes of the single-item slots indexed by value: the word and its part of speech.
// (Indexing the character codes F L B R as well saved instructions but no time, and cost
// the load a fifth more.)
constexpr std::string_view kSingleValueCodes = "WP";

}  // namespace

void TagFeatureIds::clear() {
    for (SlotIds& slot : slots_) slot = SlotIds();
    for (ValueSlot& slot : valueSlots_) slot = ValueSlot();
    outcomes_ = 0;
    singleColumn_.fill(-1);
    singleNull_.fill(-1);
    singleColumns_ = 0;
    singleCodeOf_.fill(0);
    singleCodes_.clear();
    singleNullRow_.clear();
    singleValues_ = maxent::NameTable();
    singleRows_.clear();
    for (PosPairSlot& slot : posPairs_) slot = PosPairSlot();
    posValues_ = maxent::NameTable();
    posCount_ = 0;
}

void TagFeatureIds::build(const maxent::MaxentModel& model, const TemplateSet& templates) {
    clear();
    const size_t outcomes = model.outcomeCount();
    if (outcomes == 0) return;
    outcomes_ = outcomes;
    std::string feature;
    for (int t = 1; t <= kTemplateCount; ++t) {
        const FeatureTemplate& tpl = templates.slot(t);
        if (tpl.empty()) continue;
        bool onlyTags = true;
        for (const TemplateItem& item : tpl) onlyTags = onlyTags && item.code == 'T';
        if (!onlyTags) continue;
        size_t entries = 1;
        for (size_t k = 0; k < tpl.size() && entries <= kMaxTagTable; ++k) entries *= outcomes;
        if (entries > kMaxTagTable) continue;

        SlotIds& slot = slots_[size_t(t - 1)];
        // The current word sits after the deepest item, so every item with a negative
        // offset is inside the made-up sentence; the feature builder decides the rest (an
        // item at or after the current word fails, an empty value gives NULL) exactly as
        // it does while tagging.
        long deepest = 0;
        for (const TemplateItem& item : tpl) {
            slot.offsets.push_back(item.offset);
            deepest = std::max(deepest, -long(item.offset));
        }
        // A made-up sentence as deep as the deepest item: an item deeper than any sentence
        // (T-200000000) is left to the string path, which gives it its NULL value without
        // a sentence of that many words.
        if (deepest > kMaxTagTableDepth) {
            slot = SlotIds();
            continue;
        }
        const size_t i = size_t(deepest);
        const std::vector<WordRecord> words(i + 1);
        std::vector<int> tagOfWord(i + 1, 0);
        slot.ids.assign(entries, -1);
        for (size_t index = 0; index < entries; ++index) {
            // The tags of this entry, item by item; items that read the same word must
            // agree, or the entry can never be asked for.
            bool consistent = true;
            std::vector<bool> set(i + 1, false);
            size_t rest = index;
            for (const TemplateItem& item : tpl) {
                const int tag = int(rest % outcomes);
                rest /= outcomes;
                const long p = long(i) + item.offset;
                if (p < 0 || p >= long(i)) continue;
                if (set[size_t(p)] && tagOfWord[size_t(p)] != tag) consistent = false;
                set[size_t(p)] = true;
                tagOfWord[size_t(p)] = tag;
            }
            if (!consistent) continue;
            auto tagAt = [&](size_t p) { return model.outcomeName(tagOfWord[p]); };
            buildFeature(t, tpl, i, words, tagAt, feature);
            slot.ids[index] = model.predicateId(feature);
        }
        // Near the start of a sentence an item falls before the first word: "t_NULL".
        feature.clear();
        appendSlotNumber(t, feature);
        feature += "NULL";
        slot.nullId = model.predicateId(feature);
    }
    buildValueRows(model, templates);
}

void TagFeatureIds::buildValueRows(const maxent::MaxentModel& model, const TemplateSet& templates) {
    // A predicate name of such a slot is "t_" TAG "/" VALUE (or VALUE "/" TAG). With no
    // '/' in any outcome name, the tag is what lies before the first '/' (after the last),
    // so the split is unambiguous and every name the feature code can build for a tag and
    // a value is found under that value. Names that do not split into an outcome and a
    // value are never built for a word past the first and are left out.
    const size_t outcomes = model.outcomeCount();
    bool tagsSplit = true;
    for (size_t o = 0; o < outcomes; ++o) {
        const std::string_view name = model.outcomeName(int(o));
        if (name.empty() || name.find('/') != std::string_view::npos) tagsSplit = false;
    }
    const auto& predicates = model.predicateTable();
    const auto& outcomeTable = model.outcomeTable();
    if (!predicates || !outcomeTable) return;
    bool any = false;
    for (int t = 1; t <= kTemplateCount && tagsSplit; ++t) {
        const FeatureTemplate& tpl = templates.slot(t);
        if (tpl.size() != 2) continue;
        const bool tagFirst = tpl[0].code == 'T';
        const TemplateItem& tag = tpl[tagFirst ? 0 : 1];
        const TemplateItem& value = tpl[tagFirst ? 1 : 0];
        // Values that are always there for the current word (an empty one still gives
        // "t_TAG/"), so the feature is never NULL past the first word.
        if (tag.code != 'T' || tag.offset != -1 || value.offset != 0) continue;
        if (std::string_view("WPFLBRCY").find(value.code) == std::string_view::npos) continue;
        ValueSlot& slot = valueSlots_[size_t(t - 1)];
        slot.active = true;
        slot.code = value.code;
        slot.tagFirst = tagFirst;
        any = true;
    }
    // Tag-free slots of one item that reads only its word. Their feature is "t_" and the
    // value, or "t_NULL" when the item falls outside the sentence or the value is empty.
    std::string feature;
    for (int t = 1; t <= kTemplateCount; ++t) {
        const FeatureTemplate& tpl = templates.slot(t);
        if (tpl.size() != 1 || kSingleValueCodes.find(tpl[0].code) == std::string_view::npos) continue;
        singleColumn_[size_t(t - 1)] = int(singleColumns_++);
        singleItem_[size_t(t - 1)] = tpl[0];
        size_t code = singleCodes_.find(tpl[0].code);
        if (code == std::string::npos) {
            code = singleCodes_.size();
            singleCodes_.push_back(tpl[0].code);
        }
        singleCodeOf_[size_t(t - 1)] = int(code);
        feature.clear();
        appendSlotNumber(t, feature);
        feature += "NULL";
        singleNull_[size_t(t - 1)] = model.predicateId(feature);
        singleNullRow_.push_back(singleNull_[size_t(t - 1)]);
        any = true;
    }
    // Tag-free slots of two P items: "t_A/B", or "t_NULL" when an item falls outside the
    // sentence (the '/' keeps the feature from being empty).
    std::array<bool, kTemplateCount> posPair{};
    for (int t = 1; t <= kTemplateCount; ++t) {
        const FeatureTemplate& tpl = templates.slot(t);
        if (tpl.size() != 2 || tpl[0].code != 'P' || tpl[1].code != 'P') continue;
        PosPairSlot& slot = posPairs_[size_t(t - 1)];
        slot.first = tpl[0];
        slot.second = tpl[1];
        feature.clear();
        appendSlotNumber(t, feature);
        feature += "NULL";
        slot.nullId = model.predicateId(feature);
        posPair[size_t(t - 1)] = true;
        any = true;
    }
    struct PairEntry {
        int t, a, b;
        int32_t id;
    };
    std::vector<PairEntry> pairEntries;
    if (!any) return;
    // Room for the values up front (a guess: a third of the predicates, eight bytes each),
    // so the table is rarely rehashed while it fills.
    if (singleColumns_ > 0) singleValues_.reserve(predicates->size() / 3, predicates->size() / 3 * 8);
    // One pass over the predicates: every slot number is "t_" with t < 100 (appendSlotNumber).
    for (size_t id = 0; id < predicates->size(); ++id) {
        const std::string_view name = predicates->nameOf(int(id));
        if (name.size() < 3) continue;  // "t_" and at least one byte
        const unsigned d0 = unsigned(name[0]) - '0', d1 = unsigned(name[1]) - '0';
        size_t digits;
        unsigned t;
        if (d0 >= 1 && d0 <= 9 && name[1] == '_') {
            digits = 1;
            t = d0;
        } else if (d0 >= 1 && d0 <= 9 && d1 <= 9 && name[2] == '_') {
            digits = 2;
            t = d0 * 10 + d1;
        } else {
            continue;
        }
        if (t > unsigned(kTemplateCount)) continue;
        const std::string_view rest = name.substr(digits + 1);
        if (singleColumn_[t - 1] >= 0) {
            const size_t row = size_t(singleValues_.add(rest));
            if (singleRows_.size() < (row + 1) * singleColumns_) singleRows_.resize((row + 1) * singleColumns_, -1);
            singleRows_[row * singleColumns_ + size_t(singleColumn_[t - 1])] = int32_t(id);
            continue;
        }
        if (posPair[t - 1]) {
            // Only names with exactly one '/' can be built from two parts of speech without
            // one; the others are left to the string path.
            const size_t cut = rest.find('/');
            if (cut == std::string_view::npos || rest.find('/', cut + 1) != std::string_view::npos) continue;
            pairEntries.push_back(PairEntry{int(t), posValues_.add(rest.substr(0, cut)),
                                            posValues_.add(rest.substr(cut + 1)), int32_t(id)});
            continue;
        }
        if (!valueSlots_[t - 1].active) continue;
        ValueSlot& slot = valueSlots_[t - 1];
        const size_t cut = slot.tagFirst ? rest.find('/') : rest.rfind('/');
        if (cut == std::string_view::npos) continue;
        const int outcome = outcomeTable->find(slot.tagFirst ? rest.substr(0, cut) : rest.substr(cut + 1));
        if (outcome < 0) continue;
        const std::string_view text = slot.tagFirst ? rest.substr(cut + 1) : rest.substr(0, cut);
        const size_t row = size_t(slot.values.add(text));
        if (slot.rows.size() < (row + 1) * outcomes) slot.rows.resize((row + 1) * outcomes, -1);
        slot.rows[row * outcomes + size_t(outcome)] = int32_t(id);
    }
    // The pair tables, when the parts of speech are few enough for a square table each.
    posCount_ = posValues_.size();
    constexpr size_t kMaxPosValues = 256;
    if (posCount_ > 0 && posCount_ <= kMaxPosValues) {
        for (int t = 1; t <= kTemplateCount; ++t)
            if (posPair[size_t(t - 1)]) posPairs_[size_t(t - 1)].table.assign(posCount_ * posCount_, -1);
        for (const PairEntry& e : pairEntries)
            posPairs_[size_t(e.t - 1)].table[size_t(e.a) * posCount_ + size_t(e.b)] = e.id;
    }
}

namespace {

// The value a single-value item of `code` gives word `w` (an empty value gives "t_NULL"):
// the same bytes itemValue appends.
std::string_view singleValue(char code, const WordRecord& w) { return code == 'W' ? w.word : w.pos; }

}  // namespace

void TagFeatureIds::wordValueRows(const std::vector<WordRecord>& words, std::vector<const int32_t*>& rows,
                                  std::vector<FeatureLookup>& lookups) const {
    const size_t codes = singleCodes_.size();
    const size_t count = words.size() * codes;
    rows.assign(count, nullptr);
    if (lookups.size() < count) lookups.resize(count);
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t c = 0; c < codes; ++c) {
            FeatureLookup& item = lookups[i * codes + c];
            item.name = singleValue(singleCodes_[c], words[i]);
            item.hash = maxent::NameTable::hash(item.name);
        }
    if (singleRows_.empty()) {
        for (size_t k = 0; k < count; ++k)
            if (lookups[k].name.empty()) rows[k] = singleNullRow_.data();
        return;
    }
    lookUpAll(singleValues_, lookups.data(), count, [&](size_t k, int row) {
        if (lookups[k].name.empty()) {
            rows[k] = singleNullRow_.data();
        } else if (row >= 0) {
            rows[k] = singleRows_.data() + size_t(row) * singleColumns_;
            common::prefetchLine(rows[k]);
        }
    });
}

int TagFeatureIds::singleValueId(int t, size_t i, const std::vector<WordRecord>& words,
                                 const std::vector<const int32_t*>& rows) const {
    const TemplateItem& item = singleItem_[size_t(t - 1)];
    const long p = long(i) + item.offset;
    if (p < 0 || p >= long(words.size())) return singleNull_[size_t(t - 1)];
    const int32_t* row = rows[size_t(p) * singleCodes_.size() + size_t(singleCodeOf_[size_t(t - 1)])];
    return row ? row[singleColumn_[size_t(t - 1)]] : -1;
}

void TagFeatureIds::posNumbers(const std::vector<WordRecord>& words, std::vector<int>& numbers) const {
    numbers.resize(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& pos = words[i].pos;
        numbers[i] = pos.find('/') != std::string::npos ? kUseString : posCount_ == 0 ? -1 : posValues_.find(pos);
    }
}

int TagFeatureIds::posPairId(int t, size_t i, const std::vector<WordRecord>& words,
                             const std::vector<int>& numbers) const {
    const PosPairSlot& slot = posPairs_[size_t(t - 1)];
    const long n = long(words.size());
    const long pa = long(i) + slot.first.offset, pb = long(i) + slot.second.offset;
    if (pa < 0 || pa >= n || pb < 0 || pb >= n) return slot.nullId;
    const int a = numbers[size_t(pa)], b = numbers[size_t(pb)];
    if (a == kUseString || b == kUseString) return kUseString;
    if (a < 0 || b < 0) return -1;
    return slot.table[size_t(a) * posCount_ + size_t(b)];
}

const int32_t* TagFeatureIds::valueRow(int t, size_t i, const std::vector<WordRecord>& words,
                                       std::string& scratch) const {
    const ValueSlot& slot = valueSlots_[size_t(t - 1)];
    auto noTag = [](size_t) { return std::string_view(); };
    std::string_view value;
    if (slot.code == 'W') {
        value = words[i].word;
    } else if (slot.code == 'P') {
        value = words[i].pos;
    } else {
        scratch.clear();
        itemValue(slot.code, long(i), i, words, noTag, scratch);
        value = scratch;
    }
    const int row = slot.rows.empty() ? -1 : slot.values.find(value);
    return row < 0 ? nullptr : slot.rows.data() + size_t(row) * outcomes_;
}

int TagFeatureIds::id(int t, size_t i, size_t j, const Beam& beam) const {
    const SlotIds& slot = slots_[size_t(t - 1)];
    size_t index = 0;
    size_t scale = 1;
    for (const int32_t offset : slot.offsets) {
        const long p = long(i) + offset;
        if (p < 0) return slot.nullId;
        // An item at or after the current word has no tag: the table holds NULL's id for
        // every entry then, so any index will do.
        const int tag = p < long(i) ? beam.candidate(size_t(p), j).tag : 0;
        index += size_t(tag) * scale;
        scale *= outcomes_;
    }
    return slot.ids[index];
}

}  // namespace ne_tagger
