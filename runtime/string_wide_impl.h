// The routines of string_wide.cpp, for processors with 32-byte vectors only.
#pragma once
#include <cstddef>

namespace rt {

void* memchr_wide(const void* p, int c, size_t n);
void* memcpy_wide(void* dst, const void* src, size_t n);
size_t strlen_wide(const char* s);

}  // namespace rt
