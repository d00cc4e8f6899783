// NameTable: interns byte strings (predicate or outcome names) to dense ids 0, 1, 2 ... in
// order of first appearance. Names live in one contiguous arena and lookups hash a
// string_view, so finding a feature string never allocates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace maxent {

class NameTable {
public:
    static constexpr int kAbsent = -1;

    // Returns the id of `name`, giving it the next id when it is new.
    int add(std::string_view name);
    // The id of `name`, or kAbsent.
    int find(std::string_view name) const { return find(name, hash(name)); }
    int find(std::string_view name, uint64_t hashValue) const;

    std::string_view name_of(int id) const {
        return std::string_view(arena_.data() + offsets_[size_t(id)], offsets_[size_t(id) + 1] - offsets_[size_t(id)]);
    }
    size_t size() const { return offsets_.size() - 1; }

    // Prepares room for `names` names of `bytes` bytes in total, so a load whose counts
    // were checked against the file size fills the table without rehashing.
    void reserve(size_t names, size_t bytes);

    static uint64_t hash(std::string_view name);

private:
    struct Slot {
        uint32_t check = 0;  // high bits of the hash, to skip most byte comparisons
        int32_t id = kAbsent;
    };
    void grow(size_t minCapacity);

    std::string arena_;                    // all names, back to back
    std::vector<size_t> offsets_{0};       // name k spans offsets_[k] .. offsets_[k+1]
    std::vector<Slot> slots_;              // open addressing, linear probing, power-of-two size
    size_t mask_ = 0;
};

}  // namespace maxent
