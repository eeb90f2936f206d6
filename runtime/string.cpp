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

}  // namespace

void* memchr(const void* p, int c, size_t n) {
    const unsigned char* s = static_cast<const unsigned char*>(p);
    const unsigned char target = static_cast<unsigned char>(c);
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

size_t strlen(const char* s) {
    const char* p = s;
    while (*p != '\0') ++p;
    return size_t(p - s);
}

}  // namespace rt
