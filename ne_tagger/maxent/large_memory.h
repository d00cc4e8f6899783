// Memory for the model's large tables (hash slots, names, parameter lists, weights). Tagging
// reads them at random, one or two cache lines per feature, so with ordinary 4 KB pages
// nearly every read also misses the TLB. Blocks of 2 MB and more are therefore mapped
// 2 MB-aligned and marked for transparent huge pages, which also makes filling them at load
// time take far fewer page faults. Small blocks come from the ordinary heap.
#pragma once
#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace maxent {

// Asks for the cache line at p without waiting for it. On x86 this is an asm statement:
// GCC 12 silently dropped __builtin_prefetch at several of these call sites.
inline void prefetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

void* allocateLarge(size_t bytes);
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
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const LargeAllocator<U>&) const noexcept { return false; }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace maxent
