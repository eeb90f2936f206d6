// Integers stored in the layer's own file and block formats.
#pragma once
#include <cstdint>

namespace rt {

// A 32-bit little-endian integer at p.
inline uint32_t read_le32(const unsigned char* p) {
    return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace rt
