// Formatted output: one engine for every formatted text of the layer and of sort.
#pragma once
#include <cstdarg>
#include <cstddef>

#include "rt/stdio.h"

namespace rt {

int vfprintf(Stream* s, const char* format, va_list args);
int fprintf(Stream* s, const char* format, ...);
int printf(const char* format, ...);
int sprintf(char* buffer, const char* format, ...);  // unbounded; ends the text with NUL
// Bounded: at most size - 1 characters and a NUL (none when size is 0); returns the full count.
int vsnprintf(char* buffer, size_t size, const char* format, va_list args);
int snprintf(char* buffer, size_t size, const char* format, ...);

// Whether a catalog's wording may stand in for default_wording, taking the same arguments:
// the same conversions in the same order, each with the same length modifier ('h' reads
// nothing else, so it counts as none) and as many '*'; never %n; no width or precision above
// 1000 written in it.
bool conversions_agree(const char* wording, const char* default_wording);

}  // namespace rt
