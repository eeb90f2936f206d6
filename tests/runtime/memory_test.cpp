#include <gtest/gtest.h>

#include <string>

#include "rt/string.h"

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

// The word-at-a-time paths: every start offset and length around a few words, with bytes
// above 0x80 that a careless zero-byte test mistakes for a match.
TEST(Memory, WordStepsFindTheFirstByteAtEveryOffset) {
    alignas(8) char buffer[64];
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t length = 0; length < 40; ++length) {
            char* s = buffer + offset;
            for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>(i % 2 ? 0x81 : 0xfe);
            s[length] = '\0';
            ASSERT_EQ(rt::strlen(s), length) << offset << "+" << length;
            s[length] = 'q';
            ASSERT_EQ(rt::memchr(s, 'q', length + 1), s + length) << offset << "+" << length;
            ASSERT_EQ(rt::memchr(s, 'q', length), nullptr) << offset << "+" << length;
            char copy[64] = {};
            rt::memcpy(copy, s, length + 1);
            ASSERT_EQ(std::string(copy, length + 1), std::string(s, length + 1));
        }
    }
}

}  // namespace
