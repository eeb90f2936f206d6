// The record order: the key table and flag bits, field location, and the comparison
// routines that RecordCompare and KeyCompare point to. keys.cpp fills the tables and chooses.
#pragma once
#include <cstdint>

// ---- record order -------------------------------------------------------------------------
// Two records (NUL-terminated lines) in, negative / zero / positive out. RecordCompare is
// the order of sort, merge and check; KeyCompare decides key equality for -u. Both are the
// routines of the order that finish_keys describes (RecordOrder, below).
using RecordCompareFn = int (*)(const char* a, const char* b);

inline constexpr uint8_t KF_DICT = 0x01;     // d: only blanks and alphanumerics take part
inline constexpr uint8_t KF_FOLD = 0x02;     // f: lower case compares as upper case
inline constexpr uint8_t KF_IGNORE = 0x04;   // i: only printable characters take part
inline constexpr uint8_t KF_MONTH = 0x08;    // M: month-name order
inline constexpr uint8_t KF_NUMERIC = 0x10;  // n: arithmetic order
inline constexpr uint8_t KF_REVERSE = 0x20;  // r: reverse the result
inline constexpr uint8_t KF_BLANKS = 0x40;   // b: skip leading blanks before counting
inline constexpr uint8_t KF_NOEND = 0x80;    // end_flags only: key runs to the end of the record

// The flags that make a comparison translate bytes; their value indexes the tables.
inline constexpr uint8_t KF_TRANSLATE = KF_DICT | KF_FOLD | KF_IGNORE;

// A located key: may include the record's terminating NUL.
struct KeySpan {
    const char* text;  // first byte of the key inside the record
    uint32_t length;   // bytes in the key, or SPAN_TO_NUL
};
// Length of a span that runs to the record's NUL (not included): keys without an end and
// whole records. Routines that need the count find it; the rest stop at the NUL.
inline constexpr uint32_t SPAN_TO_NUL = UINT32_MAX;

// The parts of a key definition: the obsolete +pos and -pos, and the two parts of -k.
enum class PositionKind : uint8_t { NONE, OBSOLETE_START, OBSOLETE_END, KEY_START, KEY_END };

// What a comparison noticed beside its result, for the sort that watches its comparisons.
struct CompareNotes {
    // Two equal numbers were ordered with one span at its record's end and one not: the two
    // kinds break such ties on different text, so the order need not be transitive.
    bool mixed_numeric_tie = false;
};

// Compares the spans of one key. Only the numeric comparison reads the key (its secondary
// breaks the ties of equal numbers) and writes the notes.
struct KeyField;
using SpanCompare = int (*)(const KeySpan& a, const KeySpan& b, const KeyField& key, CompareNotes& notes);
// The key's leading part as a number in the key's forward order: when the prefixes of two
// spans differ, their order is the comparison's; when they are equal, the comparison decides,
// unless their lowest bit is set (prefix_holds_key): then the keys compare equal.
using SpanPrefix = uint64_t (*)(const KeySpan& span, const KeyField& key);

// How records whose prefixes at a key's level are equal and do not hold the key go on.
enum class TieKind : uint8_t {
    NONE,                // to the full comparison
    REST_OF_KEY,         // plain and translated keys: the prefix of the key's rest
    NUMBER_REST_BYTES,   // numeric keys to the record's end, plain byte-mode secondary: see tie prefixes
    NUMBER_REST_STRING,  // the same under the string-mode secondary
};

struct KeyField {
    PositionKind kind;     // KEY_START for -k, OBSOLETE_START for the obsolete form
    uint8_t start_flags;
    uint8_t end_flags;     // KF_NOEND while no end position is known
    bool whole_fields;     // from a field's start to a field's end, no blanks skipped: finish_keys
    uint16_t start_field;  // 0-based
    uint16_t end_field;    // 0-based
    int16_t start_char;    // 0-based offset from the start of the start field
    int16_t end_char;      // 0-based offset of the last character; -1 = end of field
    SpanCompare compare;
    SpanCompare secondary;  // used only by the numeric comparison
    SpanPrefix prefix;      // null when the comparison has none
    TieKind tie;            // NONE for the whole record
};

inline constexpr int MAX_KEYS = 64;
inline constexpr int32_t MAX_POSITION = 2048;  // largest field or character number
struct KeyTable {
    KeyField keys[MAX_KEYS];
    int count;
};
extern KeyTable key_table;

// Entry c is the byte that c compares as; 0 means c takes no part.
using TranslationTable = unsigned char[256];
// One table per combination of d, f and i, indexed by flags & KF_TRANSLATE.
extern TranslationTable translation_tables[8];


// ---- field location and key comparison ---------------------------------------------------
// On entry span.text is the record; on return the span describes the key.
using FieldLocator = void (*)(const KeyField& key, KeySpan& span);
void locate_blank_fields(const KeyField& key, KeySpan& span);
void locate_sep_fields(const KeyField& key, KeySpan& span);
// A key that ends in a field before its start (which key parsing never lets through) ends the
// run with "Assertion failed: n >= 0" naming sortcmp and one of these lines: the system's own
// numbers for the two locators, whatever lines of this file they stand on.
inline constexpr int BLANK_LOCATOR_LINE = 578;
inline constexpr int SEPARATOR_LOCATOR_LINE = 649;

// The routine families, forward [0] and reversed [1].
extern const SpanCompare plain_routines[2][2];          // [string mode][reversed]
extern const SpanCompare* const translated_routines[2][2];  // [string mode][reversed][d|f|i]
extern const SpanCompare numeric_routines[2][2];        // [-u given][reversed]
extern const SpanCompare month_routines[2];             // [reversed]

// Scratch strings of the string-mode translated comparison, maxrec + 1 bytes each.
extern unsigned char* translate_buffers[2];
extern uint32_t translate_buffer_size;

int compare_whole(const char* a, const char* b);
// The key order with the whole record after equal keys, and the keys alone. The locator is
// a template argument, so that it is inlined; finish_keys chooses one for -t or blanks.
template <FieldLocator Locate>
int compare_keys(const char* a, const char* b);
template <FieldLocator Locate>
int compare_keys_only(const char* a, const char* b);

// The order as levels: each key, then the whole record (the only level without keys). The
// prefixes of a level (sortprefix.h) and the full comparison from a level on.
// A level's span in a record: the level's key, past the keys the whole record.
using LevelLocateFn = KeySpan (*)(const char* record, int level);
template <FieldLocator Locate>
KeySpan locate_level(const char* record, int level);
KeySpan whole_record_span(const char* record, int level);
using RecordPrefixFn = uint64_t (*)(const char* record, int level);
using RecordTiePrefixFn = bool (*)(const char* record, int level, int depth, uint64_t& prefix);
// RecordCompare for records whose keys before the level compare equal; 0 past the last level.
using LevelCompareFn = int (*)(const char* a, const char* b, int level, CompareNotes& notes);
template <FieldLocator Locate>
int compare_keys_from(const char* a, const char* b, int level, CompareNotes& notes);
int compare_whole_from(const char* a, const char* b, int level, CompareNotes& notes);

// The order, described once by finish_keys: the routines and the facts the fast paths need.
struct RecordOrder {
    RecordCompareFn compare;      // RecordCompare
    RecordCompareFn key_compare;  // KeyCompare
    // Whole records as strings (compare_records, or its reversal when reversed): equal records
    // are identical, so any correct sort gives the one output.
    bool byte_order;
    bool reversed;
    int levels;                    // prefix levels: the keys, then the whole record; 0: none
    LevelLocateFn locate;          // a level's span (with levels)
    RecordPrefixFn prefix;         // a level's prefix (with levels)
    RecordTiePrefixFn tie_prefix;  // a level's tie prefix at a depth; null when no level has one
    LevelCompareFn compare_from;   // the full comparison from a level on (with levels)
    KeyField whole;                // the whole record's comparison: without keys, and after equal keys
};
extern RecordOrder record_order;

// A level's key: past the keys, the whole record's comparison.
inline const KeyField& level_key(int level) {
    return level == key_table.count ? record_order.whole : key_table.keys[level];
}
// A level's spans compared: the first step of compare_from at the level.
inline int compare_level(const KeySpan& a, const KeySpan& b, int level, CompareNotes& notes) {
    const KeyField& key = level_key(level);
    return key.compare(a, b, key, notes);
}

inline int RecordCompare(const char* a, const char* b) { return record_order.compare(a, b); }
inline int KeyCompare(const char* a, const char* b) { return record_order.key_compare(a, b); }

// -u keeps the first record of each group of equal keys: whether record opens a group after
// previous (null before the first record).
inline bool opens_key_group(const char* previous, const char* record) {
    return !previous || KeyCompare(previous, record) != 0;
}

// The default order without keys: whole records as strings, and its reversal.
int compare_records(const char* a, const char* b);
int compare_records_reversed(const char* a, const char* b);
