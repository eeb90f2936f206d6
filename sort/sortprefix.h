// Prefixes: the key order as 64-bit numbers, level by level, and the walk over the levels
// that the merge and the in-memory sort follow (compare_levels).
#pragma once
#include <cstdint>

#include "sortcmp.h"

// The prefixes of the comparison families (KeyField::prefix); the translated one takes its
// table from key.start_flags.
extern const SpanPrefix plain_prefixes[2];       // [string mode]
extern const SpanPrefix translated_prefixes[2];  // [string mode]
extern const SpanPrefix numeric_prefixes[2][2];  // [-u given][string mode]
uint64_t month_prefix(const KeySpan& span, const KeyField& key);
inline bool prefix_holds_key(uint64_t prefix) { return prefix & 1; }

// A level's prefix of a record (RecordOrder::prefix), reversed under r.
template <FieldLocator Locate>
uint64_t keyed_prefix(const char* record, int level);
uint64_t whole_record_prefix(const char* record, int level);

// A level's tie prefix (RecordOrder::tie_prefix), by the key's TieKind: for plain and
// translated keys, the prefix of the key's rest after the bytes its prefix holds; for numeric
// keys, when the key is a plain integer of at most 11 digits (no blanks, sign, leading zeros
// or fraction) that runs to the record's end, under a plain secondary, the prefix of its text
// after the digits (equal prefixes then mean equal values with equal digits, so the secondary
// orders the rest). False when the record has none; the whole record never has one.
template <FieldLocator Locate>
bool keyed_tie_prefix(const char* record, int level, uint64_t& prefix);

// ---- the order level by level ---------------------------------------------------------------
// The prefix contract. A level's prefix is a number in the key's direction (r flips it) that
// the order agrees with: for two records whose keys before the level compare equal,
//  - different prefixes order the records as RecordCompare does;
//  - equal prefixes whose lowest bit is set (prefix_holds_key) mean equal keys at the level,
//    so the next level decides (past the last level: the records compare equal);
//  - equal prefixes without that bit pass to the level's tie prefixes (TieKind), when both
//    records have one, under the same two rules;
//  - everything else is the full comparison from the level on.
// compare_levels below is that contract as a routine: the merge compares its heads with it,
// the in-memory sort radix-sorts level by level on the same rules (memsort.cpp), and the
// tests hold every prefix to it. Prefixes never differ in the lowest bit alone, so reversal
// (which keeps that bit) keeps the order of different prefixes.
//
// Head: a record as the walk sees it, with record (its text), prefix(level) and
// tie_prefix(level, prefix) (false when it has none), so that a caller can keep them.
template <typename Head>
int compare_levels(Head& a, Head& b) {
    if (record_order.levels == 0) return RecordCompare(a.record, b.record);
    for (int level = 0; level < record_order.levels; ++level) {
        uint64_t pa = a.prefix(level);
        uint64_t pb = b.prefix(level);
        if (pa == pb && !prefix_holds_key(pa) && record_order.tie_prefix) {
            uint64_t ta, tb;
            if (a.tie_prefix(level, ta) && b.tie_prefix(level, tb)) {
                pa = ta;
                pb = tb;
            }
        }
        if (pa != pb) return pa < pb ? -1 : 1;
        if (!prefix_holds_key(pa)) {
            CompareNotes unwatched;
            return record_order.compare_from(a.record, b.record, level, unwatched);
        }
    }
    return 0;
}

// A Head that finds each prefix when asked.
struct RecordHead {
    const char* record;
    uint64_t prefix(int level) const { return record_order.prefix(record, level); }
    bool tie_prefix(int level, uint64_t& prefix) const { return record_order.tie_prefix(record, level, prefix); }
};

