// Decoding fixed-width integers stored little-endian in a byte buffer (the binary model
// files), the same on every host byte order.
#pragma once
#include <cstdint>

namespace common {

inline uint32_t decodeLittleU32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace common
