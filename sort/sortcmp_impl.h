// What the comparisons (sortcmp.cpp) and the prefixes (sortprefix.cpp) share: bytes of a
// span, its count, and the reading of numbers and month names, which a prefix must read as
// the comparison does.
#pragma once
#include <cstdint>

#include "rt/ctype.h"
#include "sortcmp.h"
#include "support.h"

namespace spans {

using uchar = unsigned char;

inline const uchar* bytes(const char* text) { return reinterpret_cast<const uchar*>(text); }
inline const uchar* bytes(const KeySpan& span) { return bytes(span.text); }

inline bool is_blank(uchar c) { return rt::char_class(c) & rt::CC_BLANK; }

// The span with its length counted, for the routines that need its end.
inline KeySpan counted(const KeySpan& span) {
    if (span.length != SPAN_TO_NUL) return span;
    const uchar* end = bytes(span);
    while (*end) ++end;
    return {span.text, static_cast<uint32_t>(end - bytes(span))};
}
// The month of a span's first three letters after its blanks, 1 to 12; 0 for anything else.
inline int month_number(const KeySpan& span) {
    static constexpr char MONTH_NAMES[12][4] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    const uchar* p = bytes(span);
    uint32_t left = span.length;
    for (; left > 0 && is_blank(*p); --left) ++p;
    uchar letters[3];
    for (uint32_t i = 0; i < 3; ++i) {
        uchar c = i < left ? p[i] : 0;
        if (c == 0) left = i;  // nothing after a NUL: the record may end there
        if (rt::char_class(c) & rt::CC_UPPER) c = rt::case_partner[c];
        letters[i] = c;
    }
    for (int month = 0; month < 12; ++month) {
        const char* name = MONTH_NAMES[month];
        if (letters[0] == name[0] && letters[1] == name[1] && letters[2] == name[2])
            return month + 1;
    }
    return 0;
}
// A span seen by index: a span that runs to the NUL has the bound SPAN_TO_NUL, and every scan
// below stops at the NUL anyway (no blank, sign, digit or separator is NUL), so such spans
// are never counted.
struct Side {
    const uchar* text;
    uint32_t length;
};

// The numeric conventions of one comparison, read once (number_marks).
struct NumberMarks {
    uchar decimal_point;
    uchar thousands_sep;  // NUL: none
    bool is_thousands_sep(uchar c) const { return thousands_sep && c == thousands_sep; }
    bool is_decimal_point(uchar c) const { return c == decimal_point; }
};

struct Number {
    uint32_t first;   // index of the first significant digit (after the leading zeros)
    uint32_t end;     // index after the integer part
    int32_t digits;   // integer digits from first, thousands separators not counted
    bool separated;   // the integer part holds a thousands separator
    bool is_number;
};

// i is just after the blanks and the sign.
// Inlined with compare_magnitudes: the call and the returned structs cost more than the scans.
[[gnu::always_inline]] inline Number scan_number(const Side& s, uint32_t i, bool unique,
                                                 const NumberMarks& marks) {
    const bool numeric_start =
        i < s.length && (is_digit(s.text[i]) || marks.is_decimal_point(s.text[i]) ||
                         marks.is_thousands_sep(s.text[i]));
    while (i < s.length && s.text[i] == '0') ++i;
    Number n{i, i, 0, false, numeric_start || unique};  // with -u any text counts as 0
    for (;;) {
        const uint32_t run = i;
        while (i < s.length && is_digit(s.text[i])) ++i;
        n.digits += static_cast<int32_t>(i - run);
        if (i >= s.length || !marks.is_thousands_sep(s.text[i])) break;
        n.separated = true;
        ++i;
    }
    n.end = i;
    return n;
}

// The next digit, passing over decimal points and thousands separators; -1 at the end of
// the span or at any other byte.
inline int next_digit(const Side& s, uint32_t& i, const NumberMarks& marks) {
    for (; i < s.length; ++i) {
        const uchar c = s.text[i];
        if (is_digit(c)) return s.text[i++];
        if (!marks.is_decimal_point(c) && !marks.is_thousands_sep(c)) break;
    }
    return -1;
}
inline NumberMarks number_marks() { return {uchar(options.decimal_point), uchar(options.thousands_sep)}; }

inline uint32_t skip_span_blanks(const Side& s) {
    uint32_t i = 0;
    while (i < s.length && is_blank(s.text[i])) ++i;
    return i;
}
}  // namespace spans
