// Memory and string routines. Bytes compare as unsigned values; case folding follows the
// character tables of ctype.h.
#include "rt/string.h"

#include <cstdint>

#include "rt/ctype.h"
#include "rt/process.h"
#include "rt/word.h"

namespace rt {
namespace {

unsigned char to_upper(unsigned char c) { return char_class(c) & CC_LOWER ? case_partner[c] : c; }

}  // namespace

// Eight bytes a step: a word holds the byte when (word ^ pattern) has a zero byte.
void* memchr(const void* p, int c, size_t n) {
    const unsigned char* s = static_cast<const unsigned char*>(p);
    const unsigned char target = static_cast<unsigned char>(c);
    const uint64_t pattern = byte_pattern(target);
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

int strcmp(const char* a, const char* b) {
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != 0 && *x == *y) ++x, ++y;
    return *x - *y;
}

char* strchr(const char* s, int c) {
    const char wanted = static_cast<char>(c);
    for (;; ++s) {
        if (*s == wanted) return const_cast<char*>(s);
        if (*s == '\0') return nullptr;
    }
}

int strncasecmp(const char* a, const char* b, size_t n) {
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    for (; n > 0; --n, ++x, ++y) {
        int difference = to_upper(*x) - to_upper(*y);
        if (difference != 0 || *x == 0) return difference;
    }
    return 0;
}

int strcasecmp(const char* a, const char* b) { return strncasecmp(a, b, SIZE_MAX); }

char* tolower_string(char* text) {
    if (text == nullptr) return nullptr;
    for (auto* p = reinterpret_cast<unsigned char*>(text); *p != 0; ++p) {
        if (char_class(*p) & CC_UPPER) *p = case_partner[*p];
    }
    return text;
}

char* strdup(const char* text) {
    const size_t size = strlen(text) + 1;
    auto* copy = static_cast<char*>(malloc(size));
    if (copy != nullptr) memcpy(copy, text, size);
    return copy;
}

}  // namespace rt
