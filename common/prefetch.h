// Asking for a cache line ahead of its use, for lookups in tables larger than the caches:
// issuing the requests of several independent lookups first lets their misses overlap.
#pragma once

namespace common {

// Asks for the cache line at p without waiting for it. On x86 this is an asm statement,
// which the compiler keeps where it is written (it has dropped __builtin_prefetch at some
// call sites).
inline void prefetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

}  // namespace common
