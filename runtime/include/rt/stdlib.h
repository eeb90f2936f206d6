// Sorting and numeric conversion.
#pragma once
#include <cstddef>

namespace rt {

// Shell sort with halving gaps: not stable, and the order of equal elements is part of
// the contract (sort shows it).
void qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));

// 32-bit result; on overflow INT_MAX for either sign and errnum E_RESULT_TOO_LARGE.
int strtol(const char* text, char** end, int base);
int atoi(const char* text);

}  // namespace rt
