// The start-up's argument hand-over block on fuzzed bytes. Input: the block itself; bit 0 of
// its first byte (a byte the program never reads) puts this process's id in at offset 8, so
// that most blocks are taken. A block is taken only when every announced string ends inside
// it, and then the arguments are exactly those strings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/platform.h"
#include "rt/process.h"
#include "startup_impl.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr size_t PID_AT = 8;
constexpr size_t COUNT_AT = 16;
constexpr size_t STRINGS_AT = 20;

uint32_t word_at(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // A copy of exactly its size, so that a read past the end is seen.
    auto* block_bytes = static_cast<unsigned char*>(std::malloc(size));
    std::memcpy(block_bytes, data, size);
    if (size >= STRINGS_AT && (data[0] & 1)) {
        const uint32_t pid = platform::process_id();
        for (int i = 0; i < 4; ++i) block_bytes[PID_AT + i] = static_cast<unsigned char>(pid >> 8 * i);
    }
    const rt::ArgBlock block{block_bytes, size};
    if (rt::block_is_ours(block)) {
        require(word_at(block_bytes + PID_AT) == platform::process_id());
        int count = -1;
        char** arguments = rt::block_arguments(block, &count);
        require(count >= 0 && uint32_t(count) == word_at(block_bytes + COUNT_AT) && arguments[count] == nullptr);
        std::string_view rest(reinterpret_cast<const char*>(block_bytes + STRINGS_AT), size - STRINGS_AT);
        for (int i = 0; i < count; ++i) {
            const size_t end = rest.find('\0');
            require(end != std::string_view::npos && rest.substr(0, end) == arguments[i]);
            rest.remove_prefix(end + 1);
            rt::free(arguments[i]);
        }
        rt::free(arguments);
    }
    std::free(block_bytes);
    return 0;
}
