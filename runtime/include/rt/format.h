// Formatted output: one engine for every formatted text of the layer and of sort.
#pragma once
#include <cstdarg>

#include "rt/stdio.h"

namespace rt {

int vfprintf(Stream* s, const char* format, va_list args);
int fprintf(Stream* s, const char* format, ...);
int printf(const char* format, ...);
int sprintf(char* buffer, const char* format, ...);  // unbounded; ends the text with NUL

}  // namespace rt
