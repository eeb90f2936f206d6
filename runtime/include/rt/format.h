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

}  // namespace rt
