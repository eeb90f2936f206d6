// Word-at-a-time byte tests: eight bytes of a string examined in one 64-bit word.
#pragma once
#include <cstdint>

namespace rt {

// The byte c in every byte of a word; word ^ byte_pattern(c) has a zero byte where word holds c.
constexpr uint64_t byte_pattern(unsigned char c) { return 0x0101010101010101u * c; }

// 0x80 in every byte of word that is 0, nothing elsewhere (no borrow between bytes, so on a
// little-endian load the lowest set bit marks the first zero byte).
constexpr uint64_t zero_byte_mask(uint64_t word) {
    constexpr uint64_t LOW_SEVEN_BITS = 0x7F7F7F7F7F7F7F7Fu;
    return ~(((word & LOW_SEVEN_BITS) + LOW_SEVEN_BITS) | word | LOW_SEVEN_BITS);
}

constexpr bool has_zero_byte(uint64_t word) { return zero_byte_mask(word) != 0; }

// Whether an 8-byte read at p stays within p's page (pages are multiples of 4096 bytes), so
// that reading past the bytes a string needs cannot fault.
inline bool word_fits_page(const void* p) {
    constexpr uintptr_t PAGE = 4096;
    return reinterpret_cast<uintptr_t>(p) % PAGE <= PAGE - sizeof(uint64_t);
}

// Eight bytes from p, aligned or not.
inline uint64_t load_word(const void* p) {
    uint64_t word;
    __builtin_memcpy(&word, p, sizeof word);  // fixed size: one load, no call
    return word;
}

// The same for a read that may reach past the bytes wanted, where word_fits_page or an
// aligned block keeps it within the page: the address checker, which would flag those bytes,
// leaves it be (always inlined, so that no unchecked copy of it stands alone).
[[gnu::always_inline, gnu::no_sanitize_address]] inline uint64_t load_word_past(const void* p) {
    uint64_t word;
    __builtin_memcpy(&word, p, sizeof word);
    return word;
}

// The first index below n at which p and q differ, or n: eight bytes at a time (the lowest
// differing byte of a little-endian load is the first), the last word overlapping bytes
// already known equal, and bytes only below one word.
inline uint32_t first_difference(const unsigned char* p, const unsigned char* q, uint32_t n) {
    uint32_t i = 0;
    for (; n - i >= sizeof(uint64_t); i += sizeof(uint64_t))
        if (const uint64_t diff = load_word(p + i) ^ load_word(q + i))
            return i + static_cast<uint32_t>(__builtin_ctzll(diff)) / 8;
    if (i == n) return n;
    if (n >= sizeof(uint64_t)) {
        const uint32_t last = n - sizeof(uint64_t);
        const uint64_t diff = load_word(p + last) ^ load_word(q + last);
        return diff ? last + static_cast<uint32_t>(__builtin_ctzll(diff)) / 8 : n;
    }
    while (i < n && p[i] == q[i]) ++i;
    return i;
}

}  // namespace rt
