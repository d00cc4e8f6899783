// The string-keyed tables of the classifier's resources (vocabulary, merge table, term
// weights): ordered maps that carry a stamp, a process-wide unique number taken anew
// whenever a table may have changed, so an index built over them can tell whether it is
// still current without looking at the contents.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace doc_classifier {

// A stamp never handed out before (thread-safe).
uint64_t nextTableStamp();

// A std::map in byte-wise key order whose stamp changes with every operation that may
// change it. Only read access is handed out: values are changed by erasing and inserting,
// never through an iterator, so no change goes unstamped.
//
// std::less<> on strings compares through char_traits<char>, which orders bytes as
// unsigned char with a proper prefix first: exactly the byte-wise order the term walk
// relies on, whatever the signedness of char. The transparent form lets callers look up
// string_views without building a string.
template <class Key, class Value>
class StampedMap {
    using Map = std::map<Key, Value, std::less<>>;

public:
    using key_type = Key;
    using mapped_type = Value;
    using value_type = typename Map::value_type;
    using size_type = typename Map::size_type;
    using const_iterator = typename Map::const_iterator;
    using iterator = const_iterator;

    StampedMap() = default;
    StampedMap(std::initializer_list<value_type> values) : map_(values) {}
    StampedMap(const StampedMap& other) : map_(other.map_) {}
    StampedMap(StampedMap&& other) noexcept : map_(std::move(other.map_)) { other.touch(); }
    StampedMap& operator=(const StampedMap& other) {
        map_ = other.map_;
        touch();
        return *this;
    }
    StampedMap& operator=(StampedMap&& other) noexcept {
        map_ = std::move(other.map_);
        touch();
        other.touch();
        return *this;
    }
    StampedMap& operator=(std::initializer_list<value_type> values) {
        map_ = values;
        touch();
        return *this;
    }

    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    size_type size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    template <class K>
    const_iterator find(const K& key) const {
        return map_.find(key);
    }
    template <class K>
    size_type count(const K& key) const {
        return map_.count(key);
    }
    const Value& at(const Key& key) const { return map_.at(key); }

    template <class... Args>
    std::pair<const_iterator, bool> emplace(Args&&... args) {
        touch();
        auto [at, inserted] = map_.emplace(std::forward<Args>(args)...);
        return {at, inserted};
    }
    size_type erase(const Key& key) {
        touch();
        return map_.erase(key);
    }
    void clear() {
        touch();
        map_.clear();
    }
    // Moves over the entries of `other` whose key is absent here (std::map::merge).
    void merge(StampedMap& other) {
        touch();
        other.touch();
        map_.merge(other.map_);
    }

    // Equal stamps mean the same table, unchanged since the stamp was read.
    uint64_t stamp() const { return stamp_; }

    friend bool operator==(const StampedMap& a, const StampedMap& b) { return a.map_ == b.map_; }
    friend bool operator!=(const StampedMap& a, const StampedMap& b) { return a.map_ != b.map_; }

private:
    void touch() { stamp_ = nextTableStamp(); }

    Map map_;
    uint64_t stamp_ = nextTableStamp();
};

using Vocabulary = StampedMap<std::string, int32_t>;
using MergeTable = StampedMap<std::string, std::string>;
using WeightTable = StampedMap<std::string, double>;

}  // namespace doc_classifier
