// Shell sort with halving gaps. The order it leaves equal elements in shows in sort's
// output, so the gap sequence and the exchanges are exactly these and no faster sort.
#include "rt/stdlib.h"

namespace rt {

namespace {

void exchange(unsigned char* a, unsigned char* b, size_t size) {
    for (size_t k = 0; k < size; ++k) {
        unsigned char t = a[k];
        a[k] = b[k];
        b[k] = t;
    }
}

}  // namespace

void qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
    auto* elements = static_cast<unsigned char*>(base);
    for (size_t gap = count / 2; gap > 0; gap /= 2) {
        for (size_t i = gap; i < count; ++i) {
            // j runs down from i - gap while j >= 0; counted as j + gap to stay unsigned.
            for (size_t j = i; j >= gap; j -= gap) {
                unsigned char* low = elements + (j - gap) * size;
                unsigned char* high = elements + j * size;
                if (compare(low, high) <= 0) break;
                exchange(low, high, size);
            }
        }
    }
}

}  // namespace rt
