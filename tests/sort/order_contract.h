// The contract of the prefixes, checked against the full comparison at every level: records
// whose keys before a level compare equal are ordered as their prefixes there when those
// differ; equal prefixes that hold their keys mean equal keys (the comparison from the next
// level gives the same); equal ones that do not pass to the tie prefixes, depth after depth,
// while both records have them, under the same two rules; the rest is the full comparison's.
#pragma once
#include <string>

#include "sortprefix.h"

namespace order_contract {

inline int sign_of(int r) { return (r > 0) - (r < 0); }

// Empty when a and b keep the contract; else what broke, and at which level.
inline std::string breach(const char* a, const char* b) {
    const RecordOrder& order = record_order;
    if (order.levels == 0) return {};
    const int whole = sign_of(RecordCompare(a, b));
    RecordHead ha{a}, hb{b};
    if (sign_of(compare_levels(ha, hb)) != whole) return "compare_levels is not RecordCompare";
    CompareNotes notes;
    auto compare_from = [&](int level) { return sign_of(order.compare_from(a, b, level, notes)); };
    if (compare_from(0) != whole) return "the comparison from level 0 is not RecordCompare";
    for (int level = 0; level < order.levels; ++level) {
        const std::string where = " at level " + std::to_string(level);
        const int full = compare_from(level);
        uint64_t pa = order.prefix(a, level), pb = order.prefix(b, level);
        const char* kind = "prefixes";
        for (int depth = 1; pa == pb && !prefix_holds_key(pa); ++depth) {
            uint64_t ta = 0, tb = 0;
            if (depth > MAX_TIE_DEPTH || !order.tie_prefix || !order.tie_prefix(a, level, depth, ta) ||
                !order.tie_prefix(b, level, depth, tb))
                return {};
            pa = ta;
            pb = tb;
            kind = "tie prefixes";
        }
        if (pa != pb)
            return (pa < pb ? -1 : 1) == full ? std::string() : std::string("different ") + kind + " misorder" + where;
        if (!prefix_holds_key(pa)) return {};
        if (compare_from(level + 1) != full)
            return std::string("equal ") + kind + " that hold their keys hide a difference" + where;
    }
    return {};
}

}  // namespace order_contract
