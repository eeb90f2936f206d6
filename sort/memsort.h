// The in-memory sort of the work area's records.
#pragma once
#include <cstddef>
#include <cstdint>

// Sorts the count records text + offsets[i], given in input order (ascending offsets), by
// RecordCompare, into the order rt::qsort gives on them newest first (the order the binding
// in-memory sort starts from), also for records that compare equal. Returns the sorted
// offsets: offsets itself or scratch that stays valid until the next call. Only offsets move.
uint32_t* SortRecords(const char* text, uint32_t* offsets, size_t count);
