// Byte searches a block at a time: sixteen bytes with SSE2, else eight in a 64-bit word; 32
// with AVX2, in the one file built for it.
#pragma once
#include <cstddef>
#include <cstdint>
#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rt/word.h"

namespace rt {

// matches gives a mask with a mark for each byte of an aligned block that equals the
// pattern's byte; marks of several patterns combine with | and &. ALL marks every byte,
// from(i) keeps the marks of bytes i and after, and index gives the byte of the lowest mark.
// group_matches marks the matches of GROUP blocks in a row (64 bytes, or 32 in words), one bit
// per byte, the first byte lowest.
// An aligned block never crosses a page, so bytes around a string may be read: unseen by
// the address checker, which would flag them.
struct WordBlock {
    static constexpr size_t SIZE = sizeof(uint64_t);
    static constexpr uint64_t ALL = 0x8080808080808080u;
    using Pattern = uint64_t;
    static Pattern pattern(unsigned char c) { return byte_pattern(c); }
    [[gnu::no_sanitize_address]] static uint64_t matches(const unsigned char* aligned, Pattern p) {
        return zero_byte_mask(load_word_past(aligned) ^ p);
    }
    static constexpr size_t GROUP = 4;
    [[gnu::no_sanitize_address]] static uint64_t group_matches(const unsigned char* aligned, Pattern p) {
        return byte_bits(matches(aligned, p)) | byte_bits(matches(aligned + SIZE, p)) << 8 |
               byte_bits(matches(aligned + 2 * SIZE, p)) << 16 | byte_bits(matches(aligned + 3 * SIZE, p)) << 24;
    }
    // A mark per byte (its top bit) gathered into one bit per byte, the first byte lowest.
    static uint64_t byte_bits(uint64_t marks) { return (marks >> 7) * 0x0102040810204080u >> 56; }
    static uint64_t from(size_t i) { return ~uint64_t{0} << (8 * i); }
    static size_t index(uint64_t mask) { return static_cast<size_t>(__builtin_ctzll(mask)) / 8; }
};

// The vector kinds' masks: one bit per byte, the first byte lowest.
struct BitPerByte {
    static uint64_t from(size_t i) { return ~uint64_t{0} << i; }
    static size_t index(uint64_t mask) { return static_cast<size_t>(__builtin_ctzll(mask)); }
};

#if defined(__AVX2__)
struct WideBlock : BitPerByte {
    static constexpr size_t SIZE = 32;
    static constexpr uint64_t ALL = 0xFFFFFFFF;
    using Pattern = __m256i;
    static Pattern pattern(unsigned char c) { return _mm256_set1_epi8(static_cast<char>(c)); }
    [[gnu::no_sanitize_address]] static uint64_t matches(const unsigned char* aligned, Pattern p) {
        const __m256i bytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(aligned));
        return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, p)));
    }
    static constexpr size_t GROUP = 2;
    [[gnu::no_sanitize_address]] static uint64_t group_matches(const unsigned char* aligned, Pattern p) {
        return matches(aligned, p) | matches(aligned + SIZE, p) << 32;
    }
};
#endif

#if defined(__SSE2__)
struct VectorBlock : BitPerByte {
    static constexpr size_t SIZE = 16;
    static constexpr uint64_t ALL = 0xFFFF;
    using Pattern = __m128i;
    static Pattern pattern(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
    [[gnu::no_sanitize_address]] static uint64_t matches(const unsigned char* aligned, Pattern p) {
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(aligned));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, p)));
    }
    static constexpr size_t GROUP = 4;
    [[gnu::no_sanitize_address]] static uint64_t group_matches(const unsigned char* aligned, Pattern p) {
        return matches(aligned, p) | matches(aligned + SIZE, p) << 16 | matches(aligned + 2 * SIZE, p) << 32 |
               matches(aligned + 3 * SIZE, p) << 48;
    }
};
using Block = VectorBlock;
#else
using Block = WordBlock;
#endif

// The aligned block that holds p, for a scan that starts at p: keep gets the mask that keeps
// the marks of p's byte and the bytes after it.
template <typename Kind = Block>
const unsigned char* block_holding(const unsigned char* p, uint64_t& keep) {
    const size_t skip = reinterpret_cast<uintptr_t>(p) % Kind::SIZE;
    keep = Kind::from(skip);
    return p - skip;
}

}  // namespace rt
