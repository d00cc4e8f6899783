// NameTable: interns byte strings (predicate or outcome names) to dense ids 0, 1, 2 ... in
// order of first appearance. Names live in one contiguous arena and lookups hash a
// string_view, so finding a feature string never allocates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ne_tagger/maxent/large_memory.h"

namespace maxent {

class NameTable {
public:
    static constexpr int kAbsent = -1;

    // Returns the id of `name`, giving it the next id when it is new.
    int add(std::string_view name);
    // The id of `name`, or kAbsent.
    int find(std::string_view name) const { return find(name, hash(name)); }
    int find(std::string_view name, uint64_t hashValue) const;

    // A lookup in steps, so that many lookups can wait for memory at the same time: hash
    // the name and prefetch() its slot; probe() then reads the slots (present by now) up
    // to the first whose check matches, and prefetches that entry's name; confirm()
    // compares the names (present by now). Each step touches only what the one before
    // brought in, and the result is exactly find()'s.
    struct Probe {
        int id = kAbsent;             // the entry whose check matches, or kAbsent
        const char* name = nullptr;   // its name
        size_t length = 0;
    };
    void prefetch(uint64_t hashValue) const {
        if (!slots_.empty()) prefetchLine(&slots_[size_t(hashValue) & mask_]);
    }
    Probe probe(uint64_t hashValue) const;
    int confirm(const Probe& probe, std::string_view name, uint64_t hashValue) const {
        if (probe.id == kAbsent) return kAbsent;
        if (probe.length == name.size() && std::char_traits<char>::compare(probe.name, name.data(), name.size()) == 0)
            return probe.id;
        return find(name, hashValue);  // two names with the same check: rare
    }

    std::string_view name_of(int id) const {
        return std::string_view(arena_.data() + offsets_[size_t(id)], offsets_[size_t(id) + 1] - offsets_[size_t(id)]);
    }
    size_t size() const { return offsets_.size() - 1; }

    // Prepares room for `names` names of `bytes` bytes in total, so a load whose counts
    // were checked against the file size fills the table without rehashing.
    void reserve(size_t names, size_t bytes);

    static uint64_t hash(std::string_view name);

private:
    // The slot carries where the name is, so a lookup reads the slot and the name and
    // nothing else. Names of kLongName bytes or more find their length in offsets_.
    static constexpr uint64_t kLengthBits = 20;
    static constexpr uint64_t kLongName = (uint64_t(1) << kLengthBits) - 1;
    struct Slot {
        uint32_t check = 0;  // high bits of the hash, to skip most byte comparisons
        int32_t id = kAbsent;
        uint64_t name = 0;   // arena offset << kLengthBits | min(length, kLongName)
    };
    Slot slotFor(uint64_t hashValue, int id) const;
    std::string_view nameIn(const Slot& slot) const {
        const size_t length = size_t(slot.name & kLongName);
        if (length == kLongName) return name_of(slot.id);
        return std::string_view(arena_.data() + (slot.name >> kLengthBits), length);
    }
    void grow(size_t minCapacity);

    LargeVector<char> arena_;              // all names, back to back
    LargeVector<size_t> offsets_{0};       // name k spans offsets_[k] .. offsets_[k+1]
    LargeVector<Slot> slots_;              // open addressing, linear probing, power-of-two size
    size_t mask_ = 0;
};

}  // namespace maxent
