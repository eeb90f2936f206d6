// The byte searches and the copy of string.cpp, written once for any block kind: string.cpp
// builds them for the baseline processor, string_wide.cpp for one with 32-byte vectors. In an
// unnamed namespace, so that each file keeps its own build and no copy made for the wider
// processor can stand in for the baseline one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "rt/block.h"

namespace rt {
namespace {

// The first byte equal to c among the n at p, or null. Aligned blocks never cross a page, and
// each one read starts in the range, so bytes around the range may be read: the routines built
// from it are not address-checked.
template <typename Kind>
[[gnu::no_sanitize_address, gnu::always_inline]] inline void* find_byte(const void* p, int c, size_t n) {
    if (n == 0) return nullptr;
    const unsigned char* s = static_cast<const unsigned char*>(p);
    const typename Kind::Pattern pattern = Kind::pattern(static_cast<unsigned char>(c));
    uint64_t from_s;
    const unsigned char* block = block_holding<Kind>(s, from_s);
    const size_t limit = static_cast<size_t>(s - block) + n;  // the range's end, counted from block
    uint64_t found = Kind::matches(block, pattern) & from_s;
    size_t at = 0;
    if (found == 0) {
        // A group of blocks a step while its last starts in the range, then one at a time.
        for (at = Kind::SIZE; at + (Kind::GROUP - 1) * Kind::SIZE < limit; at += Kind::GROUP * Kind::SIZE) {
            if (const uint64_t hits = Kind::group_matches(block + at, pattern)) {
                const size_t i = at + static_cast<size_t>(__builtin_ctzll(hits));
                return i < limit ? const_cast<unsigned char*>(block + i) : nullptr;
            }
        }
        for (;; at += Kind::SIZE) {
            if (at >= limit) return nullptr;
            if ((found = Kind::matches(block + at, pattern)) != 0) break;
        }
    }
    const size_t i = at + Kind::index(found);
    return i < limit ? const_cast<unsigned char*>(block + i) : nullptr;
}

// 32 bytes in one move where the build has such registers; compilers tuned for every
// processor split a fixed-size copy of them in two.
[[gnu::always_inline]] inline void move_32(unsigned char* d, const unsigned char* s) {
#if defined(__AVX2__)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
#else
    __builtin_memcpy(d, s, 32);
#endif
}

// The bytes before s's NUL, a block at a time: with no end known, a block past the one that
// holds the NUL could lie in a page that is not there, so no group of blocks is read ahead.
template <typename Kind>
[[gnu::always_inline]] inline size_t string_length(const char* s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    const typename Kind::Pattern nul = Kind::pattern(0);
    uint64_t from_p;
    const unsigned char* block = block_holding<Kind>(p, from_p);
    uint64_t found = Kind::matches(block, nul) & from_p;
    while (found == 0) {
        block += Kind::SIZE;
        found = Kind::matches(block, nul);
    }
    return static_cast<size_t>(block + Kind::index(found) - p);
}

// Fixed-size moves compile to single loads and stores; the last move may overlap the ones
// before it, so no byte loop is left.
[[gnu::always_inline]] inline void* copy_bytes(void* dst, const void* src, size_t n) {
    unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    if (n > 64) {
        for (; n > 128; n -= 64, d += 64, s += 64) {
            move_32(d, s);
            move_32(d + 32, s + 32);
        }
        move_32(d, s);
        move_32(d + 32, s + 32);
        move_32(d + n - 64, s + n - 64);
        move_32(d + n - 32, s + n - 32);
    } else if (n > 32) {
        move_32(d, s);
        move_32(d + n - 32, s + n - 32);
    } else if (n >= 16) {
        __builtin_memcpy(d, s, 16);
        __builtin_memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        __builtin_memcpy(d, s, 8);
        __builtin_memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        __builtin_memcpy(d, s, 4);
        __builtin_memcpy(d + n - 4, s + n - 4, 4);
    } else {
        while (n-- > 0) *d++ = *s++;
    }
    return dst;
}

}  // namespace
}  // namespace rt
