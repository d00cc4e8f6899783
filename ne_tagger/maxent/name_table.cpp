// NameTable: open-addressing hash table over an arena of names.
#include "ne_tagger/maxent/name_table.h"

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
    uint64_t tail = 0;
    if (n > 0) std::memcpy(&tail, p, n);
    h = (h ^ tail) * 0x9FB21C651E98DF25ULL;
    return mix(h);
}

void NameTable::reserve(size_t names, size_t bytes) {
    arena_.reserve(bytes);
    offsets_.reserve(names + 1);
    if (names * 2 > slots_.size()) grow(names * 2);
}

void NameTable::grow(size_t minCapacity) {
    size_t capacity = 16;
    while (capacity < minCapacity) capacity *= 2;
    std::vector<Slot> slots(capacity);
    const size_t mask = capacity - 1;
    for (size_t id = 0; id + 1 < offsets_.size(); ++id) {
        uint64_t h = hash(name_of(int(id)));
        size_t i = size_t(h) & mask;
        while (slots[i].id != kAbsent) i = (i + 1) & mask;
        slots[i].check = uint32_t(h >> 32);
        slots[i].id = int32_t(id);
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
        if (s.check == check && name_of(s.id) == name) return s.id;
    }
}

int NameTable::add(std::string_view name) {
    const uint64_t h = hash(name);
    if (int id = find(name, h); id != kAbsent) return id;
    if (size() >= size_t(INT32_MAX)) throw std::length_error("name table full");
    if ((size() + 1) * 2 > slots_.size()) grow((size() + 1) * 2);
    const int id = int(size());
    arena_.append(name.data(), name.size());
    offsets_.push_back(arena_.size());
    size_t i = size_t(h) & mask_;
    while (slots_[i].id != kAbsent) i = (i + 1) & mask_;
    slots_[i].check = uint32_t(h >> 32);
    slots_[i].id = id;
    return id;
}

}  // namespace maxent
