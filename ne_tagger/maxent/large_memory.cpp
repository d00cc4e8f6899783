// allocateLarge and freeLarge: anonymous mappings rounded to whole 2 MB pages.
#include "ne_tagger/maxent/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace maxent {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;

size_t roundUp(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* allocateLarge(size_t bytes) {
    if (bytes < kHugePage) {
        if (void* p = std::malloc(bytes ? bytes : 1)) return p;
        throw std::bad_alloc();
    }
    if (bytes > size_t(-1) - 2 * kHugePage) throw std::bad_alloc();
    const size_t size = roundUp(bytes);
    // Map one huge page more than needed and trim both ends to a 2 MB boundary.
    void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = uintptr_t(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t tail = aligned + size;
    const uintptr_t end = start + size + kHugePage;
    if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
    // Advice only: without transparent huge pages the block simply stays in 4 KB pages.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void* allocateLargeZeroed(size_t bytes) {
    if (bytes < kHugePage) {
        if (void* p = std::calloc(bytes ? bytes : 1, 1)) return p;
        throw std::bad_alloc();
    }
    return allocateLarge(bytes);  // a fresh anonymous mapping: zero
}

void freeLarge(void* p, size_t bytes) noexcept {
    if (!p) return;
    if (bytes < kHugePage) {
        std::free(p);
        return;
    }
    munmap(p, roundUp(bytes));
}

}  // namespace maxent
