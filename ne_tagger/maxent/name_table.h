// NameTable: interns byte strings (predicate or outcome names) to dense ids 0, 1, 2 ... in
// order of first appearance. Names live in one contiguous arena and lookups hash a
// string_view, so finding a feature string never allocates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_hash.h"
#include "ne_tagger/maxent/large_memory.h"

namespace maxent {

class NameTable {
public:
    static constexpr int kAbsent = -1;

    // Returns the id of `name`, giving it the next id when it is new.
    int add(std::string_view name);

    // Adds `count` names, name k being next(k), with exactly the ids add() would give them
    // one at a time (a name seen before gets none). next may throw; the table is then left
    // empty. `maxBytes` bounds the names' total length (e.g. the bytes of the file they
    // come from): the name store is one block of that size, of which only what the names
    // use is ever touched.
    //
    // Into an empty table the names go in bulk, without a random memory access per name:
    // a first pass copies each name to the store, hashes it and counts it in its bucket
    // (a run of 512 slots); the names are then grouped by bucket (stable, so equal names
    // stay in order of appearance) and placed bucket after bucket, so the slots are filled
    // front to back while their bucket is in cache. The slots start as zero bytes from a
    // fresh mapping, so they are not cleared beforehand either.
    template <class Next>
    void addAll(size_t count, size_t maxBytes, Next&& next);

    // The id of `name`, or kAbsent.
    int find(std::string_view name) const { return find(name, hash(name)); }
    int find(std::string_view name, uint64_t hashValue) const;

    // A lookup in steps, so that many lookups can wait for memory at the same time: hash
    // the name and prefetch() its slot; probe() then reads the slots (present by now) up
    // to the first whose check matches, and prefetches that entry's name; confirm()
    // compares the names (present by now). Each step touches only what the one before
    // brought in, and the result is exactly find()'s.
    struct Probe {
        int id = kAbsent;            // the entry whose check matches, or kAbsent
        const char* name = nullptr;  // its name
        size_t length = 0;
    };
    void prefetch(uint64_t hashValue) const {
        if (!slots_.empty()) prefetchLine(&slots_[size_t(hashValue) & mask_]);
    }
    Probe probe(uint64_t hashValue) const;
    int confirm(const Probe& probe, std::string_view name, uint64_t hashValue) const {
        if (probe.id == kAbsent) return kAbsent;
        if (probe.length == name.size() && common::sameBytes(probe.name, name.data(), name.size())) return probe.id;
        return find(name, hashValue);  // two names with the same check: rare
    }

    std::string_view nameOf(int id) const {
        return std::string_view(arena_.data() + offsets_[size_t(id)], offsets_[size_t(id) + 1] - offsets_[size_t(id)]);
    }
    size_t size() const { return offsets_.size() - 1; }

    // Prepares room for `names` names of `bytes` bytes in total, so a load whose counts
    // were checked against the file size fills the table without rehashing.
    void reserve(size_t names, size_t bytes);

    // The hash of the name tables (common/byte_hash.h); inline, since the loader and the
    // tagger hash a name per step of their loops.
    static uint64_t hash(std::string_view name) { return common::hashBytes(name); }

private:
    // The slot carries where the name is, so a lookup reads the slot and the name and
    // nothing else. Names of kLongName bytes or more find their length in offsets_.
    static constexpr uint64_t kLengthBits = 20;
    static constexpr uint64_t kLongName = (uint64_t(1) << kLengthBits) - 1;
    // All zero bytes is an empty slot.
    struct Slot {
        uint32_t check;  // high bits of the hash, to skip most byte comparisons
        uint32_t entry;  // id + 1; 0 when the slot is empty
        uint64_t name;   // arena offset << kLengthBits | min(length, kLongName)
        int id() const { return int(entry) - 1; }
    };
    Slot slotFor(uint64_t hashValue, int id) const;
    std::string_view nameIn(const Slot& slot) const {
        const size_t length = size_t(slot.name & kLongName);
        if (length == kLongName) return nameOf(slot.id());
        return std::string_view(arena_.data() + (slot.name >> kLengthBits), length);
    }
    // At most two thirds full: a probe for an absent name then ends within a few slots,
    // mostly in the cache line of the first, and the table of a million names stays
    // 16 MB rather than 32 (less to fill at load, less to miss in while tagging).
    static bool overfull(size_t names, size_t capacity) { return names * 3 > capacity * 2; }
    static size_t capacityFor(size_t names);
    void grow(size_t names);  // to capacityFor(names) slots
    void clear();
    // The bulk steps of addAll: startBulk sizes the store, the slots and the buckets;
    // appendBulk copies a name to the store (true) or reports that the store is full
    // (false); placeAll groups and places the names whose hashes are given, or returns
    // false (placing nothing more) when a name equals an earlier one; then
    // addAllOneByOne starts over with add().
    static constexpr size_t kBucketSlotsLog2 = 9;
    void startBulk(size_t count, size_t maxBytes);
    size_t bucketOf(uint64_t hashValue) const { return (size_t(hashValue) & mask_) >> kBucketSlotsLog2; }
    bool appendBulk(std::string_view name) {
        if (arena_.size() - used_ < name.size() || used_ + name.size() >= kArenaLimit) return false;
        copyName(arena_.data() + used_, name.data(), name.size());
        used_ += name.size();
        offsets_.push_back(used_);
        return true;
    }
    bool placeAll(const uint64_t* hashes, uint32_t* bucketCounts);
    // memcpy for names of a few bytes: fixed-size moves, where a copy of variable length
    // becomes a library call or a slow-starting string instruction.
    static void copyName(char* to, const char* from, size_t n) {
        if (n > 32) {
            std::memcpy(to, from, n);
        } else if (n >= 8) {
            for (size_t k = 0; k + 8 < n; k += 8) std::memcpy(to + k, from + k, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else if (n > 0) {
            to[0] = from[0];
            to[n / 2] = from[n / 2];
            to[n - 1] = from[n - 1];
        }
    }
    void addAllOneByOne();

    static constexpr uint64_t kArenaLimit = uint64_t(1) << (64 - kLengthBits);

    LargeVector<char> arena_;         // all names, back to back
    size_t used_ = 0;                 // bytes of arena_ in use during addAll
    LargeVector<size_t> offsets_{0};  // name k spans offsets_[k] .. offsets_[k+1]
    ZeroedArray<Slot> slots_;         // open addressing, linear probing, power-of-two size
    size_t mask_ = 0;
};

template <class Next>
void NameTable::addAll(size_t count, size_t maxBytes, Next&& next) {
    if (count == 0) return;
    if (size() != 0) {
        reserve(size() + count, 0);
        for (size_t k = 0; k < count; ++k) add(next(k));
        return;
    }
    try {
        startBulk(count, maxBytes);
        LargeVector<uint64_t> hashes;
        hashes.resize(count);  // not written: see LargeAllocator::construct
        std::vector<uint32_t> bucketCounts((slots_.size() >> kBucketSlotsLog2) + 1, 0);
        for (size_t k = 0; k < count; ++k) {
            const std::string_view name = next(k);
            if (!appendBulk(name)) {
                // Only a caller's wrong maxBytes (or 16 TB of names): one at a time.
                addAllOneByOne();
                add(name);
                for (++k; k < count; ++k) add(next(k));
                return;
            }
            const uint64_t h = hash(name);
            hashes[k] = h;
            ++bucketCounts[bucketOf(h)];
        }
        arena_.resize(used_);
        if (!placeAll(hashes.data(), bucketCounts.data())) addAllOneByOne();
    } catch (...) {
        clear();
        throw;
    }
}

}  // namespace maxent
