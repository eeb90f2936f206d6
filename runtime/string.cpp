// Memory and string routines. Bytes compare as unsigned values.
#include "rt/string.h"

#include <cstdint>

namespace rt {
namespace {

uint64_t load_word(const unsigned char* p) {
    uint64_t word;
    __builtin_memcpy(&word, p, sizeof word);  // fixed size: an unaligned load, no call
    return word;
}

constexpr uint64_t ONES = 0x0101010101010101ull;
constexpr uint64_t HIGHS = 0x8080808080808080ull;

bool has_zero_byte(uint64_t word) { return ((word - ONES) & ~word & HIGHS) != 0; }

}  // namespace

// Eight bytes a step: a word holds the byte when (word ^ pattern) has a zero byte.
void* memchr(const void* p, int c, size_t n) {
    const unsigned char* s = static_cast<const unsigned char*>(p);
    const unsigned char target = static_cast<unsigned char>(c);
    const uint64_t pattern = ONES * target;
    for (; n >= sizeof(uint64_t); n -= sizeof(uint64_t), s += sizeof(uint64_t)) {
        if (has_zero_byte(load_word(s) ^ pattern)) break;
    }
    for (; n > 0; --n, ++s)
        if (*s == target) return const_cast<unsigned char*>(s);
    return nullptr;
}

// Exactly -1, 0 or 1: the key comparison stores the result as a sign.
int memcmp(const void* a, const void* b, size_t n) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    while (n >= sizeof(uint64_t) && load_word(x) == load_word(y)) {
        x += sizeof(uint64_t);
        y += sizeof(uint64_t);
        n -= sizeof(uint64_t);
    }
    for (; n > 0; --n, ++x, ++y)
        if (*x != *y) return *x < *y ? -1 : 1;
    return 0;
}

void* memcpy(void* dst, const void* src, size_t n) {
    unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    for (; n >= sizeof(uint64_t); n -= sizeof(uint64_t), d += sizeof(uint64_t), s += sizeof(uint64_t))
        __builtin_memcpy(d, s, sizeof(uint64_t));  // fixed size: one unaligned move, no call
    while (n-- > 0) *d++ = *s++;
    return dst;
}

void* memset(void* p, int c, size_t n) {
    unsigned char* d = static_cast<unsigned char*>(p);
    while (n-- > 0) *d++ = static_cast<unsigned char>(c);
    return p;
}

char* strcpy(char* dst, const char* src) {
    char* d = dst;
    while ((*d++ = *src++) != '\0') {
    }
    return dst;
}

// Byte steps up to an 8-byte boundary, then aligned words: an aligned word never crosses
// into a page the string does not touch (but may read past the NUL within its word).
__attribute__((no_sanitize_address)) size_t strlen(const char* s) {
    const char* p = s;
    for (; reinterpret_cast<uintptr_t>(p) % sizeof(uint64_t) != 0; ++p)
        if (*p == '\0') return size_t(p - s);
    for (uint64_t word;; p += sizeof(uint64_t)) {
        __builtin_memcpy(&word, p, sizeof word);  // here, so that the sanitizer leaves it be
        if (has_zero_byte(word)) break;
    }
    while (*p != '\0') ++p;
    return size_t(p - s);
}

}  // namespace rt
