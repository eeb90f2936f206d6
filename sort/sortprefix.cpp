// Prefixes and tie prefixes: for each key family a 64-bit number that orders spans as the
// comparison does, as far as it reaches (the contract is in sortprefix.h), and the prefix of
// what follows when two prefixes tie without holding their keys.
#include "sortprefix.h"

#include "rt/word.h"
#include "sortcmp_impl.h"

namespace {

using namespace spans;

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
    const NumberMarks marks = number_marks();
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
// ---- prefixes -------------------------------------------------------------------------------

// Up to Bytes bytes of the span that take part (table entry not 0), the first one highest,
// in the bytes above the low byte, zeros after them; the span's NUL ends it, as it ends every
// comparison. The low byte is PREFIX_MORE when more bytes take part, else odd (the prefix
// holds the key) and above 1 only by what still orders equal bytes in byte mode: the length,
// where the span may hold the NUL, or a byte that takes no part after the last one that does.
constexpr int PREFIX_BYTES = 7;
constexpr uint64_t PREFIX_MORE = 0xFE;

// The low byte of a prefix that took every byte of its key that takes part: taken of them,
// the span holding the record's NUL after them, or a byte that takes no part after the last
// one taken. String mode ends a key at its NUL and drops what takes no part: nothing is left.
// A translated key orders a left-over byte after none (3 after 1); a plain one orders by length.
template <int Bytes, bool Translate, bool String>
uint64_t held_low_byte(int taken, bool holds_nul, bool dropped_after) {
    if (String) return 1;
    if (Translate) return taken > 0 && (dropped_after || holds_nul) ? 3 : 1;
    const int length = taken + holds_nul;
    return length > Bytes ? PREFIX_MORE : static_cast<uint64_t>(1 + 2 * length);
}

// pack_prefix from one 8-byte read at p (whose word fits its page); false, leaving the work
// to the byte loop, when a byte among the key's first eight takes no part.
template <int Bytes, bool Translate, bool String>
[[gnu::no_sanitize_address]] bool word_prefix(const uchar* p, uint32_t length, const uchar* table, uint64_t& prefix) {
    const uint64_t word = rt::load_word_past(p);
    const uint64_t nuls = rt::zero_byte_mask(word);
    uint32_t n = nuls ? static_cast<uint32_t>(__builtin_ctzll(nuls)) / 8 : 8;  // bytes before the NUL
    if (length < n) n = length;
    uint64_t key = __builtin_bswap64(word);  // the first byte highest
    if (Translate) {
        key = 0;
        for (int k = 0; k < 8; ++k) key = key << 8 | table[word >> (8 * k) & 0xFF];
        const uint64_t first_n = n == 0 ? 0 : ~uint64_t{0} << (64 - 8 * n);
        if (rt::zero_byte_mask(key) & first_n) return false;  // a byte that takes no part
    }
    const uint64_t top_bytes = key >> (8 * (7 - Bytes)) & ~uint64_t{0xFF};
    if (n > Bytes) {
        prefix = top_bytes | PREFIX_MORE;
        return true;
    }
    prefix = n == 0 ? 0 : top_bytes & ~uint64_t{0} << (8 * (Bytes + 1 - n));
    const bool holds_nul = length != SPAN_TO_NUL && n < length;
    prefix |= held_low_byte<Bytes, Translate, String>(static_cast<int>(n), holds_nul, false);
    return true;
}

template <int Bytes, bool Translate, bool String>
uint64_t pack_prefix(const KeySpan& span, const uchar* table) {
    const uchar* p = bytes(span);
    if (uint64_t prefix; rt::word_fits_page(p) && word_prefix<Bytes, Translate, String>(p, span.length, table, prefix))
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
    const bool holds_nul = span.length != SPAN_TO_NUL && i < span.length;
    return prefix | held_low_byte<Bytes, Translate, String>(taken, holds_nul, dropped_after);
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
namespace {

// Reversal keeps the lowest bit: no two prefixes differ in it alone.
uint64_t in_key_direction(const KeyField& key, uint64_t prefix) {
    return key.start_flags & KF_REVERSE ? prefix ^ ~uint64_t{1} : prefix;
}

uint64_t record_prefix(const KeyField& key, const KeySpan& span) {
    return in_key_direction(key, key.prefix(span, key));
}

}  // namespace

uint64_t level_prefix(const KeySpan& span, int level) { return record_prefix(level_key(level), span); }

namespace {

// The digits' count ends the number: a decimal point or separator after them might not.
bool is_plain_integer(const KeySpan& span, uint32_t& digits) {
    const NumberMarks marks = number_marks();
    const uchar* p = bytes(span);
    if (*p < '1' || *p > '9') return false;
    digits = 1;
    while (p[digits] >= '0' && p[digits] <= '9') ++digits;
    const uchar after = p[digits];
    return digits <= PREFIX_DIGITS && !is_digit(after) && !marks.is_decimal_point(after) &&
           !marks.is_thousands_sep(after);
}

// A numeric key's: the rest of its text after a plain integer, under a plain secondary; at
// a depth past the first, after the bytes the shallower ones held (all of them take part and
// come before any NUL, as the shallower prefixes did not hold the key).
template <bool String>
bool numeric_tie_prefix(const KeyField& key, const KeySpan& span, int depth, uint64_t& prefix) {
    uint32_t digits = 0;
    if (!is_plain_integer(span, digits)) return false;
    const KeySpan rest{span.text + digits + PREFIX_BYTES * (depth - 1), SPAN_TO_NUL};
    prefix = in_key_direction(key, plain_prefix<String>(rest, key));
    return true;
}

// A plain or translated key's: the prefix of the rest of the key after the bytes its prefix
// and the shallower tie prefixes hold (PREFIX_BYTES each take part, all before any NUL, as
// none of those prefixes held the key).
uint64_t rest_of_key_prefix(const KeyField& key, const KeySpan& span, int depth) {
    const uchar* table = key.start_flags & KF_TRANSLATE ? translation_tables[key.start_flags & KF_TRANSLATE] : nullptr;
    const uchar* p = bytes(span);
    uint32_t i = 0;
    if (!table) {
        i = PREFIX_BYTES * depth;
    } else {
        for (int taken = 0; taken < PREFIX_BYTES * depth; ++i)
            if (table[p[i]]) ++taken;
    }
    return record_prefix(key, KeySpan{span.text + i, span.length == SPAN_TO_NUL ? SPAN_TO_NUL : span.length - i});
}

bool span_tie_prefix(const KeyField& key, const KeySpan& span, int depth, uint64_t& prefix) {
    switch (key.tie) {
        case TieKind::NONE: return false;
        case TieKind::REST_OF_KEY: prefix = rest_of_key_prefix(key, span, depth); return true;
        case TieKind::NUMBER_REST_BYTES: return numeric_tie_prefix<false>(key, span, depth, prefix);
        case TieKind::NUMBER_REST_STRING: return numeric_tie_prefix<true>(key, span, depth, prefix);
    }
    return false;
}

}  // namespace

bool level_tie_prefix(const KeySpan& span, int level, int depth, uint64_t& prefix) {
    return span_tie_prefix(level_key(level), span, depth, prefix);
}

template <LevelLocateFn Locate>
uint64_t located_prefix(const char* record, int level) {
    return level_prefix(Locate(record, level), level);
}

template <LevelLocateFn Locate>
bool located_tie_prefix(const char* record, int level, int depth, uint64_t& prefix) {
    if (level_key(level).tie == TieKind::NONE) return false;  // nothing to locate
    return level_tie_prefix(Locate(record, level), level, depth, prefix);
}

template uint64_t located_prefix<whole_record_span>(const char* record, int level);
template uint64_t located_prefix<locate_level<locate_blank_fields>>(const char* record, int level);
template uint64_t located_prefix<locate_level<locate_sep_fields>>(const char* record, int level);
template bool located_tie_prefix<locate_level<locate_blank_fields>>(const char* record, int level, int depth,
                                                                    uint64_t& prefix);
template bool located_tie_prefix<locate_level<locate_sep_fields>>(const char* record, int level, int depth,
                                                                  uint64_t& prefix);
