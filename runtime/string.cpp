// Memory and string routines. Bytes compare as unsigned values; case folding follows the
// character tables of ctype.h.
#include "rt/string.h"

#include <cstdint>

#include "rt/block.h"
#include "rt/ctype.h"
#include "rt/process.h"
#include "rt/word.h"

namespace rt {
namespace {

unsigned char to_upper(unsigned char c) { return char_class(c) & CC_LOWER ? case_partner[c] : c; }

}  // namespace

// Aligned blocks never cross a page, so bytes around the range may be read (unseen by the
// address checker, which would flag them).
[[gnu::no_sanitize_address]] void* memchr(const void* p, int c, size_t n) {
    if (n == 0) return nullptr;
    const unsigned char* s = static_cast<const unsigned char*>(p);
    const Block::Pattern pattern = Block::pattern(static_cast<unsigned char>(c));
    uint64_t from_s;
    const unsigned char* block = block_holding(s, from_s);
    const size_t limit = static_cast<size_t>(s - block) + n;  // the range's end, counted from block
    uint64_t found = Block::matches(block, pattern) & from_s;
    size_t at = 0;
    if (found == 0) {
        // Four blocks a step while the fourth starts in the range, then one at a time.
        for (at = Block::SIZE; at + 3 * Block::SIZE < limit; at += 4 * Block::SIZE) {
            if (const uint64_t hits = Block::bytes_of_four(block + at, pattern)) {
                const size_t i = at + static_cast<size_t>(__builtin_ctzll(hits));
                return i < limit ? const_cast<unsigned char*>(block + i) : nullptr;
            }
        }
        for (;; at += Block::SIZE) {
            if (at >= limit) return nullptr;
            if ((found = Block::matches(block + at, pattern)) != 0) break;
        }
    }
    const size_t i = at + Block::index(found);
    return i < limit ? const_cast<unsigned char*>(block + i) : nullptr;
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

// Fixed-size moves compile to single loads and stores; the last move may overlap the ones
// before it, so no byte loop is left.
void* memcpy(void* dst, const void* src, size_t n) {
    unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    if (n > 32) {
        for (; n > 64; n -= 64, d += 64, s += 64) __builtin_memcpy(d, s, 64);
        if (n > 32) __builtin_memcpy(d, s, 32);
        __builtin_memcpy(d + n - 32, s + n - 32, 32);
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

[[gnu::no_sanitize_address]] size_t strlen(const char* s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    const Block::Pattern nul = Block::pattern(0);
    uint64_t from_p;
    const unsigned char* block = block_holding(p, from_p);
    uint64_t found = Block::matches(block, nul) & from_p;
    while (found == 0) {
        block += Block::SIZE;
        found = Block::matches(block, nul);
    }
    return size_t(block + Block::index(found) - p);
}

// Eight bytes of each side a step while neither word can reach into the next page (so bytes
// past the NUL may be read, unseen by the address checker); byte steps near a page's end.
[[gnu::no_sanitize_address]] int strcmp(const char* a, const char* b) {
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    for (;;) {
        if (word_fits_page(x) && word_fits_page(y)) {
            const uint64_t wx = load_word_past(x);
            const uint64_t wy = load_word_past(y);
            const uint64_t stops = (wx ^ wy) | zero_byte_mask(wx);  // a difference, or x's NUL
            if (stops != 0) {
                const unsigned k = static_cast<unsigned>(__builtin_ctzll(stops)) / 8;
                return x[k] - y[k];
            }
            x += 8;
            y += 8;
            continue;
        }
        if (*x == 0 || *x != *y) return *x - *y;
        ++x, ++y;
    }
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
