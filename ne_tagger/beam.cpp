// tagWord and bestPath. A pass over word i for candidate j of word i-1 needs the model's
// sums over the word's 23 features. Within one word, every feature that reads no tag is
// the same in all passes, so those are built and looked up once; the sums of the slots
// before the first tag-reading slot are formed once too and copied into each pass, which
// then adds the remaining slots in slot order. Each pass thus adds the same terms in the
// same order from 0.0 as a plain evaluation of all 23 features would, so every probability
// and cost is bit for bit the same.
//
// A tag new to a full list overwrites its costliest entry whatever it costs, so every pass
// runs and merges all its proposals.
//
// The time goes into memory: a feature's lookup reads a hash slot, the name, the parameter
// list and the weights, each likely a cache miss in a model of millions of predicates. So
// the features of a word are first all built and hashed, their slots prefetched, and only
// then looked up, letting the misses overlap; features made only of tags come from a
// table built at load time.
#include "ne_tagger/beam.h"

#include <algorithm>
#include <cmath>

namespace ner {

// ---- TagFeatureIds ----------------------------------------------------------------------

namespace {

// Tables larger than this (templates of many T items) are left to the string path.
constexpr size_t kMaxTagTable = 1 << 16;
// Likewise templates whose T items reach further back than this many words.
constexpr long kMaxTagTableDepth = 64;

// Looks up items[0..count) in `table` as a software pipeline: while item k's slot is being
// prefetched, item k - kStep is probed, item k - 2 kStep confirmed and item k - 3 kStep
// handed to `done` with its id, in item order. Each step finds in cache what the step
// before asked for, so the misses of about 3 kStep lookups overlap. `table` has the staged
// lookup of maxent::NameTable: prefetch(hash), probe(hash), confirm(probe, name, hash).
template <class Table, class Done>
void lookUpAll(const Table& table, FeatureLookup* items, size_t count, Done&& done) {
    constexpr size_t kStep = 6;
    for (size_t k = 0; k < count + 3 * kStep; ++k) {
        if (k < count) table.prefetch(items[k].hash);
        if (k >= kStep && k - kStep < count) {
            FeatureLookup& item = items[k - kStep];
            item.probe = table.probe(item.hash);
        }
        if (k >= 2 * kStep && k - 2 * kStep < count) {
            FeatureLookup& item = items[k - 2 * kStep];
            item.id = table.confirm(item.probe, item.name, item.hash);
        }
        if (k >= 3 * kStep && k - 3 * kStep < count) done(k - 3 * kStep, items[k - 3 * kStep].id);
    }
}

// The model's predicates as such a table; a predicate found has its weights prefetched.
struct ModelPredicates {
    const maxent::MaxentModel& model;
    void prefetch(uint64_t hash) const { model.prefetchPredicate(hash); }
    maxent::NameTable::Probe probe(uint64_t hash) const { return model.probePredicate(hash); }
    int confirm(const maxent::NameTable::Probe& probe, std::string_view name, uint64_t hash) const {
        const int id = model.confirmPredicate(probe, name, hash);
        if (id >= 0) model.prefetchWeights(id);
        return id;
    }
};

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
            nlp::prefetchLine(rows[k]);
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

// ---- Beam --------------------------------------------------------------------------------

void Beam::start(size_t wordCount) {
    if (lists_.size() < wordCount * kBeamWidth) lists_.resize(wordCount * kBeamWidth);
    sizes_.assign(wordCount, 0);
}

void topOutcomes(const double* p, size_t count, size_t k, int* best) {
    // rankOutcomes' insertion sort, keeping only the first k places: an outcome that would
    // land at place k or later can never move up again, since later insertions only push
    // entries back. Once k places are taken, most outcomes fail the first comparison.
    size_t size = 0;
    double last = 0.0;  // the probability at place k - 1 once the places are full
    for (size_t o = 0; o < count; ++o) {
        const double v = p[o];
        if (size == k && !(last < v)) continue;
        size_t m = size < k ? size : k - 1;
        while (m > 0 && p[best[m - 1]] < v) {
            best[m] = best[m - 1];
            --m;
        }
        best[m] = int(o);
        if (size < k) ++size;
        last = p[best[size - 1]];
    }
}

namespace {

// A pass's predicate id before its lookup has run: ids 0 and up are predicates, -1 is "no
// such predicate", and -2, -3, ... stand for lookup number 0, 1, ... of the pass's batch,
// replaced by its result once the batch is looked up.
constexpr int pendingLookup(size_t number) { return -2 - int(number); }
constexpr bool isPendingLookup(int id) { return id <= -2; }
constexpr size_t lookupNumber(int pendingId) { return size_t(-2 - pendingId); }

}  // namespace

void Beam::prepareWords(const maxent::MaxentModel& model, const TemplateSet& templates, const TagFeatureIds& tagIds,
                        const std::vector<WordRecord>& words) {
    const size_t n = words.size();
    const size_t outcomeCount = model.outcomeCount();
    const int firstTagSlot = templates.firstTagSlot();
    if (outcomeCount == 0) return;  // no model: tagWord proposes nothing
    bases_.assign(n * outcomeCount, 0.0);
    if (wordIds_.size() < n) wordIds_.resize(n);

    // Slots of a single word or part of speech read their ids from the value index: each
    // word and part of speech of the sentence is looked up once.
    tagIds.wordValueRows(words, wordValueRows_, valueLookups_);
    tagIds.posNumbers(words, posNumbers_);

    // Every other feature string first, so the lookups can run ahead of their use.
    featureText_.clear();
    featureEnds_.clear();
    lookupTargets_.clear();
    auto noTag = [](size_t) { return std::string_view(); };
    // The longest a value can be in this sentence (a word, a part of speech, a tag, or
    // "NULL"), and from it the longest feature of each slot: its number, "_" and every
    // item's value with its "/".
    size_t longest = 4;
    for (const WordRecord& w : words) longest = std::max({longest, w.word.size(), w.pos.size()});
    for (size_t o = 0; o < outcomeCount; ++o) longest = std::max(longest, model.outcomeName(int(o)).size());
    for (int t = 1; t <= kTemplateCount; ++t)
        featureRoom_[size_t(t - 1)] = 16 + templates.slot(t).size() * (longest + 1);
    for (size_t i = 0; i < n; ++i) {
        wordIds_[i].fill(-1);
        for (int t = 1; t <= kTemplateCount; ++t) {
            if (templates.slotReadsTag(t)) continue;
            if (tagIds.hasSingleValue(t)) {
                const int id = tagIds.singleValueId(t, i, words, wordValueRows_);
                if (id >= 0) model.prefetchWeights(id);
                wordIds_[i][size_t(t - 1)] = id;
                continue;
            }
            if (tagIds.hasPosPair(t)) {
                const int id = tagIds.posPairId(t, i, words, posNumbers_);
                if (id != TagFeatureIds::kUseString) {
                    if (id >= 0) model.prefetchWeights(id);
                    wordIds_[i][size_t(t - 1)] = id;
                    continue;
                }
            }
            FeatureText::Writer out = featureText_.writer(featureRoom_[size_t(t - 1)]);
            appendFeature(t, templates.slot(t), i, words, noTag, out);
            featureText_.commit(out);
            featureEnds_.push_back(uint32_t(featureText_.size()));
            lookupTargets_.push_back(uint32_t(i * kTemplateCount + size_t(t - 1)));
        }
    }
    const size_t count = featureEnds_.size();
    if (lookups_.size() < count) lookups_.resize(count);
    uint32_t begin = 0;
    for (size_t k = 0; k < count; ++k) {
        FeatureLookup& item = lookups_[k];
        item.name = featureText_.view(begin, featureEnds_[k]);
        item.hash = maxent::MaxentModel::predicateHash(item.name);
        begin = featureEnds_[k];
    }
    lookUpAll(ModelPredicates{model}, lookups_.data(), count, [&](size_t k, int id) {
        const uint32_t target = lookupTargets_[k];
        wordIds_[target / kTemplateCount][target % kTemplateCount] = id;
    });

    // Each word's sums of the slots before the first tag-reading one, in slot order.
    for (size_t i = 0; i < n; ++i) {
        double* sums = bases_.data() + i * outcomeCount;
        for (int t = 1; t < firstTagSlot; ++t) {
            const int id = wordIds_[i][size_t(t - 1)];
            if (id >= 0) model.addPredicate(id, sums);
        }
    }
}

void Beam::tagWord(const maxent::MaxentModel& model, const TemplateSet& templates, const TagFeatureIds& tagIds,
                   const std::vector<WordRecord>& words, size_t i) {
    const size_t outcomeCount = model.outcomeCount();
    if (outcomeCount == 0) return;
    const size_t proposals = std::min<size_t>(kBeamWidth, outcomeCount);
    const size_t passes = i == 0 ? 1 : listSize(i - 1);
    const int firstTagSlot = templates.firstTagSlot();

    if (accumulator_.size() != outcomeCount) accumulator_.resize(outcomeCount);
    if (outcomeCount > 32 && order_.size() != outcomeCount) order_.resize(outcomeCount);

    // The ids of every pass from the first tag-reading slot on: the word's own for the
    // tag-free slots, the table's for slots of T items only, and a lookup of the built
    // string for the rest. Their tags (candidate j of each earlier word's list) are all
    // known before the first pass, so all passes' strings are looked up together.
    size_t count = 0;
    passText_.clear();
    if (i > 0)
        for (int t = firstTagSlot; t <= kTemplateCount; ++t)
            if (tagIds.hasValueRows(t)) valueRows_[size_t(t - 1)] = tagIds.valueRow(t, i, words, valueText_);
    for (size_t j = 0; j < passes; ++j) {
        auto tagAt = [&](size_t p) { return model.outcomeName(candidate(p, j).tag); };
        for (int t = firstTagSlot; t <= kTemplateCount; ++t) {
            const size_t s = size_t(t - 1);
            int& id = passIds_[j][s];
            if (!templates.slotReadsTag(t)) {
                id = wordIds_[i][s];
            } else if (tagIds.has(t)) {
                id = tagIds.id(t, i, j, *this);
            } else if (i > 0 && tagIds.hasValueRows(t)) {
                const int32_t* row = valueRows_[s];
                id = row ? row[candidate(i - 1, j).tag] : -1;
            } else {
                FeatureText::Writer out = passText_.writer(featureRoom_[s]);
                appendFeature(t, templates.slot(t), i, words, tagAt, out);
                passText_.commit(out);
                passEnds_[count++] = uint32_t(passText_.size());
                id = pendingLookup(count - 1);  // filled in below
            }
        }
    }
    if (count > 0) {
        uint32_t begin = 0;
        for (size_t k = 0; k < count; ++k) {
            FeatureLookup& item = passLookups_[k];
            item.name = passText_.view(begin, passEnds_[k]);
            item.hash = maxent::MaxentModel::predicateHash(item.name);
            begin = passEnds_[k];
        }
        lookUpAll(ModelPredicates{model}, passLookups_.data(), count, [](size_t, int) {});
        for (size_t j = 0; j < passes; ++j)
            for (int t = firstTagSlot; t <= kTemplateCount; ++t) {
                int& id = passIds_[j][size_t(t - 1)];
                if (isPendingLookup(id)) id = passLookups_[lookupNumber(id)].id;
            }
    }

    const double* base = bases_.data() + i * outcomeCount;
    double* acc = accumulator_.data();
    int* best = best_.data();
    for (size_t j = 0; j < passes; ++j) {
        std::copy(base, base + outcomeCount, acc);
        for (int t = firstTagSlot; t <= kTemplateCount; ++t) {
            const int id = passIds_[j][size_t(t - 1)];
            if (id >= 0) model.addPredicate(id, acc);
        }
        maxent::MaxentModel::normalise(acc, outcomeCount);
        if (outcomeCount <= 32) {
            topOutcomes(acc, outcomeCount, proposals, best);
        } else {
            maxent::MaxentModel::rankOutcomes(acc, outcomeCount, order_.data());
            std::copy(order_.begin(), order_.begin() + long(proposals), best);
        }

        if (i == 0) {
            for (size_t r = 0; r < proposals; ++r) append(i, Candidate{-1, best[r], -std::log(acc[best[r]])});
            continue;
        }
        const double pathCost = candidate(i - 1, j).cost;
        if (listSize(i) == 0) {
            for (size_t r = 0; r < proposals; ++r)
                append(i, Candidate{int32_t(j), best[r], pathCost - std::log(acc[best[r]])});
            continue;
        }
        const size_t size = listSize(i);
        for (size_t r = 0; r < proposals; ++r) {
            const int o = best[r];
            const double e = pathCost - std::log(acc[o]);
            size_t same = size;
            for (size_t m = 0; m < size; ++m) {
                if (candidate(i, m).tag == o) {
                    same = m;
                    break;
                }
            }
            if (same < size) {
                Candidate& c = entry(i, same);
                if (e < c.cost) {
                    c.back = int32_t(j);
                    c.cost = e;
                }
                continue;
            }
            // A new tag takes the place of the costliest entry (the last of equals),
            // whatever its own cost: even a dearer path replaces it.
            size_t worst = 0;
            for (size_t m = 1; m < size; ++m)
                if (candidate(i, m).cost >= candidate(i, worst).cost) worst = m;
            entry(i, worst) = Candidate{int32_t(j), o, e};
        }
    }
}

void Beam::tagSentence(const maxent::MaxentModel& model, const TemplateSet& templates, const TagFeatureIds& tagIds,
                       const std::vector<WordRecord>& words) {
    start(words.size());
    prepareWords(model, templates, tagIds, words);
    for (size_t i = 0; i < words.size(); ++i) tagWord(model, templates, tagIds, words, i);
}

void Beam::bestPath(const maxent::MaxentModel& model, std::vector<std::string>& tags) const {
    tags.clear();
    const size_t n = wordCount();
    if (n == 0 || listSize(n - 1) == 0) return;
    size_t best = 0;
    for (size_t m = 1; m < listSize(n - 1); ++m)
        if (candidate(n - 1, m).cost <= candidate(n - 1, best).cost) best = m;
    tags.resize(n);
    size_t entry = best;
    for (size_t k = 0; k < n; ++k) {
        const size_t word = n - 1 - k;
        const Candidate& c = candidate(word, entry);
        tags[k].assign(model.outcomeName(c.tag));
        entry = size_t(c.back);
    }
}

}  // namespace ner
