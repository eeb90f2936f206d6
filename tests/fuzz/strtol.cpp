// The string-to-integer conversion on fuzzed text and base. Input: the base (first byte,
// 0 to 36 and some beyond), then the text. The value and the end agree with a plain
// reading of the same digits in 128 bits: overflow gives INT_MAX and the error number -5.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rt/error.h"
#include "rt/stdlib.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return INT_MAX;
}

bool has_hex_prefix(const char* p) { return p[0] == '0' && (p[1] == 'x' || p[1] == 'X'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int base = data[0] % 40;
    const std::string text = std::string(reinterpret_cast<const char*>(data + 1), size - 1).c_str();
    rt::errnum = 0;
    char* end = nullptr;
    const int value = rt::strtol(text.c_str(), &end, base);
    if (base > 36) {
        require(value == 0 && end == nullptr);
        return 0;
    }
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= 0x09 && *p <= 0x0D)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int radix = base;
    if (base <= 1) radix = has_hex_prefix(p) ? 16 : *p == '0' ? 8 : 10;
    if (radix == 16 && has_hex_prefix(p)) p += 2;
    else if (base <= 1 && radix == 8) p += 1;
    __int128 magnitude = 0;
    for (; digit_value(*p) < radix; ++p)
        if (magnitude <= INT64_MAX) magnitude = magnitude * radix + digit_value(*p);
    require(end == p);
    const __int128 expected = negative ? -magnitude : magnitude;
    if (expected < INT_MIN || expected > INT_MAX) {
        require(value == INT_MAX && rt::errnum == rt::E_RESULT_TOO_LARGE);
    } else {
        require(value == expected && rt::errnum == 0);
    }
    return 0;
}
