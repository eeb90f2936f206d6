// The in-memory sort. Records that compare equal come out in the order that rt::qsort's
// Shell sort leaves them in, and that order shows in the output. Where no two different
// records compare equal, every correct sort gives that same output, so a fast sort runs
// first and the Shell sort redoes the array only when the fast sort met such a pair.
//
// The default byte order has no such pairs (equal means identical), so it gets an in-place
// radix sort. Any other order gets a merge sort that watches every comparison: each pair
// that ends up adjacent in a merge or insertion sort has been compared directly, so a tie
// between different records cannot pass unseen.
#include "keys.h"
#include "rt/stdlib.h"
#include "rt/string.h"
#include "sort.h"

namespace {

constexpr size_t INSERTION_RUN = 16;  // merge sort: runs sorted by insertion first
constexpr size_t RADIX_CUTOFF = 32;   // radix sort: smaller buckets sorted by insertion

// ---- radix sort for the byte order ---------------------------------------------------------

inline unsigned byte_at(const char* record, size_t depth) {
    return static_cast<unsigned char>(record[depth]);
}

// All records share their first depth bytes.
void insertion_sort_bytes(char** a, size_t n, size_t depth) {
    for (size_t i = 1; i < n; ++i) {
        char* x = a[i];
        size_t j = i;
        for (; j > 0 && rt::strcmp(a[j - 1] + depth, x + depth) > 0; --j) a[j] = a[j - 1];
        a[j] = x;
    }
}

// Most significant byte first, buckets permuted in place. The largest bucket is taken by
// the loop and the others by recursion, so the recursion stays within log2(n) levels.
void radix_sort(char** a, size_t n, size_t depth) {
    while (n >= RADIX_CUTOFF) {
        size_t count[256] = {};
        for (size_t i = 0; i < n; ++i) ++count[byte_at(a[i], depth)];
        if (count[byte_at(a[0], depth)] == n) {  // one byte value for all: look further
            if (byte_at(a[0], depth) == 0) return;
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
                char* x = a[next[b]];
                for (unsigned c = byte_at(x, depth); c != b; c = byte_at(x, depth)) {
                    char* displaced = a[next[c]];
                    a[next[c]++] = x;
                    x = displaced;
                }
                a[next[b]++] = x;
            }
        }
        // Bucket 0 holds records that ended here: all equal.
        unsigned largest = 1;
        for (unsigned b = 2; b < 256; ++b)
            if (count[b] > count[largest]) largest = b;
        size_t start = count[0];
        for (unsigned b = 1; b < 256; ++b) {
            if (b != largest && count[b] > 1) radix_sort(a + start, count[b], depth + 1);
            start += count[b];
        }
        a += limit[largest] - count[largest];
        n = count[largest];
        ++depth;
    }
    insertion_sort_bytes(a, n, depth);
}

void reverse(char** a, size_t n) {
    for (size_t i = 0, j = n; i + 1 < j; ++i, --j) {
        char* t = a[i];
        a[i] = a[j - 1];
        a[j - 1] = t;
    }
}

// ---- merge sort for every other order ------------------------------------------------------

char** scratch = nullptr;  // two halves of scratch_half entries each, kept between calls
size_t scratch_half = 0;
bool tie_seen = false;  // two different records compared equal

int compare_watching(const char* a, const char* b) {
    int c = RecordCompare(a, b);
    if (c == 0 && !tie_seen && rt::strcmp(a, b) != 0) tie_seen = true;
    return c;
}

void insertion_sort(char** a, size_t n) {
    for (size_t i = 1; i < n; ++i) {
        char* x = a[i];
        size_t j = i;
        for (; j > 0 && compare_watching(a[j - 1], x) > 0; --j) a[j] = a[j - 1];
        a[j] = x;
    }
}

void merge(char** left, size_t nl, char** right, size_t nr, char** out) {
    if (compare_watching(left[nl - 1], right[0]) <= 0) {  // already in order
        rt::memcpy(out, left, nl * sizeof(char*));
        rt::memcpy(out + nl, right, nr * sizeof(char*));
        return;
    }
    size_t i = 0;
    size_t j = 0;
    while (i < nl && j < nr) *out++ = compare_watching(left[i], right[j]) <= 0 ? left[i++] : right[j++];
    rt::memcpy(out, left + i, (nl - i) * sizeof(char*));
    rt::memcpy(out + (nl - i), right + j, (nr - j) * sizeof(char*));
}

// Sorts a copy of records; null when a tie between different records was seen.
char** merge_sort(char* const* records, size_t n) {
    if (n > scratch_half) {
        scratch = static_cast<char**>(MustRealloc(scratch, n, 2 * sizeof(char*)));
        scratch_half = n;
    }
    char** a = scratch;
    char** b = scratch + scratch_half;
    rt::memcpy(a, records, n * sizeof(char*));
    tie_seen = false;
    for (size_t lo = 0; lo < n && !tie_seen; lo += INSERTION_RUN)
        insertion_sort(a + lo, n - lo < INSERTION_RUN ? n - lo : INSERTION_RUN);
    for (size_t width = INSERTION_RUN; width < n && !tie_seen; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = lo + width < n ? lo + width : n;
            size_t hi = mid + width < n ? mid + width : n;
            if (mid < hi)
                merge(a + lo, mid - lo, a + mid, hi - mid, b + lo);
            else
                rt::memcpy(b + lo, a + lo, (mid - lo) * sizeof(char*));
        }
        char** t = a;
        a = b;
        b = t;
    }
    return tie_seen ? nullptr : a;
}

int compare_elements(const void* a, const void* b) {
    return RecordCompare(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

}  // namespace

char** SortRecords(char** records, size_t count) {
    if (count < 2) return records;
    if (RecordCompare == compare_records || RecordCompare == compare_records_reversed) {
        radix_sort(records, count, 0);
        if (RecordCompare == compare_records_reversed) reverse(records, count);
        return records;
    }
    if (char** sorted = merge_sort(records, count)) return sorted;
    rt::qsort(records, count, sizeof(char*), compare_elements);
    return records;
}
