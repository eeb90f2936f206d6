// The two builds of the byte searches and the copy: string.cpp's for the baseline processor,
// string_wide.cpp's for one with 32-byte vectors (AVX2), which only wide_blocks() may let run.
#pragma once
#include <cstddef>

namespace rt {

bool wide_blocks();  // whether the processor, and this build, have the 32-byte vectors

void* memchr_narrow(const void* p, int c, size_t n);
void* memcpy_narrow(void* dst, const void* src, size_t n);
size_t strlen_narrow(const char* s);

void* memchr_wide(const void* p, int c, size_t n);
void* memcpy_wide(void* dst, const void* src, size_t n);
size_t strlen_wide(const char* s);

}  // namespace rt
