// Sorting and numeric conversion.
#pragma once
#include <cstddef>

namespace rt {

// Shell sort with halving gaps: not stable, and the order of equal elements is part of
// the contract (sort shows it).
void qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));

}  // namespace rt
