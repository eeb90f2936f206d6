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

// A level's prefix of its span (the key's, past the keys the whole record's), reversed under r.
uint64_t level_prefix(const KeySpan& span, int level);

// A level's tie prefix of its span at a depth from 1 on, by the key's TieKind: for plain and
// translated keys, the prefix of the key's rest after the bytes
// its prefix and the shallower tie prefixes hold; for numeric keys, when the key is a plain
// integer of at most 11 digits (no blanks, sign, leading zeros or fraction) that runs to the
// record's end, under a plain secondary, the prefix of its text after the digits, and deeper
// the same over the rest (equal prefixes then mean equal values with equal digits, so the
// secondary orders the rest). False when the record has none. A depth is asked for only when
// every shallower prefix of both records tied without holding its key.
bool level_tie_prefix(const KeySpan& span, int level, int depth, uint64_t& prefix);

// The same of a record, its span found by Locate (RecordOrder::prefix and tie_prefix).
template <LevelLocateFn Locate>
uint64_t located_prefix(const char* record, int level);
template <LevelLocateFn Locate>
bool located_tie_prefix(const char* record, int level, int depth, uint64_t& prefix);

// The deepest tie prefix the walk asks for: beyond it the full comparison decides, so that
// records with long equal keys cost the sort no more than comparing them.
inline constexpr int MAX_TIE_DEPTH = 16;

// ---- the order level by level ---------------------------------------------------------------
// The prefix contract. A level's prefix is a number in the key's direction (r flips it) that
// the order agrees with: for two records whose keys before the level compare equal,
//  - different prefixes order the records as RecordCompare does;
//  - equal prefixes whose lowest bit is set (prefix_holds_key) mean equal keys at the level,
//    so the next level decides (past the last level: the records compare equal);
//  - equal prefixes without that bit pass to the level's tie prefixes at depth 1 (TieKind),
//    when both records have them, under the same two rules, and equal tie prefixes without
//    the bit to the next depth, up to MAX_TIE_DEPTH;
//  - everything else is the full comparison from the level on.
// compare_levels below is that contract as a routine: the merge compares its heads with it,
// the in-memory sort radix-sorts level by level and depth by depth on the same rules
// (memsort.cpp), and the tests hold every prefix to it. Prefixes never differ in the lowest
// bit alone, so reversal (which keeps that bit) keeps the order of different prefixes.
//
// Head: a record as the walk sees it, with record (its text), span(level), prefix(level),
// tie_prefix(level, depth, prefix) (false when it has none), so that a caller can keep them,
// and ties_at(level): whether to walk the tie prefixes there at all (a caller whose full
// comparison is cheaper than finding them passes them by; the order is the same).
template <typename Head>
[[gnu::noinline]] void walk_tie_prefixes(Head& a, Head& b, int level, uint64_t& pa, uint64_t& pb) {
    for (int depth = 1; pa == pb && !prefix_holds_key(pa) && depth <= MAX_TIE_DEPTH; ++depth) {
        uint64_t ta, tb;
        if (!a.tie_prefix(level, depth, ta) || !b.tie_prefix(level, depth, tb)) return;
        pa = ta;
        pb = tb;
    }
}

// From level first on, the levels before it known equal.
template <typename Head>
int compare_levels(Head& a, Head& b, int first = 0) {
    const int levels = record_order.levels;
    if (levels == 0) return RecordCompare(a.record, b.record);
    for (int level = first; level < levels; ++level) {
        uint64_t pa = a.prefix(level);
        uint64_t pb = b.prefix(level);
        if (pa == pb && !prefix_holds_key(pa) && a.ties_at(level)) walk_tie_prefixes(a, b, level, pa, pb);
        if (pa != pb) return pa < pb ? -1 : 1;
        if (!prefix_holds_key(pa)) {
            CompareNotes unwatched;
            if (level == key_table.count)  // the whole record: nothing to locate
                return record_order.compare_from(a.record, b.record, level, unwatched);
            if (const int r = compare_level(a.span(level), b.span(level), level, unwatched)) return r;
            return record_order.compare_from(a.record, b.record, level + 1, unwatched);
        }
    }
    return 0;
}

// A Head that finds each span and prefix when asked.
struct RecordHead {
    const char* record;
    KeySpan span(int level) const { return record_order.locate(record, level); }
    uint64_t prefix(int level) const { return record_order.prefix(record, level); }
    static bool ties_at(int) { return record_order.tie_prefix; }
    bool tie_prefix(int level, int depth, uint64_t& prefix) const {
        return record_order.tie_prefix(record, level, depth, prefix);
    }
};
