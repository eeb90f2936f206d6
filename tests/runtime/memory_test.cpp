#include <gtest/gtest.h>

#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "rt/block.h"
#include "rt/string.h"
#include "string_wide_impl.h"

namespace {

TEST(Memory, MemcmpGivesExactlyMinusOneZeroOrOneOverUnsignedBytes) {
    const std::string long_a = "0123456789abcdefXYZ", long_b = "0123456789abcdefXYz";
    const struct {
        std::string a, b;
        size_t n;
        int result;
    } cases[] = {
        {"abc", "abd", 3, -1},
        {"abd", "abc", 3, 1},
        {"abd", "abc", 2, 0},
        {"", "", 0, 0},
        {"\x80", "\x01", 1, 1},          // unsigned: 0x80 is above 0x01
        {"\x01", "\xff", 1, -1},
        {long_a, long_b, 19, -1},        // differs after two whole words
        {long_b, long_a, 19, 1},
        {"aaaaaaaZ", "aaaaaaaA", 8, 1},  // differs in the last byte of a word
        {long_a, long_a, 19, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::memcmp(c.a.data(), c.b.data(), c.n), c.result) << c.a << " / " << c.b;
}

TEST(Memory, MemchrFindsTheByteAsUnsigned) {
    const char text[] = "ab\x80" "cd";
    EXPECT_EQ(rt::memchr(text, 'c', 5), text + 3);
    EXPECT_EQ(rt::memchr(text, -128, 5), text + 2);  // the int is cut to a byte
    EXPECT_EQ(rt::memchr(text, 'd', 4), nullptr);
    EXPECT_EQ(rt::memchr(text, '\0', 6), text + 5);
    EXPECT_EQ(rt::memchr(nullptr, 'a', 0), nullptr);
}

TEST(Memory, CopyFillAndLength) {
    char buffer[12] = "###########";
    EXPECT_EQ(rt::memset(buffer + 1, 'z', 3), buffer + 1);
    EXPECT_EQ(std::string(buffer), "#zzz#######");
    EXPECT_EQ(rt::memcpy(buffer + 5, "abc", 3), buffer + 5);
    EXPECT_EQ(std::string(buffer), "#zzz#abc###");
    EXPECT_EQ(rt::strcpy(buffer + 2, "xy"), buffer + 2);
    EXPECT_EQ(std::string(buffer), "#zxy");
    EXPECT_EQ(buffer[5], 'a');
    EXPECT_EQ(rt::strlen(buffer), 4u);
    EXPECT_EQ(rt::strlen(""), 0u);
}

// The block-at-a-time paths of each build (the baseline one, the 32-byte one where the
// processor has it, and the one the routines chose): every start offset and length around a
// few blocks, with bytes above 0x80 that a careless zero-byte test mistakes for a match; a
// copy writes no byte past its length.
struct Build {
    const char* name;
    void* (*memchr)(const void*, int, size_t);
    void* (*memcpy)(void*, const void*, size_t);
    size_t (*strlen)(const char*);
};
std::vector<Build> Builds() {
    std::vector<Build> builds = {{"chosen", rt::memchr, rt::memcpy, rt::strlen},
                                 {"narrow", rt::memchr_narrow, rt::memcpy_narrow, rt::strlen_narrow}};
    if (rt::wide_blocks()) builds.push_back({"wide", rt::memchr_wide, rt::memcpy_wide, rt::strlen_wide});
    return builds;
}

TEST(Memory, BlockStepsFindTheFirstByteAtEveryOffset) {
    alignas(32) char buffer[288];
    for (const Build& build : Builds()) {
        for (size_t offset = 0; offset < 32; ++offset) {
            for (size_t length = 0; length < 200; ++length) {
                SCOPED_TRACE(std::string(build.name) + " " + std::to_string(offset) + "+" + std::to_string(length));
                char* s = buffer + offset;
                for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>(i % 2 ? 0x81 : 0xfe);
                s[length] = '\0';
                ASSERT_EQ(build.strlen(s), length);
                s[length] = 'q';
                ASSERT_EQ(build.memchr(s, 'q', length + 1), s + length);
                ASSERT_EQ(build.memchr(s, 'q', length), nullptr);
                char copy[288] = {};
                build.memcpy(copy, s, length + 1);
                ASSERT_EQ(std::string(copy, length + 1), std::string(s, length + 1));
                ASSERT_EQ(copy[length + 1], '\0');
            }
        }
    }
}

#if !defined(_WIN32)
// Strings and ranges that end right before a page nobody may read: no build reads ahead into
// it, neither past a string's NUL nor past a range's last byte.
TEST(Memory, NoBuildReadsPastTheEndIntoAPageThatIsNotThere) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(map) + page, page, PROT_NONE), 0);
    char* end = static_cast<char*>(map) + page;  // the first byte that may not be read
    char copy[200];
    for (const Build& build : Builds()) {
        for (size_t length = 0; length < 150; ++length) {
            SCOPED_TRACE(std::string(build.name) + " " + std::to_string(length));
            char* s = end - length - 1;
            for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>('a' + i % 16);  // no q
            s[length] = '\0';
            ASSERT_EQ(build.strlen(s), length);
            ASSERT_EQ(build.memchr(s, 'q', length + 1), nullptr);
            s[length] = 'q';
            ASSERT_EQ(build.memchr(s, 'q', length + 1), s + length);
            build.memcpy(copy, s, length + 1);
            ASSERT_EQ(std::string(copy, length + 1), std::string(s, length + 1));
        }
    }
    munmap(map, 2 * page);
}
#endif

// strcmp steps a word at a time except where a word would reach into the next page: strings
// at every offset around a page boundary, equal or differing at each position, including
// bytes above 0x80 and a NUL on one side only.
TEST(Memory, StrcmpGivesTheFirstDifferenceAtEveryOffsetAroundAPage) {
    alignas(4096) static char pages[3 * 4096];
    const size_t length = 20;
    for (size_t a_at = 4096 - 24; a_at < 4096 + 4; ++a_at) {
        const size_t b_at = 2 * 4096 - 24 + (a_at * 7) % 27;
        for (size_t diff = 0; diff <= length; ++diff) {
            char* a = pages + a_at;
            char* b = pages + b_at;
            for (size_t i = 0; i < length; ++i) a[i] = b[i] = static_cast<char>(i % 3 ? 'k' + i : 0xE0 + i);
            a[length] = b[length] = '\0';
            if (diff < length) b[diff] = static_cast<char>(a[diff] + 1);
            const int expected = static_cast<unsigned char>(a[diff]) - static_cast<unsigned char>(b[diff]);
            ASSERT_EQ(rt::strcmp(a, b), expected) << a_at << " " << diff;
            ASSERT_EQ(rt::strcmp(b, a), -expected) << a_at << " " << diff;
            if (diff < length) {
                b[diff] = '\0';  // b ends early
                ASSERT_EQ(rt::strcmp(a, b), static_cast<unsigned char>(a[diff])) << a_at << " " << diff;
            }
        }
    }
}

// Both block kinds, whichever the build's string routines use: from every start in a block, the
// first byte equal to the pattern (bytes above 0x80 around it), and the marks that from and ALL keep.
template <typename Kind>
class BlockKind : public ::testing::Test {};
#if defined(__SSE2__)
using BlockKinds = ::testing::Types<rt::WordBlock, rt::VectorBlock>;
#else
using BlockKinds = ::testing::Types<rt::WordBlock>;
#endif
TYPED_TEST_SUITE(BlockKind, BlockKinds);

TYPED_TEST(BlockKind, FindsTheFirstMatchFromEveryStart) {
    using Kind = TypeParam;
    alignas(16) unsigned char buffer[48];
    for (size_t start = 0; start < Kind::SIZE; ++start) {
        for (size_t at = start; at < 2 * Kind::SIZE + 4; ++at) {
            for (size_t i = 0; i < sizeof buffer; ++i) buffer[i] = i % 2 ? 0x81 : 0xfe;
            buffer[at] = 'q';
            if (start > 0) buffer[start - 1] = 'q';  // before the start: not found
            uint64_t keep;
            const unsigned char* block = rt::block_holding<Kind>(buffer + start, keep);
            ASSERT_EQ(block, buffer);
            const typename Kind::Pattern q = Kind::pattern('q');
            uint64_t found = Kind::matches(block, q) & keep;
            while (found == 0) {
                block += Kind::SIZE;
                found = Kind::matches(block, q);
            }
            ASSERT_EQ(block + Kind::index(found), buffer + at) << start << " " << at;
            ASSERT_EQ((Kind::matches(buffer, Kind::pattern(0xfe)) & Kind::ALL) != 0, true);
            ASSERT_EQ(Kind::matches(buffer, Kind::pattern('z')) & Kind::ALL, 0u);
        }
    }
}

// A group of blocks at once: a bit for each matching byte, at the byte's place in the group.
TYPED_TEST(BlockKind, MarksEveryMatchOfAGroupAtItsPlace) {
    using Kind = TypeParam;
    constexpr size_t BYTES = Kind::GROUP * Kind::SIZE;
    alignas(32) unsigned char buffer[64];
    for (size_t at = 0; at < BYTES; ++at) {
        for (size_t i = 0; i < sizeof buffer; ++i) buffer[i] = i % 2 ? 0x81 : 0xfe;
        buffer[at] = 'q';
        buffer[BYTES - 1] = 'q';  // the last byte, beside every other
        const uint64_t last = uint64_t{1} << (BYTES - 1);
        ASSERT_EQ(Kind::group_matches(buffer, Kind::pattern('q')), uint64_t{1} << at | last) << at;
    }
}

}  // namespace
