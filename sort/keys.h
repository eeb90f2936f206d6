// Key definitions: the -k and +pos/-pos positions, their flags, and the choice of the
// comparison routines for them.
#pragma once
#include <cstdint>

#include "sortcmp.h"

extern PositionKind last_position_kind;  // NONE before any position

// Reads [field][.[char]]; -1 for a number that is absent, MAX_POSITION + 1 for any larger
// number. Returns the text after the numbers (the flag letters).
const char* parse_position(const char* text, int32_t* field, int32_t* chr);
void parse_key_position(PositionKind kind, const char* text);
// Returns the bits of a flag letter; text names the key position, or null for an option.
uint8_t flag_bit(char letter, const char* text);
// Completes the keys and describes the order in record_order (and the key dump under -V).
void finish_keys();

struct ComparePair {
    SpanCompare compare;
    SpanCompare secondary;
    SpanPrefix prefix;
    TieKind tie;
};
// The routines for a flag byte, in the collation mode chosen by finish_keys.
ComparePair choose_compare(uint8_t flags);

// Fills the table of these flags from the locale's classes and case mapping.
void build_translation(uint8_t flags);
void print_flag_letters(uint8_t flags);

extern bool string_collation;  // false: byte mode ("C" or "POSIX" collation)
