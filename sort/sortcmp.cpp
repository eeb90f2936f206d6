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
#include "rt/format.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "rt/string.h"
#include "rt/word.h"
#include "sortcmp_impl.h"
#include "support.h"

RecordOrder record_order;
KeyTable key_table;
TranslationTable translation_tables[8];
unsigned char* translate_buffers[2];
uint32_t translate_buffer_size = 0;

namespace {

using namespace spans;

const uchar* skip_blanks(const uchar* p) {
    while (is_blank(*p)) ++p;
    return p;
}

// Scanning a block or a word at a time: a read that stays within the page of the bytes it
// needs is harmless beyond them (but invisible to the address checker, which would flag the
// bytes past a block).
using rt::Block;

// The next separator at or after p, or the NUL when there is none, a block at a time.
[[gnu::no_sanitize_address]] const uchar* find_separator(const uchar* p, uchar separator) {
    const Block::Pattern SEPARATORS = Block::pattern(separator);
    const Block::Pattern NULS = Block::pattern('\0');
    uint64_t from_p;
    const uchar* block = rt::block_holding(p, from_p);
    uint64_t stops = (Block::matches(block, SEPARATORS) | Block::matches(block, NULS)) & from_p;
    while (stops == 0) {
        block += Block::SIZE;
        stops = Block::matches(block, SEPARATORS) | Block::matches(block, NULS);
    }
    return block + Block::index(stops);
}

// Over one blank-mode field: its blanks (mostly none or one, stepped over a byte at a time),
// then up to the next blank or the NUL, a block at a time. The class blank of the character
// tables is space and tab, so the blocks are matched against those two bytes.
[[gnu::no_sanitize_address]] const uchar* skip_blank_field(const uchar* p) {
    p = skip_blanks(p);
    const Block::Pattern SPACES = Block::pattern(' ');
    const Block::Pattern TABS = Block::pattern('\t');
    const Block::Pattern NULS = Block::pattern('\0');
    uint64_t from_p;
    const uchar* block = rt::block_holding(p, from_p);
    uint64_t stops = (Block::matches(block, SPACES) | Block::matches(block, TABS) | Block::matches(block, NULS)) & from_p;
    while (stops == 0) {
        block += Block::SIZE;
        stops = Block::matches(block, SPACES) | Block::matches(block, TABS) | Block::matches(block, NULS);
    }
    return block + Block::index(stops);
}

// The start of the field n fields after p's (n > 0), or the NUL when the record has fewer:
// one pass over the blocks, taking the separators and the NUL in order.
[[gnu::no_sanitize_address]] const uchar* skip_sep_fields(const uchar* p, uchar separator, int n) {
    const Block::Pattern SEPARATORS = Block::pattern(separator);
    const Block::Pattern NULS = Block::pattern('\0');
    uint64_t from_p;
    const uchar* block = rt::block_holding(p, from_p);
    uint64_t nuls = Block::matches(block, NULS) & from_p;
    uint64_t stops = nuls | (Block::matches(block, SEPARATORS) & from_p);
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
    if (const uint32_t i = rt::first_difference(p, q, n); i < n) return p[i] - q[i];
    return a.length < b.length ? -1 : a.length > b.length;
}

// The first index below both lengths at which p and q differ or p holds a NUL, as far as
// whole words that fit their pages reach; the bytes before it are equal and not NUL.
[[gnu::no_sanitize_address]] uint32_t equal_nonnul_words(const uchar* p, const uchar* q, uint32_t n) {
    uint32_t i = 0;
    for (; n - i >= sizeof(uint64_t) && rt::word_fits_page(p + i) && rt::word_fits_page(q + i);
         i += sizeof(uint64_t)) {
        const uint64_t wp = rt::load_word_past(p + i);
        if (const uint64_t stops = (wp ^ rt::load_word_past(q + i)) | rt::zero_byte_mask(wp))
            return i + static_cast<uint32_t>(__builtin_ctzll(stops)) / 8;
    }
    return i;
}

// Each span is a string that ends at its length or at its first NUL (so SPAN_TO_NUL needs
// no count).
int plain_string(const KeySpan& a, const KeySpan& b, const KeyField&, CompareNotes&) {
    const uchar* p = bytes(a);
    const uchar* q = bytes(b);
    for (uint32_t i = equal_nonnul_words(p, q, a.length < b.length ? a.length : b.length);; ++i) {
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
int compare_month(const KeySpan& a, const KeySpan& b, const KeyField&, CompareNotes&) { return month_number(a) - month_number(b); }

// ---- numeric --------------------------------------------------------------------------------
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
template <bool Unique>
int compare_numeric(const KeySpan& a_span, const KeySpan& b_span, const KeyField& key, CompareNotes& notes) {
    const NumberMarks marks = number_marks();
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
// ---- translated -----------------------------------------------------------------------------

// Pairs of bytes that take part; once one side is used up after a matching pair, the side
// with bytes left (even ones that take no part) sorts last.
// Eight bytes that are the same on both sides, none a NUL, pair off alike whatever the table.
[[gnu::no_sanitize_address]] bool same_word_ahead(const uchar* p, const uchar* q) {
    if (!rt::word_fits_page(p) || !rt::word_fits_page(q)) return false;
    const uint64_t a = rt::load_word_past(p);
    return a == rt::load_word_past(q) && !rt::has_zero_byte(a);
}

// The same over two strings: "used up" is reaching the NUL, whose entry is always 0. Between
// pairs both sides stand at the same point, so identical bytes ahead are passed a word at a
// time; a word that ends with a pair is followed by the checks that follow every pair.
int translated_strings(const uchar* p, const uchar* q, const uchar* table) {
    for (;;) {
        if (same_word_ahead(p, q)) {
            p += sizeof(uint64_t);
            q += sizeof(uint64_t);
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
}  // namespace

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
    const int n = key.end_field - key.start_field;
    if (n < 0 && !(key.end_flags & KF_NOEND)) assertion_failed(BLANK_LOCATOR_LINE);
    const uchar* start = field;
    if (!key.whole_fields) {  // the common key passes the start's steps in one test
        if (key.start_flags & KF_BLANKS) start = skip_blanks(start);
        start = advance(start, key.start_char);
        if (key.end_flags & KF_NOEND) {
            span = {reinterpret_cast<const char*>(start), SPAN_TO_NUL};
            return;
        }
    }
    for (int k = n; k > 0; --k) field = skip_blank_field(field);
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
    if (n < 0) assertion_failed(SEPARATOR_LOCATOR_LINE);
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

// Flattened: the merge and the in-memory sort locate every record's key here.
template <FieldLocator Locate>
[[gnu::flatten]] KeySpan locate_level(const char* record, int level) {
    if (level == key_table.count) return KeySpan{record, SPAN_TO_NUL};
    KeySpan span{record, 0};
    Locate(key_table.keys[level], span);
    return span;
}

KeySpan whole_record_span(const char* record, int) { return KeySpan{record, SPAN_TO_NUL}; }

template KeySpan locate_level<locate_blank_fields>(const char* record, int level);
template KeySpan locate_level<locate_sep_fields>(const char* record, int level);
template int compare_keys<locate_blank_fields>(const char* a, const char* b);
template int compare_keys_from<locate_blank_fields>(const char* a, const char* b, int level, CompareNotes& notes);
template int compare_keys_from<locate_sep_fields>(const char* a, const char* b, int level, CompareNotes& notes);
template int compare_keys<locate_sep_fields>(const char* a, const char* b);
template int compare_keys_only<locate_blank_fields>(const char* a, const char* b);
template int compare_keys_only<locate_sep_fields>(const char* a, const char* b);
int compare_records(const char* a, const char* b) { return compare_strings(bytes(a), bytes(b)); }

int compare_records_reversed(const char* a, const char* b) { return compare_records(b, a); }
