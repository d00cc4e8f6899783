// NameTable: open-addressing hash table over an arena of names.
#include "ne_tagger/maxent/name_table.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace maxent {
namespace {

inline uint64_t load64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

}  // namespace

uint64_t NameTable::hash(std::string_view name) {
    // Eight bytes at a time: feature strings are short, so this beats a byte-wise hash.
    const char* p = name.data();
    size_t n = name.size();
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ (n * 0xC2B2AE3D27D4EB4FULL);
    while (n >= 8) {
        h = (h ^ load64(p)) * 0x9FB21C651E98DF25ULL;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    // The last bytes as a little-endian number (a loop: a memcpy of variable length
    // would be a library call).
    uint64_t tail = 0;
    for (size_t k = 0; k < n; ++k) tail |= uint64_t(uint8_t(p[k])) << (8 * k);
    h = (h ^ tail) * 0x9FB21C651E98DF25ULL;
    return mix(h);
}

void NameTable::reserve(size_t names, size_t bytes) {
    arena_.reserve(bytes);
    offsets_.reserve(names + 1);
    if (names * 2 > slots_.size()) grow(names * 2);
}

NameTable::Slot NameTable::slotFor(uint64_t h, int id) const {
    const size_t length = offsets_[size_t(id) + 1] - offsets_[size_t(id)];
    Slot slot;
    slot.check = uint32_t(h >> 32);
    slot.id = id;
    slot.name = uint64_t(offsets_[size_t(id)]) << kLengthBits | std::min<uint64_t>(length, kLongName);
    return slot;
}

void NameTable::grow(size_t minCapacity) {
    size_t capacity = 16;
    while (capacity < minCapacity) capacity *= 2;
    LargeVector<Slot> slots(capacity);
    const size_t mask = capacity - 1;
    for (size_t id = 0; id + 1 < offsets_.size(); ++id) {
        uint64_t h = hash(name_of(int(id)));
        size_t i = size_t(h) & mask;
        while (slots[i].id != kAbsent) i = (i + 1) & mask;
        slots[i] = slotFor(h, int(id));
    }
    slots_.swap(slots);
    mask_ = mask;
}

int NameTable::find(std::string_view name, uint64_t h) const {
    if (slots_.empty()) return kAbsent;
    const uint32_t check = uint32_t(h >> 32);
    for (size_t i = size_t(h) & mask_;; i = (i + 1) & mask_) {
        const Slot& s = slots_[i];
        if (s.id == kAbsent) return kAbsent;
        if (s.check == check && nameIn(s) == name) return s.id;
    }
}

NameTable::Probe NameTable::probe(uint64_t h) const {
    Probe result;
    if (slots_.empty()) return result;
    const uint32_t check = uint32_t(h >> 32);
    for (size_t i = size_t(h) & mask_;; i = (i + 1) & mask_) {
        const Slot& s = slots_[i];
        if (s.id == kAbsent) return result;
        if (s.check == check) {
            const std::string_view name = nameIn(s);
            prefetchLine(name.data());
            result.id = s.id;
            result.name = name.data();
            result.length = name.size();
            return result;
        }
    }
}

int NameTable::add(std::string_view name) {
    const uint64_t h = hash(name);
    if (int id = find(name, h); id != kAbsent) return id;
    if (size() >= size_t(INT32_MAX) || arena_.size() + name.size() >= (uint64_t(1) << (64 - kLengthBits)))
        throw std::length_error("name table full");
    if ((size() + 1) * 2 > slots_.size()) grow((size() + 1) * 2);
    const int id = int(size());
    arena_.insert(arena_.end(), name.begin(), name.end());
    offsets_.push_back(arena_.size());
    size_t i = size_t(h) & mask_;
    while (slots_[i].id != kAbsent) i = (i + 1) & mask_;
    slots_[i] = slotFor(h, id);
    return id;
}

}  // namespace maxent
