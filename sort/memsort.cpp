// The in-memory sort. Records that compare equal come out in the order that rt::qsort's
// Shell sort leaves them in, and that order shows in the output. Where no two different
// records compare equal and the order is transitive, every correct sort gives that same
// output, so a fast sort runs first and the Shell sort redoes the array when the fast sort
// met such a pair, or equal numbers whose tie-break need not be transitive.
//
// Why watching the compared pairs suffices: in the fast sort's output every adjacent pair
// was compared directly, and records with equal leading keys and equal values stand
// together, so if both kinds of numeric tie-break exist among them, an adjacent pair shows it.
//
// The default byte order has no such pairs (equal means identical), so it gets an in-place
// radix sort. Every other order radix-sorts on its prefixes level by level, by the rules of
// compare_levels (sortprefix.h), and merge-sorts only runs of equal prefixes, watching every
// comparison: each pair that ends up adjacent in a merge or insertion sort has been compared
// directly, so a tie between different records cannot pass unseen, and records in different
// runs differ strictly, so every adjacent pair is either ordered by its prefixes or compared.
#include "memsort.h"

#include "rt/stdlib.h"
#include "rt/string.h"
#include "rt/word.h"
#include "sortprefix.h"
#include "support.h"

namespace {

constexpr size_t INSERTION_RUN = 16;  // merge sort: runs sorted by insertion first
constexpr size_t RADIX_CUTOFF = 48;   // radix sort: smaller buckets sorted by insertion
constexpr size_t TIE_PASS_MIN = 5;    // smaller runs are compared rather than sorted by tie prefixes

const char* text;  // the records of the current call: record i is text + offsets[i]

inline const char* record(uint32_t offset) { return text + offset; }

// The small sorts, stable: after(x, y) when x must follow y.
template <typename Element, typename After>
void insertion_sort(Element* a, size_t n, After after) {
    for (size_t i = 1; i < n; ++i) {
        Element x = a[i];
        size_t j = i;
        for (; j > 0 && after(a[j - 1], x); --j) a[j] = a[j - 1];
        a[j] = x;
    }
}

// ---- radix sort -----------------------------------------------------------------------------

// Most significant byte first, buckets permuted in place. The largest bucket is taken by
// the loop and the others by recursion, so the recursion stays within log2(n) levels.
// Digits gives an element's byte at a depth, whether a bucket holds equal elements (nothing
// follows its byte), and the sort of small buckets, whose elements share depth bytes.
template <typename Element, typename Digits>
void radix_sort(Element* a, size_t n, size_t depth) {
    while (n >= RADIX_CUTOFF) {
        size_t count[256] = {};
        for (size_t i = 0; i < n; ++i) ++count[Digits::at(a[i], depth)];
        if (const unsigned b = Digits::at(a[0], depth); count[b] == n) {  // one value: look further
            if (Digits::ends(b, depth)) return;
            ++depth;
            continue;
        }
        size_t next[256];
        size_t limit[256];
        size_t sum = 0;
        for (unsigned b = 0; b < 256; ++b) {
            next[b] = sum;
            sum += count[b];
            limit[b] = sum;
        }
        for (unsigned b = 0; b < 256; ++b) {
            while (next[b] < limit[b]) {
                Element x = a[next[b]];
                for (unsigned c = Digits::at(x, depth); c != b; c = Digits::at(x, depth)) {
                    Element displaced = a[next[c]];
                    a[next[c]++] = x;
                    x = displaced;
                }
                a[next[b]++] = x;
            }
        }
        // One pass: a bucket is sorted by recursion once a larger one turns up, so the largest
        // is left for the loop.
        int largest = -1;
        size_t largest_start = 0;
        size_t start = 0;
        for (unsigned b = 0; b < 256; start += count[b], ++b) {
            if (count[b] < 2 || Digits::ends(b, depth)) continue;
            if (largest >= 0 && count[b] <= count[largest]) {
                radix_sort<Element, Digits>(a + start, count[b], depth + 1);
                continue;
            }
            if (largest >= 0) radix_sort<Element, Digits>(a + largest_start, count[largest], depth + 1);
            largest = int(b);
            largest_start = start;
        }
        if (largest < 0) return;
        a += largest_start;
        n = count[largest];
        ++depth;
    }
    Digits::sort_small(a, n, depth);
}

// Eight bytes of a string from p as a number in their order, the first highest, zeros from
// its NUL on: two differ as the strings do there, and equal ones that hold the NUL end
// equal strings.
[[gnu::no_sanitize_address]] uint64_t string_word(const char* p) {
    uint64_t word = 0;
    if (rt::word_fits_page(p)) {
        word = rt::load_word_past(p);
        if (const uint64_t nul = rt::zero_byte_mask(word)) word &= (nul & -nul) - 1;
    } else {
        for (size_t i = 0; i < sizeof word && p[i] != '\0'; ++i)
            word |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    return __builtin_bswap64(word);
}

// The byte order: record bytes; bucket 0 holds records that ended there, all equal. A small
// bucket is sorted by the next eight bytes of each record, read once, and by the rest after
// equal ones that do not end there.
struct RecordBytes {
    static unsigned at(uint32_t offset, size_t depth) { return static_cast<unsigned char>(text[offset + depth]); }
    static bool ends(unsigned b, size_t) { return b == 0; }
    static void sort_small(uint32_t* a, size_t n, size_t depth) {
        struct Entry {
            uint64_t word;
            uint32_t offset;
        };
        Entry entries[RADIX_CUTOFF];
        for (size_t i = 0; i < n; ++i) entries[i] = {string_word(record(a[i]) + depth), a[i]};
        const size_t rest = depth + sizeof(uint64_t);
        insertion_sort(entries, n, [rest](const Entry& x, const Entry& y) {
            if (x.word != y.word) return x.word > y.word;
            return rt::has_zero_byte(x.word) ? false : rt::strcmp(record(x.offset) + rest, record(y.offset) + rest) > 0;
        });
        for (size_t i = 0; i < n; ++i) a[i] = entries[i].offset;
    }
};

// A record with one level's prefix: packed, since the array stands beside the offsets.
struct [[gnu::packed]] Prefixed {
    uint64_t prefix;
    uint32_t offset;
};

// The prefix bytes, the top one first; after the last byte a bucket holds equal prefixes.
struct PrefixBytes {
    static unsigned at(const Prefixed& e, size_t depth) { return (e.prefix >> (56 - 8 * depth)) & 0xFF; }
    static bool ends(unsigned, size_t depth) { return depth == sizeof(uint64_t) - 1; }
    static void sort_small(Prefixed* a, size_t n, size_t) {
        insertion_sort(a, n, [](const Prefixed& x, const Prefixed& y) { return x.prefix > y.prefix; });
    }
};

// The leading bytes that every prefix shares, which the radix sort need not count; all eight
// when the prefixes are equal (the sort then sees one bucket at the last byte).
size_t shared_prefix_bytes(const Prefixed* entries, size_t n) {
    uint64_t differing = 0;
    for (size_t i = 1; i < n; ++i) differing |= entries[i].prefix ^ entries[0].prefix;
    if (differing == 0) return sizeof(uint64_t) - 1;
    return static_cast<size_t>(__builtin_clzll(differing)) / 8;
}

void reverse(uint32_t* a, size_t n) {
    for (size_t i = 0, j = n; i + 1 < j; ++i, --j) {
        uint32_t t = a[i];
        a[i] = a[j - 1];
        a[j - 1] = t;
    }
}

// ---- merge sort for every other order ------------------------------------------------------

// Scratch for the sorts, kept between calls: the offsets' merge needs one offset per record,
// the prefix sort one Prefixed, whose front it reuses as the merge's scratch.
void* space = nullptr;
size_t space_size = 0;

template <typename Element>
Element* reserve_space(size_t n) {
    if (n * sizeof(Element) > space_size) {
        space = MustRealloc(space, n, sizeof(Element));
        space_size = n * sizeof(Element);
    }
    return static_cast<Element*>(space);
}

// Two different records compared equal, or equal numbers were ordered in a way that need
// not be transitive: either way the fast sort may not give the Shell sort's order.
bool tie_seen = false;

// The records compared have equal keys before level.
int compare_watching(uint32_t a, uint32_t b, int level) {
    CompareNotes notes;
    const int c = record_order.compare_from(record(a), record(b), level, notes);
    if (c == 0 && !tie_seen && rt::strcmp(record(a), record(b)) != 0) tie_seen = true;
    if (notes.mixed_numeric_tie) tie_seen = true;
    return c;
}

void merge(uint32_t* left, size_t nl, uint32_t* right, size_t nr, uint32_t* out, int level) {
    if (compare_watching(left[nl - 1], right[0], level) <= 0) {  // already in order
        rt::memcpy(out, left, nl * sizeof(uint32_t));
        rt::memcpy(out + nl, right, nr * sizeof(uint32_t));
        return;
    }
    size_t i = 0;
    size_t j = 0;
    while (i < nl && j < nr) *out++ = compare_watching(left[i], right[j], level) <= 0 ? left[i++] : right[j++];
    rt::memcpy(out, left + i, (nl - i) * sizeof(uint32_t));
    rt::memcpy(out + (nl - i), right + j, (nr - j) * sizeof(uint32_t));
}

// Sorts a into ascending offsets (input order) by their four bytes, least significant first,
// through b; an even number of passes leaves the result in a.
void restore_input_order(uint32_t* a, uint32_t* b, size_t n) {
    for (unsigned shift = 0; shift < 32; shift += 8) {
        size_t next[256] = {};
        for (size_t i = 0; i < n; ++i) ++next[(a[i] >> shift) & 0xFF];
        size_t sum = 0;
        for (size_t& k : next) {
            size_t c = k;
            k = sum;
            sum += c;
        }
        for (size_t i = 0; i < n; ++i) b[next[(a[i] >> shift) & 0xFF]++] = a[i];
        uint32_t* t = a;
        a = b;
        b = t;
    }
}

// Sorts a (n records with equal keys before level) by merging through b (as large); returns
// where the result lies. Stops early, the result place still holding every record, once a tie
// is seen.
uint32_t* merge_sort(uint32_t* a, uint32_t* b, size_t n, int level) {
    for (size_t lo = 0; lo < n && !tie_seen; lo += INSERTION_RUN)
        insertion_sort(a + lo, n - lo < INSERTION_RUN ? n - lo : INSERTION_RUN,
                       [level](uint32_t x, uint32_t y) { return compare_watching(x, y, level) > 0; });
    for (size_t width = INSERTION_RUN; width < n && !tie_seen; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = lo + width < n ? lo + width : n;
            size_t hi = mid + width < n ? mid + width : n;
            if (mid < hi)
                merge(a + lo, mid - lo, a + mid, hi - mid, b + lo, level);
            else
                rt::memcpy(b + lo, a + lo, (mid - lo) * sizeof(uint32_t));
        }
        uint32_t* t = a;
        a = b;
        b = t;
    }
    return a;
}

void sort_level(uint32_t* offsets, size_t n, int at);
bool sort_by_tie_prefixes(uint32_t* offsets, size_t n, int at, int depth);

// A run of records with equal prefixes at a level and depth (0: the level's prefix, else its
// tie prefix there): the next level decides when the prefixes hold their keys, else the tie
// prefixes one depth further (for runs worth another pass), else a merge from this level (a
// merge past the last level finds only ties).
void sort_run(uint32_t* offsets, size_t n, int at, bool held, int depth) {
    if (held && at + 1 < record_order.levels) {
        sort_level(offsets, n, at + 1);
        return;
    }
    const bool deeper = !held && n >= TIE_PASS_MIN && depth < MAX_TIE_DEPTH && record_order.tie_prefix;
    if (deeper && sort_by_tie_prefixes(offsets, n, at, depth + 1)) return;
    const uint32_t* sorted = merge_sort(offsets, static_cast<uint32_t*>(space), n, held ? at + 1 : at);
    if (sorted != offsets) rt::memcpy(offsets, sorted, n * sizeof(uint32_t));
}

// Sorts the n entries at the front of the space by prefix, then each run of equal prefixes.
// Records whose prefixes differ compare as their prefixes, so only records within a run can
// tie, and the pairs left adjacent in a run have been compared directly. Each run's offsets
// move out before it is sorted, and its sort takes the front again, whose entries are all
// copied out already. After a tie it stops, leaving every record in offsets.
void sort_entries(uint32_t* offsets, size_t n, int at, int depth) {
    Prefixed* entries = static_cast<Prefixed*>(space);
    radix_sort<Prefixed, PrefixBytes>(entries, n, shared_prefix_bytes(entries, n));
    size_t lo = 0;
    while (lo < n && !tie_seen) {
        size_t hi = lo + 1;
        while (hi < n && entries[hi].prefix == entries[lo].prefix) ++hi;
        for (size_t i = lo; i < hi; ++i) offsets[i] = entries[i].offset;
        if (hi - lo > 1) sort_run(offsets + lo, hi - lo, at, prefix_holds_key(entries[lo].prefix), depth);
        lo = hi;
    }
    for (size_t i = lo; i < n; ++i) offsets[i] = entries[i].offset;
}

// Sorts records whose keys before the level compare equal by the level's prefix.
void sort_level(uint32_t* offsets, size_t n, int at) {
    Prefixed* entries = static_cast<Prefixed*>(space);
    for (size_t i = 0; i < n; ++i) entries[i] = {record_order.prefix(record(offsets[i]), at), offsets[i]};
    sort_entries(offsets, n, at, 0);
}

// Sorts a run of equal prefixes by their tie prefixes at a depth; false, offsets untouched,
// when a record has none.
bool sort_by_tie_prefixes(uint32_t* offsets, size_t n, int at, int depth) {
    Prefixed* entries = static_cast<Prefixed*>(space);
    for (size_t i = 0; i < n; ++i) {
        uint64_t prefix;
        if (!record_order.tie_prefix(record(offsets[i]), at, depth, prefix)) return false;
        entries[i] = {prefix, offsets[i]};
    }
    sort_entries(offsets, n, at, depth);
    return true;
}

// Sorts by prefixes level by level; returns the sorted offsets, or null after a tie, with
// offsets in input order again.
uint32_t* prefix_sort(uint32_t* offsets, size_t n) {
    reserve_space<Prefixed>(n);
    tie_seen = false;
    sort_level(offsets, n, 0);
    if (!tie_seen) return offsets;
    restore_input_order(offsets, static_cast<uint32_t*>(space), n);
    return nullptr;
}

// Whether the records are already in order, or in reverse order: then reverse tells which.
// Sorted input costs the radix sort most, as its neighbours share long prefixes; in the byte
// order equal records are identical, so either way the order found is the only one.
bool monotonic(const uint32_t* offsets, size_t n, bool& reverse) {
    int direction = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        const int c = rt::strcmp(record(offsets[i]), record(offsets[i + 1]));
        if (c == 0) continue;
        if (direction == 0)
            direction = c;
        else if ((c < 0) != (direction < 0))
            return false;
    }
    reverse = direction > 0;
    return true;
}

int compare_elements(const void* a, const void* b) {
    return RecordCompare(record(*static_cast<const uint32_t*>(a)), record(*static_cast<const uint32_t*>(b)));
}

}  // namespace

uint32_t* SortRecords(const char* records_text, uint32_t* offsets, size_t count) {
    if (count < 2) return offsets;
    text = records_text;
    if (record_order.byte_order) {
        bool descending = false;
        if (!monotonic(offsets, count, descending)) {
            radix_sort<uint32_t, RecordBytes>(offsets, count, 0);
            descending = false;
        }
        if (descending != record_order.reversed) reverse(offsets, count);
        return offsets;
    }
    if (uint32_t* sorted = prefix_sort(offsets, count)) return sorted;
    reverse(offsets, count);  // the Shell sort starts from the newest record, as it is bound to
    rt::qsort(offsets, count, sizeof(uint32_t), compare_elements);
    return offsets;
}
