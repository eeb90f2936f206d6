// Field location and key comparison: the record-level routines RecordCompare and KeyCompare
// point to, the two field locators and the span comparisons beneath them.
//
// Locating a key. Blank mode: a field is a run of blanks followed by a run of characters that
// are neither blank nor NUL (the leading blanks belong to the field). Separator mode: fields
// are cut at every separator byte. The start is found by stepping over start_field fields,
// skipping blanks when the start asks for it, then over start_char bytes. The end steps over
// end_field - start_field more fields from the start field (blank mode) or from the key's
// start (separator mode), then to the end of that field or over end_char bytes. No step moves
// past the record's NUL; an end that stops on it makes the NUL part of the key.
//
// Spans are compared where they lie in the records; nothing is copied except by the
// string-mode translated comparison, into its two preallocated buffers.
#include "sortcmp.h"

#include "rt/block.h"
#include "rt/ctype.h"
#include "rt/format.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "rt/string.h"
#include "rt/word.h"
#include "support.h"

RecordOrder record_order;
KeyTable key_table;
TranslationTable translation_tables[8];
unsigned char* translate_buffers[2];
uint32_t translate_buffer_size = 0;

namespace {

using uchar = unsigned char;

const uchar* bytes(const char* text) { return reinterpret_cast<const uchar*>(text); }
const uchar* bytes(const KeySpan& span) { return bytes(span.text); }

bool is_blank(uchar c) { return rt::char_class(c) & rt::CC_BLANK; }
bool is_digit(uchar c) { return rt::char_class(c) & rt::CC_DIGIT; }

const uchar* skip_blanks(const uchar* p) {
    while (is_blank(*p)) ++p;
    return p;
}

// Scanning a block or a word at a time: a read that stays within the page of the bytes it
// needs is harmless beyond them (but invisible to the address checker, which would flag the
// bytes past a block).
using Word = uint64_t;
using rt::word_fits_page;
using rt::zero_byte_mask;

// The next separator at or after p, or the NUL when there is none, a block at a time.
[[gnu::no_sanitize_address]] const uchar* find_separator(const uchar* p, uchar separator) {
    using rt::Block;
    const Block::Pattern SEPARATORS = Block::pattern(separator);
    const Block::Pattern NULS = Block::pattern('\0');
    const unsigned skip = static_cast<unsigned>(reinterpret_cast<uintptr_t>(p) % Block::SIZE);
    const uchar* block = p - skip;
    uint64_t stops = (Block::matches(block, SEPARATORS) | Block::matches(block, NULS)) & Block::from(skip);
    while (stops == 0) {
        block += Block::SIZE;
        stops = Block::matches(block, SEPARATORS) | Block::matches(block, NULS);
    }
    return block + Block::index(stops);
}

// Over one blank-mode field: its blanks, then up to the next blank or the NUL, a block at a
// time. The class blank of the character tables is space and tab, so the blocks are matched
// against those two bytes.
[[gnu::no_sanitize_address]] const uchar* skip_blank_field(const uchar* p) {
    using rt::Block;
    const Block::Pattern SPACES = Block::pattern(' ');
    const Block::Pattern TABS = Block::pattern('\t');
    const Block::Pattern NULS = Block::pattern('\0');
    const unsigned skip = static_cast<unsigned>(reinterpret_cast<uintptr_t>(p) % Block::SIZE);
    const uchar* block = p - skip;
    uint64_t from = Block::from(skip);
    bool in_blanks = true;
    for (;; block += Block::SIZE, from = Block::ALL) {
        const uint64_t blanks = Block::matches(block, SPACES) | Block::matches(block, TABS);
        if (in_blanks) {
            const uint64_t others = ~blanks & Block::ALL & from;  // the NUL is one
            if (others == 0) continue;
            from = Block::from(Block::index(others));
            in_blanks = false;
        }
        if (const uint64_t stops = (blanks | Block::matches(block, NULS)) & from)
            return block + Block::index(stops);
    }
}

// The start of the field n fields after p's (n > 0), or the NUL when the record has fewer:
// one pass over the blocks, taking the separators and the NUL in order.
[[gnu::no_sanitize_address]] const uchar* skip_sep_fields(const uchar* p, uchar separator, int n) {
    using rt::Block;
    const Block::Pattern SEPARATORS = Block::pattern(separator);
    const Block::Pattern NULS = Block::pattern('\0');
    const unsigned skip = static_cast<unsigned>(reinterpret_cast<uintptr_t>(p) % Block::SIZE);
    const uchar* block = p - skip;
    uint64_t nuls = Block::matches(block, NULS) & Block::from(skip);
    uint64_t stops = nuls | (Block::matches(block, SEPARATORS) & Block::from(skip));
    for (;;) {
        for (; stops != 0; stops &= stops - 1) {
            const uint64_t first = stops & -stops;
            const uchar* at = block + Block::index(first);
            if (first & nuls) return at;
            if (--n == 0) return at + 1;
        }
        block += Block::SIZE;
        nuls = Block::matches(block, NULS);
        stops = nuls | Block::matches(block, SEPARATORS);
    }
}

// Up to n bytes forward, stopping at the NUL.
const uchar* advance(const uchar* p, int n) {
    for (; n > 0 && *p; --n) ++p;
    return p;
}

// The span with its length counted, for the routines that need its end.
KeySpan counted(const KeySpan& span) {
    if (span.length != SPAN_TO_NUL) return span;
    const uchar* end = bytes(span);
    while (*end) ++end;
    return {span.text, static_cast<uint32_t>(end - bytes(span))};
}

// end is one past the key's last byte; a key that ends before its start is empty.
void set_span(KeySpan& span, const uchar* start, const uchar* end) {
    span.text = reinterpret_cast<const char*>(start);
    span.length = end > start ? static_cast<uint32_t>(end - start) : 0;
}

// Key parsing drops every key that ends in a field before its start, so this is unreachable.
[[noreturn, gnu::cold]] void assertion_failed(int line) {
    rt::fprintf(rt::stderr_stream, "Assertion failed: n >= 0, file \"%s\", line %d\n", "sortcmp", line);
    rt::abort();
}

// ---- plain ----------------------------------------------------------------------------------

// Two strings: the first difference decides, a prefix sorts first.
int compare_strings(const uchar* p, const uchar* q) {
    return rt::strcmp(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(q));
}

int plain_bytes(const KeySpan& a_span, const KeySpan& b_span, const KeyField&, CompareNotes&) {
    if (a_span.length == SPAN_TO_NUL && b_span.length == SPAN_TO_NUL)
        return compare_strings(bytes(a_span), bytes(b_span));
    const KeySpan a = counted(a_span);
    const KeySpan b = counted(b_span);
    const uchar* p = bytes(a);
    const uchar* q = bytes(b);
    const uint32_t n = a.length < b.length ? a.length : b.length;
    for (uint32_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return p[i] - q[i];
    return a.length < b.length ? -1 : a.length > b.length;
}

// Each span is a string that ends at its length or at its first NUL (so SPAN_TO_NUL needs
// no count).
int plain_string(const KeySpan& a, const KeySpan& b, const KeyField&, CompareNotes&) {
    const uchar* p = bytes(a);
    const uchar* q = bytes(b);
    for (uint32_t i = 0;; ++i) {
        const int ca = i < a.length ? p[i] : 0;
        const int cb = i < b.length ? q[i] : 0;
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
}

template <SpanCompare Forward>
int reversed(const KeySpan& a, const KeySpan& b, const KeyField& key, CompareNotes& notes) {
    return -Forward(a, b, key, notes);
}

// ---- month ----------------------------------------------------------------------------------

int month_number(const KeySpan& span) {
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

int compare_month(const KeySpan& a, const KeySpan& b, const KeyField&, CompareNotes&) { return month_number(a) - month_number(b); }

// ---- numeric --------------------------------------------------------------------------------

// A span seen by index: a span that runs to the NUL has the bound SPAN_TO_NUL, and every scan
// below stops at the NUL anyway (no blank, sign, digit or separator is NUL), so such spans
// are never counted.
struct Side {
    const uchar* text;
    uint32_t length;
};

// The numeric conventions of one comparison, read once.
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
int next_digit(const Side& s, uint32_t& i, const NumberMarks& marks) {
    for (; i < s.length; ++i) {
        const uchar c = s.text[i];
        if (is_digit(c)) return s.text[i++];
        if (!marks.is_decimal_point(c) && !marks.is_thousands_sep(c)) break;
    }
    return -1;
}

bool has_digit_above_zero(int digit, const Side& s, uint32_t i, const NumberMarks& marks) {
    for (; digit >= 0; digit = next_digit(s, i, marks))
        if (digit > '0') return true;
    return false;
}

// Digit by digit from i and j, where both sides have passed the same number of digits;
// trailing zeros of a fraction do not count.
int compare_digits(const Side& a, uint32_t i, const Side& b, uint32_t j, const NumberMarks& marks) {
    for (;;) {
        const int da = next_digit(a, i, marks);
        const int db = next_digit(b, j, marks);
        if (da >= 0 && db >= 0) {
            if (da != db) return da - db;
            continue;
        }
        if (has_digit_above_zero(da, a, i, marks)) return 1;
        if (has_digit_above_zero(db, b, j, marks)) return -1;
        return 0;
    }
}

// Equal integer digit counts. Without thousands separators the integer parts are plain digit
// runs of the same length, compared at once; the digits after them only when a side goes on
// with a decimal point (the byte after an integer part is no digit and no separator).
[[gnu::always_inline]] inline int compare_magnitudes(const Side& a, const Number& na,
                                                     const Side& b, const Number& nb,
                                                     const NumberMarks& marks) {
    if (na.separated || nb.separated) return compare_digits(a, na.first, b, nb.first, marks);
    const uchar* p = a.text + na.first;
    const uchar* q = b.text + nb.first;
    for (int32_t k = 0; k < na.digits; ++k)
        if (p[k] != q[k]) return p[k] - q[k];
    const bool a_goes_on = na.end < a.length && marks.is_decimal_point(a.text[na.end]);
    const bool b_goes_on = nb.end < b.length && marks.is_decimal_point(b.text[nb.end]);
    if (!a_goes_on && !b_goes_on) return 0;
    return compare_digits(a, na.end, b, nb.end, marks);
}

// Whether the record ends right after the span (or the span holds the record's NUL).
bool reaches_record_end(const KeySpan& span) {
    if (span.length == SPAN_TO_NUL) return true;
    if (span.length > 0 && span.text[span.length - 1] == '\0') return true;
    return span.text[span.length] == '\0';
}

uint32_t skip_span_blanks(const Side& s) {
    uint32_t i = 0;
    while (i < s.length && is_blank(s.text[i])) ++i;
    return i;
}

template <bool Unique>
int compare_numeric(const KeySpan& a_span, const KeySpan& b_span, const KeyField& key, CompareNotes& notes) {
    const NumberMarks marks{uchar(options.decimal_point), uchar(options.thousands_sep)};
    // A NUL decimal point would be passed over: then the span's end must be known.
    const KeySpan a_whole = marks.decimal_point ? a_span : counted(a_span);
    const KeySpan b_whole = marks.decimal_point ? b_span : counted(b_span);
    const Side a{bytes(a_whole), a_whole.length};
    const Side b{bytes(b_whole), b_whole.length};
    uint32_t i = skip_span_blanks(a);
    uint32_t j = skip_span_blanks(b);
    const bool negative = i < a.length && a.text[i] == '-';
    if (negative) ++i;
    if (j < b.length && b.text[j] == '-') {
        if (!negative) return 1;
        ++j;
    } else if (negative) {
        return -1;
    }

    const Number na = scan_number(a, i, Unique, marks);
    const Number nb = scan_number(b, j, Unique, marks);
    if (!na.is_number || !nb.is_number) {
        if (!na.is_number && !nb.is_number) return key.secondary(a_whole, b_whole, key, notes);
        const int r = na.is_number ? 1 : -1;  // text before the numbers when positive
        return negative ? -r : r;
    }
    int r = na.digits - nb.digits;
    if (r == 0) r = compare_magnitudes(a, na, b, nb, marks);
    if (negative) r = -r;
    if (r != 0 || Unique) return r;

    // Equal values: the spans, or only their significant integer digits, decide.
    const bool a_at_end = reaches_record_end(a_whole);
    const bool b_at_end = reaches_record_end(b_whole);
    if (a_at_end && b_at_end) return key.secondary(a_whole, b_whole, key, notes);
    if (a_at_end != b_at_end) notes.mixed_numeric_tie = true;
    const KeySpan ia{reinterpret_cast<const char*>(a.text + na.first),
                     static_cast<uint32_t>(na.digits)};
    const KeySpan ib{reinterpret_cast<const char*>(b.text + nb.first),
                     static_cast<uint32_t>(nb.digits)};
    return key.secondary(ia, ib, key, notes);
}

// Classes in the order compare_numeric gives them: negative numbers, negative text,
// text, numbers. Below the class, a number's magnitude: its integer digit count, then its
// first digits (integer and fraction run on, and missing digits count as zeros, as in
// compare_digits). A count too large for its field stops the digits, so such numbers tie.
// The lowest bit stays clear for numbers: equal numbers may still differ as keys. Texts hold
// their secondary's prefix, which tells when it holds the key.
constexpr int PREFIX_CLASS_SHIFT = 62;
constexpr int PREFIX_COUNT_BITS = 16;
constexpr int PREFIX_DIGITS = 11;  // four bits each, below the count
constexpr uint64_t PREFIX_MAGNITUDE_MASK = (uint64_t{1} << (PREFIX_COUNT_BITS + 4 * PREFIX_DIGITS)) - 1;

uint64_t number_magnitude(const Side& s, const Number& n, const NumberMarks& marks) {
    constexpr uint32_t COUNT_LIMIT = (1u << PREFIX_COUNT_BITS) - 1;
    if (static_cast<uint32_t>(n.digits) >= COUNT_LIMIT) return uint64_t{COUNT_LIMIT} << (4 * PREFIX_DIGITS);
    uint64_t magnitude = static_cast<uint64_t>(n.digits);
    uint32_t i = n.first;
    int k = 0;
    if (!n.separated && n.digits <= PREFIX_DIGITS) {  // the integer digits stand together
        for (; k < n.digits; ++k) magnitude = magnitude << 4 | static_cast<uint64_t>(s.text[i + k] - '0');
        i = n.end;
    }
    for (; k < PREFIX_DIGITS; ++k) {
        const int digit = next_digit(s, i, marks);
        if (digit < 0) break;
        magnitude = magnitude << 4 | static_cast<uint64_t>(digit - '0');
    }
    return magnitude << (4 * (PREFIX_DIGITS - k));
}

template <bool String>
uint64_t secondary_prefix(const KeySpan& span, const KeyField& key);

template <bool Unique, bool String>
uint64_t numeric_prefix(const KeySpan& span, const KeyField& key) {
    const NumberMarks marks{uchar(options.decimal_point), uchar(options.thousands_sep)};
    const KeySpan whole = marks.decimal_point ? span : counted(span);
    const Side s{bytes(whole), whole.length};
    uint32_t i = skip_span_blanks(s);
    const bool negative = i < s.length && s.text[i] == '-';
    if (negative) ++i;
    const Number n = scan_number(s, i, Unique, marks);
    // Two texts of one sign are ordered by the secondary over their whole spans.
    if (!n.is_number)
        return uint64_t{negative ? 1u : 2u} << PREFIX_CLASS_SHIFT | secondary_prefix<String>(span, key);
    const uint64_t magnitude = number_magnitude(s, n, marks);
    if (negative) return (~magnitude & PREFIX_MAGNITUDE_MASK) << 1;
    return uint64_t{3} << PREFIX_CLASS_SHIFT | magnitude << 1;
}

// ---- translated -----------------------------------------------------------------------------

// Pairs of bytes that take part; once one side is used up after a matching pair, the side
// with bytes left (even ones that take no part) sorts last.
// Eight bytes that are the same on both sides, none a NUL, pair off alike whatever the table.
[[gnu::no_sanitize_address]] bool same_word_ahead(const uchar* p, const uchar* q) {
    if (!word_fits_page(p) || !word_fits_page(q)) return false;
    uint64_t a, b;
    __builtin_memcpy(&a, p, sizeof a);  // here, so that the sanitizer leaves it be
    __builtin_memcpy(&b, q, sizeof b);
    return a == b && !rt::has_zero_byte(a);
}

// The same over two strings: "used up" is reaching the NUL, whose entry is always 0. Between
// pairs both sides stand at the same point, so identical bytes ahead are passed a word at a
// time; a word that ends with a pair is followed by the checks that follow every pair.
int translated_strings(const uchar* p, const uchar* q, const uchar* table) {
    for (;;) {
        if (same_word_ahead(p, q)) {
            p += sizeof(Word);
            q += sizeof(Word);
            if (table[p[-1]] == 0) continue;
            if (*p == 0) return *q == 0 ? 0 : -1;
            if (*q == 0) return 1;
            continue;
        }
        int ca = 0;
        while (*p && (ca = table[*p++]) == 0) {}
        int cb = 0;
        while (*q && (cb = table[*q++]) == 0) {}
        if (ca != cb) return ca - cb;
        if (*p == 0) return *q == 0 ? 0 : -1;
        if (*q == 0) return 1;
    }
}

template <int Table>
int translated_bytes(const KeySpan& a_span, const KeySpan& b_span) {
    const uchar* table = translation_tables[Table];
    if (a_span.length == SPAN_TO_NUL && b_span.length == SPAN_TO_NUL)
        return translated_strings(bytes(a_span), bytes(b_span), table);
    const KeySpan a = counted(a_span);
    const KeySpan b = counted(b_span);
    const uchar* p = bytes(a);
    const uchar* q = bytes(b);
    const uchar* pe = p + a.length;
    const uchar* qe = q + b.length;
    for (;;) {
        int ca = 0;
        while (p < pe && (ca = table[*p++]) == 0) {}
        int cb = 0;
        while (q < qe && (cb = table[*q++]) == 0) {}
        if (ca != cb) return ca - cb;
        if (p == pe) return q == qe ? 0 : -1;
        if (q == qe) return 1;
    }
}

void translate_into(uchar* out, const KeySpan& whole, const uchar* table) {
    const KeySpan span = counted(whole);
    const uchar* p = bytes(span);
    const uchar* end = p + span.length;
    uchar* last = out + translate_buffer_size - 1;
    for (; p < end && out < last; ++p)
        if (const uchar c = table[*p]) *out++ = c;
    *out = 0;
}

template <int Table>
int translated_string(const KeySpan& a, const KeySpan& b) {
    const uchar* table = translation_tables[Table];
    translate_into(translate_buffers[0], a, table);
    translate_into(translate_buffers[1], b, table);
    return rt::strcmp(reinterpret_cast<const char*>(translate_buffers[0]),
                      reinterpret_cast<const char*>(translate_buffers[1]));
}

template <int Table, bool String, bool Reverse>
int compare_translated(const KeySpan& a, const KeySpan& b, const KeyField&, CompareNotes&) {
    const int r = String ? translated_string<Table>(a, b) : translated_bytes<Table>(a, b);
    return Reverse ? -r : r;
}

template <bool String, bool Reverse>
struct TranslatedFamily {
    static constexpr SpanCompare ROUTINES[8] = {
        nullptr,
        compare_translated<1, String, Reverse>,
        compare_translated<2, String, Reverse>,
        compare_translated<3, String, Reverse>,
        compare_translated<4, String, Reverse>,
        compare_translated<5, String, Reverse>,
        compare_translated<6, String, Reverse>,
        compare_translated<7, String, Reverse>,
    };
};

// ---- prefixes -------------------------------------------------------------------------------

// Up to Bytes bytes of the span that take part (table entry not 0), the first one highest,
// in the bytes above the low byte, zeros after them; the span's NUL ends it, as it ends every comparison. The low byte is
// PREFIX_MORE when more bytes take part, else odd (the prefix holds the key) and above 1
// only by what still orders equal bytes in byte mode: the length, where the span may hold
// the NUL, or a byte that takes no part after the last one that does.
constexpr int PREFIX_BYTES = 7;
constexpr uint64_t PREFIX_MORE = 0xFE;

// pack_prefix from one 8-byte read at p (whose word fits its page); false, leaving the work
// to the byte loop, when a byte among the key's first eight takes no part.
template <int Bytes, bool Translate, bool String>
[[gnu::no_sanitize_address]] bool word_prefix(const uchar* p, uint32_t length, const uchar* table, uint64_t& prefix) {
    uint64_t word;
    __builtin_memcpy(&word, p, sizeof word);  // here, so that the sanitizer leaves it be
    const uint64_t nuls = zero_byte_mask(word);
    uint32_t n = nuls ? static_cast<uint32_t>(__builtin_ctzll(nuls)) / 8 : 8;  // bytes before the NUL
    if (length < n) n = length;
    uint64_t key = __builtin_bswap64(word);  // the first byte highest
    if (Translate) {
        key = 0;
        for (int k = 0; k < 8; ++k) key = key << 8 | table[word >> (8 * k) & 0xFF];
        const uint64_t first_n = n == 0 ? 0 : ~uint64_t{0} << (64 - 8 * n);
        if (zero_byte_mask(key) & first_n) return false;
    }
    const uint64_t top_bytes = key >> (8 * (7 - Bytes)) & ~uint64_t{0xFF};
    if (n > Bytes) {
        prefix = top_bytes | PREFIX_MORE;
        return true;
    }
    prefix = n == 0 ? 0 : top_bytes & ~uint64_t{0} << (8 * (Bytes + 1 - n));
    const bool holds_nul = length != SPAN_TO_NUL && n < length;
    if (String)
        prefix |= 1;
    else if (Translate)
        prefix |= n > 0 && holds_nul ? 3 : 1;
    else
        prefix |= n + holds_nul > Bytes ? PREFIX_MORE : uint64_t{1 + 2 * (n + holds_nul)};
    return true;
}

template <int Bytes, bool Translate, bool String>
uint64_t pack_prefix(const KeySpan& span, const uchar* table) {
    const uchar* p = bytes(span);
    if (uint64_t prefix; word_fits_page(p) && word_prefix<Bytes, Translate, String>(p, span.length, table, prefix))
        return prefix;
    uint64_t prefix = 0;
    int taken = 0;
    bool dropped_after = false;  // a byte that takes no part follows the last one taken
    uint32_t i = 0;
    for (; i < span.length && p[i] != 0; ++i) {
        const uchar c = Translate ? table[p[i]] : p[i];
        if (c == 0) {
            dropped_after = taken > 0;
            continue;
        }
        if (taken == Bytes) return prefix | PREFIX_MORE;
        prefix |= uint64_t{c} << (8 * (Bytes - taken++));
        dropped_after = false;
    }
    if (String) return prefix | 1;
    const bool holds_nul = span.length != SPAN_TO_NUL && i < span.length;
    if (Translate) return prefix | (taken > 0 && (dropped_after || holds_nul) ? 3 : 1);
    const int length = taken + holds_nul;
    return prefix | (length > Bytes ? PREFIX_MORE : static_cast<uint64_t>(1 + 2 * length));
}

template <bool String, int Bytes = PREFIX_BYTES>
uint64_t plain_prefix(const KeySpan& span, const KeyField&) {
    return pack_prefix<Bytes, false, String>(span, nullptr);
}

template <bool String, int Bytes = PREFIX_BYTES>
uint64_t translated_prefix(const KeySpan& span, const KeyField& key) {
    return pack_prefix<Bytes, true, String>(span, translation_tables[key.start_flags & KF_TRANSLATE]);
}

// The prefix of the numeric comparison's secondary (the translated or the plain one), a byte
// shorter, so that it fits below the class.
template <bool String>
uint64_t secondary_prefix(const KeySpan& span, const KeyField& key) {
    return key.start_flags & KF_TRANSLATE ? translated_prefix<String, PREFIX_BYTES - 1>(span, key)
                                          : plain_prefix<String, PREFIX_BYTES - 1>(span, key);
}

// ---- keys -----------------------------------------------------------------------------------

}  // namespace

const SpanPrefix plain_prefixes[2] = {plain_prefix<false>, plain_prefix<true>};
const SpanPrefix translated_prefixes[2] = {translated_prefix<false>, translated_prefix<true>};
const SpanPrefix numeric_prefixes[2][2] = {
    {numeric_prefix<false, false>, numeric_prefix<false, true>},
    {numeric_prefix<true, false>, numeric_prefix<true, true>},
};

uint64_t month_prefix(const KeySpan& span, const KeyField&) {
    return static_cast<uint64_t>(month_number(span)) << 8 | 1;
}

const SpanCompare plain_routines[2][2] = {
    {plain_bytes, reversed<plain_bytes>},
    {plain_string, reversed<plain_string>},
};
const SpanCompare* const translated_routines[2][2] = {
    {TranslatedFamily<false, false>::ROUTINES, TranslatedFamily<false, true>::ROUTINES},
    {TranslatedFamily<true, false>::ROUTINES, TranslatedFamily<true, true>::ROUTINES},
};
const SpanCompare numeric_routines[2][2] = {
    {compare_numeric<false>, reversed<compare_numeric<false>>},
    {compare_numeric<true>, reversed<compare_numeric<true>>},
};
const SpanCompare month_routines[2] = {compare_month, reversed<compare_month>};

void locate_blank_fields(const KeyField& key, KeySpan& span) {
    const uchar* field = bytes(span);
    for (int i = key.start_field; i > 0; --i) field = skip_blank_field(field);
    const uchar* start = key.start_flags & KF_BLANKS ? skip_blanks(field) : field;
    start = advance(start, key.start_char);
    span.text = reinterpret_cast<const char*>(start);
    if (key.end_flags & KF_NOEND) {
        span.length = SPAN_TO_NUL;
        return;
    }
    int n = key.end_field - key.start_field;
    if (n < 0) assertion_failed(578);
    for (; n > 0; --n) field = skip_blank_field(field);
    if (key.end_flags & KF_BLANKS) field = skip_blanks(field);
    const uchar* end;
    if (key.end_char < 0) {
        end = skip_blank_field(field);
        if (end == field) ++end;  // stopped on the NUL, which the key then holds
    } else {
        end = advance(field, key.end_char) + 1;
    }
    set_span(span, start, end);
}

void locate_sep_fields(const KeyField& key, KeySpan& span) {
    const uchar separator = static_cast<uchar>(options.separator);
    const uchar* p = bytes(span);
    if (key.start_field > 0) p = skip_sep_fields(p, separator, key.start_field);
    if (key.start_flags & KF_BLANKS) p = skip_blanks(p);
    p = advance(p, key.start_char);
    const uchar* start = p;
    span.text = reinterpret_cast<const char*>(start);
    if (key.end_flags & KF_NOEND) {
        span.length = SPAN_TO_NUL;
        return;
    }
    int n = key.end_field - key.start_field;
    if (n < 0) assertion_failed(649);
    int end_char = key.end_char;
    if (n == 0) {
        // Within one field the end offset counts from the key's start.
        if (end_char > 0) end_char -= key.start_char;
    } else {
        p = skip_sep_fields(p, separator, n);
    }
    if (key.end_flags & KF_BLANKS) p = skip_blanks(p);
    const uchar* end = end_char < 0 ? find_separator(p, separator) : advance(p, end_char) + 1;
    set_span(span, start, end);
}

namespace {

int compare_whole(const char* a, const char* b, CompareNotes& notes) {
    const KeyField& whole = record_order.whole;
    return whole.compare(KeySpan{a, SPAN_TO_NUL}, KeySpan{b, SPAN_TO_NUL}, whole, notes);
}

// The locator is called directly, so that it can be inlined; -t chose it once.
template <bool WholeRecord, FieldLocator Locate>
int compare_located_keys(const char* a, const char* b, int first, CompareNotes& notes) {
    const KeyField* key = key_table.keys + first;
    const KeyField* end = key_table.keys + key_table.count;
    for (; key < end; ++key) {
        KeySpan sa{a, 0};
        KeySpan sb{b, 0};
        Locate(*key, sa);
        Locate(*key, sb);
        const int r = key->compare(sa, sb, *key, notes);
        if (r != 0) return r;
    }
    return WholeRecord ? compare_whole(a, b, notes) : 0;
}

}  // namespace

int compare_whole(const char* a, const char* b) {
    CompareNotes unwatched;
    return compare_whole(a, b, unwatched);
}

template <FieldLocator Locate>
int compare_keys(const char* a, const char* b) {
    CompareNotes unwatched;
    return compare_located_keys<true, Locate>(a, b, 0, unwatched);
}

template <FieldLocator Locate>
int compare_keys_only(const char* a, const char* b) {
    CompareNotes unwatched;
    return compare_located_keys<false, Locate>(a, b, 0, unwatched);
}

template <FieldLocator Locate>
int compare_keys_from(const char* a, const char* b, int level, CompareNotes& notes) {
    return level > key_table.count ? 0 : compare_located_keys<true, Locate>(a, b, level, notes);
}

int compare_whole_from(const char* a, const char* b, int level, CompareNotes& notes) {
    return level == 0 ? compare_whole(a, b, notes) : 0;
}

template int compare_keys<locate_blank_fields>(const char* a, const char* b);
template int compare_keys_from<locate_blank_fields>(const char* a, const char* b, int level, CompareNotes& notes);
template int compare_keys_from<locate_sep_fields>(const char* a, const char* b, int level, CompareNotes& notes);
template int compare_keys<locate_sep_fields>(const char* a, const char* b);
template int compare_keys_only<locate_blank_fields>(const char* a, const char* b);
template int compare_keys_only<locate_sep_fields>(const char* a, const char* b);

namespace {

// Reversal keeps the lowest bit: no two prefixes differ in it alone.
uint64_t in_key_direction(const KeyField& key, uint64_t prefix) {
    return key.start_flags & KF_REVERSE ? prefix ^ ~uint64_t{1} : prefix;
}

uint64_t record_prefix(const KeyField& key, const KeySpan& span) {
    return in_key_direction(key, key.prefix(span, key));
}

}  // namespace

uint64_t whole_record_prefix(const char* record, int) {
    return record_prefix(record_order.whole, KeySpan{record, SPAN_TO_NUL});
}

template <FieldLocator Locate>
uint64_t keyed_prefix(const char* record, int level) {
    if (level == key_table.count) return whole_record_prefix(record, 0);
    const KeyField& key = key_table.keys[level];
    KeySpan span{record, 0};
    Locate(key, span);
    return record_prefix(key, span);
}

template uint64_t keyed_prefix<locate_blank_fields>(const char* record, int level);
template uint64_t keyed_prefix<locate_sep_fields>(const char* record, int level);

namespace {

// The digits' count ends the number: a decimal point or separator after them might not.
bool is_plain_integer(const KeySpan& span, uint32_t& digits) {
    const NumberMarks marks{uchar(options.decimal_point), uchar(options.thousands_sep)};
    const uchar* p = bytes(span);
    if (*p < '1' || *p > '9') return false;
    digits = 1;
    while (p[digits] >= '0' && p[digits] <= '9') ++digits;
    const uchar after = p[digits];
    return digits <= PREFIX_DIGITS && !is_digit(after) && !marks.is_decimal_point(after) &&
           !marks.is_thousands_sep(after);
}

// A numeric key's: the rest of its text after a plain integer, under a plain secondary.
template <bool String>
bool numeric_tie_prefix(const KeyField& key, const KeySpan& span, uint64_t& prefix) {
    uint32_t digits = 0;
    if (!is_plain_integer(span, digits)) return false;
    const KeySpan rest{span.text + digits, SPAN_TO_NUL};
    prefix = in_key_direction(key, plain_prefix<String>(rest, key));
    return true;
}

// A plain or translated key's: the prefix of the rest of the key after the bytes its prefix
// holds (PREFIX_BYTES of them take part, all before any NUL, as the prefix did not hold the key).
uint64_t rest_of_key_prefix(const KeyField& key, const KeySpan& span) {
    const uchar* table = key.start_flags & KF_TRANSLATE ? translation_tables[key.start_flags & KF_TRANSLATE] : nullptr;
    const uchar* p = bytes(span);
    uint32_t i = 0;
    for (int taken = 0; taken < PREFIX_BYTES; ++i)
        if (!table || table[p[i]]) ++taken;
    return record_prefix(key, KeySpan{span.text + i, span.length == SPAN_TO_NUL ? SPAN_TO_NUL : span.length - i});
}

bool span_tie_prefix(const KeyField& key, const KeySpan& span, uint64_t& prefix) {
    switch (key.tie) {
        case TieKind::NONE: return false;
        case TieKind::REST_OF_KEY: prefix = rest_of_key_prefix(key, span); return true;
        case TieKind::NUMBER_REST_BYTES: return numeric_tie_prefix<false>(key, span, prefix);
        case TieKind::NUMBER_REST_STRING: return numeric_tie_prefix<true>(key, span, prefix);
    }
    return false;
}

}  // namespace

// The whole record has none (its tie kind is NONE): its full comparison locates nothing, and
// costs no more.
template <FieldLocator Locate>
bool keyed_tie_prefix(const char* record, int level, uint64_t& prefix) {
    const KeyField& key = level == key_table.count ? record_order.whole : key_table.keys[level];
    if (key.tie == TieKind::NONE) return false;
    KeySpan span{record, 0};
    Locate(key, span);
    return span_tie_prefix(key, span, prefix);
}

template bool keyed_tie_prefix<locate_blank_fields>(const char* record, int level, uint64_t& prefix);
template bool keyed_tie_prefix<locate_sep_fields>(const char* record, int level, uint64_t& prefix);

int compare_records(const char* a, const char* b) { return compare_strings(bytes(a), bytes(b)); }

int compare_records_reversed(const char* a, const char* b) { return compare_records(b, a); }
