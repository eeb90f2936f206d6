// The byte searches and the copy built for processors with 32-byte vectors (AVX2): this file
// alone is compiled for them where the compiler can, and string.cpp calls it only where the
// processor has them.
#include "bytes_impl.h"
#include "string_wide_impl.h"

namespace rt {
namespace {
#if defined(__AVX2__)
using Wide = WideBlock;
#else
using Wide = Block;  // built without the wider vectors, which string.cpp then never asks for
#endif
}  // namespace

// Aligned blocks never cross a page, so bytes around a range may be read: unseen by the
// address checker, which would flag them.
[[gnu::no_sanitize_address]] void* memchr_wide(const void* p, int c, size_t n) { return find_byte<Wide>(p, c, n); }
void* memcpy_wide(void* dst, const void* src, size_t n) { return copy_bytes(dst, src, n); }
[[gnu::no_sanitize_address]] size_t strlen_wide(const char* s) { return string_length<Wide>(s); }

}  // namespace rt
