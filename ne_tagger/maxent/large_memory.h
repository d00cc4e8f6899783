// Memory for the model's large tables (hash slots, names, parameter lists, weights). Tagging
// reads them at random, one or two cache lines per feature, so with ordinary 4 KB pages
// nearly every read also misses the TLB. Blocks of 2 MB and more are therefore mapped
// 2 MB-aligned and marked for transparent huge pages, which also makes filling them at load
// time take far fewer page faults. Small blocks come from the ordinary heap.
#pragma once
#include <cstddef>
#include <new>
#include <utility>
#include <string>
#include <vector>

#include "common/prefetch.h"

namespace maxent {

// The tables are read through prefetches issued ahead of use (common/prefetch.h).
using common::prefetchLine;

void* allocateLarge(size_t bytes);
// The same, all bytes zero. Large blocks are fresh mappings, which come zeroed from the
// kernel, so they are not written here at all: pages nobody touches cost nothing.
void* allocateLargeZeroed(size_t bytes);
void freeLarge(void* p, size_t bytes) noexcept;

template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocateLarge(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { freeLarge(p, n * sizeof(T)); }
    // Default-initialises: resize() leaves new elements of trivial types (bytes, offsets,
    // parameter pairs) unwritten, as every user fills what it sizes. Types with member
    // initialisers still get them.
    template <class U>
    void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U)) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const LargeAllocator<U>&) const noexcept {
        return false;
    }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

// A fixed-size array of a trivial type whose elements start as all zero bytes, without
// writing a large block (allocateLargeZeroed).
template <class T>
class ZeroedArray {
public:
    ZeroedArray() = default;
    explicit ZeroedArray(size_t n) : data_(static_cast<T*>(allocateLargeZeroed(bytes(n)))), size_(n) {}
    ZeroedArray(ZeroedArray&& other) noexcept { swap(other); }
    ZeroedArray& operator=(ZeroedArray&& other) noexcept {
        ZeroedArray(std::move(other)).swap(*this);
        return *this;
    }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;
    ~ZeroedArray() { freeLarge(data_, size_ * sizeof(T)); }

    void swap(ZeroedArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t k) { return data_[k]; }
    const T& operator[](size_t k) const { return data_[k]; }

private:
    static size_t bytes(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return n * sizeof(T);
    }
    T* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace maxent
