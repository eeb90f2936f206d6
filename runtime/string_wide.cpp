// The byte search and the copy built for processors with 32-byte vectors (AVX2): this file
// alone is compiled for them, and string.cpp calls it only where the processor has them.
#include "bytes_impl.h"
#include "string_wide_impl.h"

namespace rt {

void* memchr_wide(const void* p, int c, size_t n) { return find_byte<WideBlock>(p, c, n); }
void* memcpy_wide(void* dst, const void* src, size_t n) { return copy_bytes(dst, src, n); }

}  // namespace rt
