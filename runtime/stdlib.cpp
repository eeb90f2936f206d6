// Sorting and numeric conversion.
//
// qsort is a Shell sort with halving gaps. The order it leaves equal elements in shows in
// sort's output, so the gap sequence and the exchanges are exactly these and no faster sort.
#include "rt/stdlib.h"

#include <climits>

#include "rt/error.h"
#include "rt/string.h"

namespace rt {

namespace {

void exchange(unsigned char* a, unsigned char* b, size_t size) {
    for (size_t k = 0; k < size; ++k) {
        unsigned char t = a[k];
        a[k] = b[k];
        b[k] = t;
    }
}

}  // namespace

void qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
    auto* elements = static_cast<unsigned char*>(base);
    for (size_t gap = count / 2; gap > 0; gap /= 2) {
        for (size_t i = gap; i < count; ++i) {
            // j runs down from i - gap while j >= 0; counted as j + gap to stay unsigned.
            for (size_t j = i; j >= gap; j -= gap) {
                unsigned char* low = elements + (j - gap) * size;
                unsigned char* high = elements + j * size;
                if (compare(low, high) <= 0) break;
                exchange(low, high, size);
            }
        }
    }
}

// ---- numeric conversion -------------------------------------------------------------------

namespace {

constexpr char DIGIT_ALPHABET[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The digit's value, or INT_MAX for a character outside the alphabet.
int digit_value(char c) {
    const char* found = c == '\0' ? nullptr : strchr(DIGIT_ALPHABET, c);
    if (found == nullptr) return INT_MAX;
    int position = static_cast<int>(found - DIGIT_ALPHABET);
    return position >= 36 ? position - 26 : position;
}

bool is_strtol_space(char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; }

bool hex_prefix(const char* p) { return p[0] == '0' && (p[1] == 'x' || p[1] == 'X'); }

}  // namespace

// The value is built negatively so that INT_MIN is reachable; an overflowing digit is
// passed over and the scan goes on, and any overflow yields INT_MAX for either sign.
int strtol(const char* text, char** end, int base) {
    if (base < 0 || base > 36) return 0;
    const char* p = text;
    while (is_strtol_space(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (base <= 1) {
        base = hex_prefix(p) ? 16 : *p == '0' ? 8 : 10;
        p += base == 16 ? 2 : base == 8 ? 1 : 0;
    } else if (base == 16 && hex_prefix(p)) {
        p += 2;
    }
    const int limit = INT_MIN / base;
    const int last_digit = -(INT_MIN % base);
    int value = 0;
    bool overflow = false;
    for (int digit; (digit = digit_value(*p)) < base; ++p) {
        if (value > limit || (value == limit && digit <= last_digit)) {
            value = value * base - digit;
        } else {
            overflow = true;
        }
    }
    if (end != nullptr) *end = const_cast<char*>(p);
    if (!negative) {
        if (value == INT_MIN) overflow = true;
        else value = -value;
    }
    if (!overflow) return value;
    errnum = E_RESULT_TOO_LARGE;
    return INT_MAX;
}

int atoi(const char* text) { return strtol(text, nullptr, 10); }

}  // namespace rt
