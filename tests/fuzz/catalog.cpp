// The catalog reader on a fuzzed file. Input: the set and message number to look up (two
// 32-bit little-endian words), then the catalog file's bytes. A lookup gives the default or
// a text of at most 2048 bytes; the handle closes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "memory_file.h"
#include "rt/nl_types.h"

namespace {

constexpr size_t TEXT_MAX = 2048;
const char* const DEFAULT = "<default>";

void require(bool condition) {
    if (!condition) std::abort();
}

int32_t word_at(const uint8_t* p) {
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

void check_lookup(rt::nl_catd catalog, int set, int number) {
    const char* text = rt::catgets(catalog, set, number, DEFAULT);
    require(text == DEFAULT || std::strlen(text) <= TEXT_MAX);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file;
    if (size < 8) return 0;
    rt::nl_catd catalog = rt::catopen(file.replace(data + 8, size - 8), rt::CAT_FROM_MESSAGES);
    if (catalog == rt::CATD_FAILED) return 0;
    check_lookup(catalog, word_at(data), word_at(data + 4));
    check_lookup(catalog, 1, 1);
    require(rt::catclose(catalog) == 0);
    return 0;
}
