// Memory and string routines. Bytes compare as unsigned values; case folding follows the
// character tables of ctype.h.
#include "rt/string.h"

#include <atomic>
#include <cstdint>

#include "bytes_impl.h"
#include "string_wide_impl.h"
#include "rt/block.h"
#include "rt/ctype.h"
#include "rt/process.h"
#include "rt/word.h"

namespace rt {
namespace {

unsigned char to_upper(unsigned char c) { return char_class(c) & CC_LOWER ? case_partner[c] : c; }

// A routine built twice: its first call asks the processor and keeps the build it chose,
// which every call then goes to.
template <auto Narrow, auto Wide>
struct Chosen;
template <typename R, typename... A, R (*Narrow)(A...), R (*Wide)(A...)>
struct Chosen<Narrow, Wide> {
    static R first(A... a) {
        routine.store(wide_blocks() ? Wide : Narrow, std::memory_order_relaxed);
        return routine.load(std::memory_order_relaxed)(a...);
    }
    static inline std::atomic<R (*)(A...)> routine{first};
    static R call(A... a) { return routine.load(std::memory_order_relaxed)(a...); }
};
}  // namespace

// Aligned blocks never cross a page, so bytes around a range may be read: unseen by the
// address checker, which would flag them.
[[gnu::no_sanitize_address]] void* memchr_narrow(const void* p, int c, size_t n) { return find_byte<Block>(p, c, n); }
void* memcpy_narrow(void* dst, const void* src, size_t n) { return copy_bytes(dst, src, n); }
[[gnu::no_sanitize_address]] size_t strlen_narrow(const char* s) { return string_length<Block>(s); }

bool wide_blocks() {
#if RT_WIDE_BLOCKS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void* memchr(const void* p, int c, size_t n) { return Chosen<memchr_narrow, memchr_wide>::call(p, c, n); }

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

void* memcpy(void* dst, const void* src, size_t n) { return Chosen<memcpy_narrow, memcpy_wide>::call(dst, src, n); }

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

size_t strlen(const char* s) { return Chosen<strlen_narrow, strlen_wide>::call(s); }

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
