// Key definitions: the key table, flag bits, and the comparison routines chosen for them.
#pragma once
#include <cstdint>

inline constexpr uint8_t KF_DICT = 0x01;     // d: only blanks and alphanumerics take part
inline constexpr uint8_t KF_FOLD = 0x02;     // f: lower case compares as upper case
inline constexpr uint8_t KF_IGNORE = 0x04;   // i: only printable characters take part
inline constexpr uint8_t KF_MONTH = 0x08;    // M: month-name order
inline constexpr uint8_t KF_NUMERIC = 0x10;  // n: arithmetic order
inline constexpr uint8_t KF_REVERSE = 0x20;  // r: reverse the result
inline constexpr uint8_t KF_BLANKS = 0x40;   // b: skip leading blanks before counting
inline constexpr uint8_t KF_NOEND = 0x80;    // end_flags only: key runs to the end of the record

// A located key: may include the record's terminating NUL.
struct KeySpan {
    const char* text;
    uint32_t length;
};
using SpanCompare = int (*)(const KeySpan& a, const KeySpan& b);

struct KeyField {
    char kind;             // 'm' for -k, '+' for the obsolete form
    uint8_t start_flags;
    uint8_t end_flags;     // KF_NOEND while no end position is known
    uint16_t start_field;  // 0-based
    uint16_t end_field;    // 0-based
    int16_t start_char;    // 0-based offset from the start of the start field
    int16_t end_char;      // 0-based offset of the last character; -1 = end of field
    SpanCompare compare;
    SpanCompare secondary;
};

inline constexpr int MAX_KEYS = 64;
struct KeyTable {
    KeyField keys[MAX_KEYS];
    int count;
};
extern KeyTable key_table;

// kind: '+' obsolete start, '-' obsolete end, 'm' -k start part, 'n' -k end part.
void parse_key_position(char kind, const char* text);
// Returns the bits of a flag letter; text names the key position, or null for an option.
uint8_t flag_bit(char letter, const char* text);
// Completes the keys and chooses RecordCompare and KeyCompare (and the key dump under -V).
void finish_keys();
