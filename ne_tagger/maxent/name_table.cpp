// NameTable: open-addressing hash table over an arena of names.
#include "ne_tagger/maxent/name_table.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace maxent {
// Maps names to dense ids with three structures that must agree: the arena of characters, the
// offsets that delimit each name, and a power-of-two slot array probed linearly. The low bits of a
// hash pick the first slot, and its high 32 bits are the check stored there. add inserts singly
// and grows the slots when needed, while startBulk and placeAll fill an empty table for addAll.
// Entries are not removed singly, so a search may stop at the first empty slot. Capacities double
// from 16: 10 names still fit there, 11 need 32.
size_t NameTable::capacityFor(size_t names) {
    size_t capacity = 16;
    while (overfull(names, capacity)) capacity *= 2;
    return capacity;
}

void NameTable::reserve(size_t names, size_t bytes) {
    arena_.reserve(bytes);
    offsets_.reserve(names + 1);
    if (overfull(names, slots_.size())) grow(names);
}

// offsets_ must already hold the end of the name, so callers append it first. A 5-byte name at
// offset 3 packs to 3 << 20 | 5.
NameTable::Slot NameTable::slotFor(uint64_t h, int id) const {
    const size_t length = offsets_[size_t(id) + 1] - offsets_[size_t(id)];
    Slot slot;
    slot.check = uint32_t(h >> 32);
    slot.entry = uint32_t(id) + 1;
    slot.name = uint64_t(offsets_[size_t(id)]) << kLengthBits | std::min<uint64_t>(length, kLongName);
    return slot;
}

void NameTable::grow(size_t names) {
    const size_t capacity = capacityFor(names);
    ZeroedArray<Slot> slots(capacity);
    const size_t mask = capacity - 1;
    // Hashes are computed anew from the names, as a slot keeps only the high half. The ids already
    // stand for distinct names, so the first free slot is taken without comparing.
    for (size_t id = 0; id + 1 < offsets_.size(); ++id) {
        uint64_t h = hash(nameOf(int(id)));
        size_t i = size_t(h) & mask;
        while (slots[i].entry != 0) i = (i + 1) & mask;
        slots[i] = slotFor(h, int(id));
    }
    slots_.swap(slots);
    mask_ = mask;
}

void NameTable::clear() {
    // Swapping with temporaries releases the memory, which a plain clear() need not do. offsets_
    // keeps a leading 0 because size() is its length minus one.
    LargeVector<char>().swap(arena_);
    LargeVector<size_t>{0}.swap(offsets_);
    ZeroedArray<Slot>().swap(slots_);
    mask_ = 0;
    used_ = 0;
}

int NameTable::find(std::string_view name, uint64_t h) const {
    if (slots_.empty()) return kAbsent;
    const uint32_t check = uint32_t(h >> 32);
    // The walk ends at an empty slot at the latest, and one exists because at most two thirds are
    // filled.
    for (size_t i = size_t(h) & mask_;; i = (i + 1) & mask_) {
        const Slot& s = slots_[i];
        if (s.entry == 0) return kAbsent;
        if (s.check == check && nameIn(s) == name) return s.id();
    }
}

NameTable::Probe NameTable::probe(uint64_t h) const {
    Probe result;
    if (slots_.empty()) return result;
    const uint32_t check = uint32_t(h >> 32);
    for (size_t i = size_t(h) & mask_;; i = (i + 1) & mask_) {
        const Slot& s = slots_[i];
        if (s.entry == 0) return result;
        if (s.check == check) {
            const std::string_view name = nameIn(s);
            prefetchLine(name.data());
            result.id = s.id();
            result.name = name.data();
            result.length = name.size();
            return result;
        }
    }
}

int NameTable::add(std::string_view name) {
    const uint64_t h = hash(name);
    if (int id = find(name, h); id != kAbsent) return id;
    if (size() >= size_t(INT32_MAX) || arena_.size() + name.size() >= kArenaLimit)
        throw std::length_error("name table full");
    // Growing comes before the slot search because it changes mask_ and moves entries. The first
    // add to an empty table gets its 16 slots here.
    if (overfull(size() + 1, slots_.size())) grow(size() + 1);
    const int id = int(size());
    arena_.insert(arena_.end(), name.begin(), name.end());
    offsets_.push_back(arena_.size());
    size_t i = size_t(h) & mask_;
    while (slots_[i].entry != 0) i = (i + 1) & mask_;
    slots_[i] = slotFor(h, id);
    return id;
}

void NameTable::startBulk(size_t count, size_t maxBytes) {
    if (count > size_t(INT32_MAX)) throw std::length_error("name table full");
    offsets_.reserve(count + 1);
    arena_.resize(maxBytes);  // not written: see LargeAllocator::construct
    used_ = 0;
    ZeroedArray<Slot> slots(capacityFor(count));
    slots_.swap(slots);
    mask_ = slots_.size() - 1;
}

bool NameTable::placeAll(const uint64_t* hashes, uint32_t* bucketCounts) {
    const size_t count = size();
    const size_t buckets = (slots_.size() >> kBucketSlotsLog2) + 1;
    // Bucket b's names go to order[start(b) ...]; bucketCounts becomes the running end.
    uint32_t start = 0;
    // Counts become starts: 2, 0, 3 turn into 0, 2, 2. Grouping then advances each start to its
    // bucket's end, here 2, 2, 5.
    for (size_t b = 0; b < buckets; ++b) {
        const uint32_t n = bucketCounts[b];
        bucketCounts[b] = start;
        start += n;
    }
    // Each name's hash and finished slot, grouped by bucket: the placing pass reads this
    // array front to back and nothing else at random but the slots of the bucket at hand.
    struct Entry {
        uint64_t hash;
        Slot slot;
    };
    LargeVector<Entry> order;
    order.resize(count);  // not written: see LargeAllocator::construct
    for (size_t k = 0; k < count; ++k) {
        const uint64_t h = hashes[k];
        order[bucketCounts[bucketOf(h)]++] = Entry{h, slotFor(h, int(k))};
    }
    // Equal names share a hash and a bucket, and grouping keeps id order, so the later one meets
    // the slot of the earlier one. A walk may run on into the next bucket, or wrap from the last
    // slot to slot 0.
    for (const Entry& e : order) {
        size_t i = size_t(e.hash) & mask_;
        for (;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.entry == 0) break;
            if (s.check == e.slot.check && nameIn(s) == nameIn(e.slot)) return false;
        }
        slots_[i] = e.slot;
    }
    return true;
}

void NameTable::addAllOneByOne() {
    // Copied out first, because nameOf returns views into the arena that clear() frees.
    std::vector<std::string> names;
    names.reserve(size());
    for (size_t k = 0; k < size(); ++k) names.emplace_back(nameOf(int(k)));
    clear();
    reserve(names.size(), 0);
    for (const std::string& name : names) add(name);
}

}  // namespace maxent
