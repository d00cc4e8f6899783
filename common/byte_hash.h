// Hashing and comparing short byte strings for the in-memory hash tables (the model's name
// tables, the classifier's term index): fixed-size unaligned loads instead of loops over
// bytes or calls through the C library's dispatch.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace common {

// Unaligned loads of 8 and 4 bytes (memcpy compiles to one move).
inline uint64_t load64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t load32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Eight bytes at a time; the last 1 to 8 bytes with two overlapping loads, so short
// strings take a handful of instructions and no loop over bytes. The length goes into the
// seed, so "a" and "a\0" differ.
inline uint64_t hashBytes(std::string_view bytes) {
    const char* p = bytes.data();
    size_t n = bytes.size();
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ (n * 0xC2B2AE3D27D4EB4FULL);
    while (n > 8) {
        h = (h ^ load64(p)) * 0x9FB21C651E98DF25ULL;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    uint64_t tail;
    if (n >= 4) {
        tail = uint64_t(load32(p)) << 32 | load32(p + n - 4);
    } else if (n > 0) {
        tail = uint64_t(uint8_t(p[0])) << 16 | uint64_t(uint8_t(p[n / 2])) << 8 | uint8_t(p[n - 1]);
    } else {
        tail = 0;
    }
    h = (h ^ tail) * 0x9FB21C651E98DF25ULL;
    // The final mix spreads every input bit over the slot index and the check.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// memcmp(a, b, n) == 0, with fixed-size loads (overlapping at the end) for strings of up
// to 32 bytes.
inline bool sameBytes(const char* a, const char* b, size_t n) {
    if (n > 32) return std::memcmp(a, b, n) == 0;
    if (n >= 8) {
        uint64_t diff = load64(a + n - 8) ^ load64(b + n - 8);
        for (size_t k = 0; k + 8 < n; k += 8) diff |= load64(a + k) ^ load64(b + k);
        return diff == 0;
    }
    if (n >= 4) return ((load32(a) ^ load32(b)) | (load32(a + n - 4) ^ load32(b + n - 4))) == 0;
    if (n == 0) return true;
    return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}

}  // namespace common
