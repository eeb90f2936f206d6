#include "rt/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform_traits.h"
#include "rt/stdio.h"
#include "scratch_files.h"
#include "stdio_impl.h"

namespace {

constexpr bool ISO = true;      // the host's snprintf writes the same text
constexpr bool ENGINE = false;  // this engine differs from ISO C here, on purpose

constexpr size_t CANARY = 16;
constexpr size_t AREA = 2048;

// A destination with canary bytes on both sides: whatever lies past the NUL must be intact.
struct Destination {
    char bytes[CANARY + AREA + CANARY];
    Destination() { std::memset(bytes, '@', sizeof bytes); }
    char* area() { return bytes + CANARY; }
    void expect_untouched_outside(size_t used) const {
        for (size_t i = 0; i < CANARY; ++i)
            ASSERT_EQ(bytes[i], '@') << "before the area, byte " << i;
        for (size_t i = CANARY + used; i < sizeof bytes; ++i)
            ASSERT_EQ(bytes[i], '@') << "byte " << i - CANARY;
    }
};

// Runs rt::sprintf and checks the count, the text, the NUL and the canaries together.
template <typename... Arguments>
void expect_sprintf(const char* expected, const char* format, Arguments... arguments) {
    Destination destination;
    const int count = rt::sprintf(destination.area(), format, arguments...);
    const size_t length = std::strlen(expected);
    EXPECT_EQ(count, static_cast<int>(length)) << "format \"" << format << "\"";
    EXPECT_EQ(std::string(destination.area(), length), expected) << "format \"" << format << "\"";
    EXPECT_EQ(destination.area()[length], '\0') << "format \"" << format << "\"";
    destination.expect_untouched_outside(length + 1);
}

template <typename... Arguments>
void expect_host_agrees(const char* expected, const char* format, Arguments... arguments) {
    char host[AREA];
    std::snprintf(host, sizeof host, format, arguments...);
    EXPECT_STREQ(host, expected) << "host snprintf, format \"" << format << "\"";
}

struct IntRow {
    const char* format;
    int arguments[3];  // as many as the format reads; the rest are ignored
    const char* expected;
    bool iso;
};

const IntRow int_rows[] = {
    // the plain "%d" short path writes what the general path writes
    {"%d", {0}, "0", ISO},
    {"%d", {-2147483647 - 1}, "-2147483648", ISO},
    {"%i", {-2147483647 - 1}, "-2147483648", ISO},
    {"<%d|%d>", {12, -3}, "<12|-3>", ISO},
    // unsigned, octal and hexadecimal read the 32-bit pattern
    {"%u", {-1}, "4294967295", ISO},
    {"%o", {8}, "10", ISO},
    {"%x", {-10}, "fffffff6", ISO},
    {"%X", {0xabcdef}, "ABCDEF", ISO},
    {"%x", {0}, "0", ISO},
    // width, left-justify and the zero flag
    {"%5d", {42}, "   42", ISO},
    {"%-5d|", {42}, "42   |", ISO},
    {"%05d", {42}, "00042", ISO},
    {"%05d", {-42}, "-0042", ISO},
    {"%2d", {12345}, "12345", ISO},
    {"%8.5d", {42}, "   00042", ISO},
    {"%08.5d", {42}, "   00042", ISO},
    {"%02hx", {5}, "05", ISO},
    {"%02hx", {0}, "00", ISO},
    {"%02hx", {255}, "ff", ISO},
    // the zero flag acts through the precision, also with left-justify
    {"%-05d|", {42}, "00042|", ENGINE},
    {"%0-5d|", {42}, "00042|", ENGINE},
    // the precision counts the sign
    {"%.5d", {-42}, "-0042", ENGINE},
    {"%.5d", {42}, "00042", ISO},
    {"%.0d", {0}, "0", ENGINE},
    {"%.d", {7}, "7", ISO},
    // sign flags: none for zero, and space wins over plus
    {"%+d", {5}, "+5", ISO},
    {"%+d", {-5}, "-5", ISO},
    {"%+5d", {5}, "   +5", ISO},
    {"%+05d", {5}, "+0005", ISO},
    {"% d", {5}, " 5", ISO},
    {"%+d", {0}, "0", ENGINE},
    {"% d", {0}, "0", ENGINE},
    {"% +d", {5}, " 5", ENGINE},
    {"%+ d", {-5}, "-5", ISO},
    {"%+u", {5}, "5", ISO},
    // alternate forms: no prefix for zero; the prefix counts in the precision
    {"%#x", {0}, "0", ISO},
    {"%#x", {255}, "0xff", ISO},
    {"%#X", {255}, "0XFF", ISO},
    {"%#.4x", {31}, "0x001f", ISO},
    {"%#8x", {31}, "    0x1f", ISO},
    {"%#08x", {31}, "0x00001f", ISO},
    {"%#o", {8}, "010", ISO},
    {"%#o", {0}, "0", ISO},
    {"%#.4o", {8}, "00010", ENGINE},
    // 'h' changes nothing: every integer is read whole
    {"%hx", {0x10005}, "10005", ENGINE},
    {"%hd", {65541}, "65541", ENGINE},
    // '*' width and precision
    {"%*d", {5, 42}, "   42", ISO},
    {"%-*d|", {5, 42}, "42   |", ISO},
    {"%*d|", {-5, 42}, "42|", ENGINE},
    {"%.*d", {-1, 42}, "42", ISO},
    {"%.*d", {4, 42}, "0042", ISO},
    {"%0*d", {4, 7}, "0007", ISO},
    {"%*.*d", {6, 3, 7}, "   007", ISO},
    // characters
    {"%c", {'A'}, "A", ISO},
    {"%c", {0x141}, "A", ISO},
    {"%C", {'A'}, "A", ENGINE},
    {"%3c", {'x'}, "  x", ISO},
    {"%-3c|", {'x'}, "x  |", ISO},
    {"%03c", {'x'}, "00x", ENGINE},
    {"[%c]", {0}, "[]", ENGINE},
    {"[%2c]", {0}, "[  ]", ENGINE},
    // conversion specifications without a conversion character write that character
    {"%%", {}, "%", ISO},
    {"%d%%%d", {1, 2}, "1%2", ISO},
    {"%5%|", {}, "%|", ENGINE},
    {"%y%d", {7}, "y7", ENGINE},
    {"%-ly|", {}, "y|", ENGINE},
    // a format ending inside a conversion specification stops there
    {"ab%", {}, "ab", ENGINE},
    {"ab%-5", {}, "ab", ENGINE},
    {"%", {}, "", ENGINE},
};

TEST(Format, IntegerAndCharacterTable) {
    for (const IntRow& row : int_rows) {
        expect_sprintf(row.expected, row.format, row.arguments[0], row.arguments[1],
                       row.arguments[2]);
    }
}

TEST(Format, IntegerTableAgreesWithTheHostWhereMarked) {
    for (const IntRow& row : int_rows) {
        if (row.iso)
            expect_host_agrees(row.expected, row.format, row.arguments[0], row.arguments[1],
                               row.arguments[2]);
    }
}

struct StringRow {
    const char* format;
    const char* argument;
    const char* expected;
    bool iso;
};

const StringRow string_rows[] = {
    {"%s", "sort", "sort", ISO},
    {"%s", "", "", ISO},
    {"%8s", "sort", "    sort", ISO},
    {"%-8s|", "sort", "sort    |", ISO},
    {"%08s", "sort", "0000sort", ENGINE},
    {"%-08s|", "sort", "sort    |", ENGINE},
    {"%2s", "sort", "sort", ISO},
    {"%.2s", "sort", "so", ISO},
    {"%.0s|", "sort", "|", ISO},
    {"%6.2s|", "sort", "    so|", ISO},
    {"%S", "a record", "a record", ENGINE},
};

TEST(Format, StringTable) {
    for (const StringRow& row : string_rows) {
        expect_sprintf(row.expected, row.format, row.argument);
        if (row.iso) expect_host_agrees(row.expected, row.format, row.argument);
    }
    expect_sprintf("free(0x1f) failed", "%sfree(0x%x) failed", "", 0x1f);
}

TEST(Format, LongAndPointerArgumentsAreReadAtTheirCWidth) {
    const bool long_64 = sizeof(long) == 8;  // 32 bits on Windows, even 64-bit Windows
    expect_sprintf(long_64 ? "-9223372036854775808" : "-2147483648", "%ld", LONG_MIN);
    expect_sprintf(long_64 ? "18446744073709551615" : "4294967295", "%lu", ULONG_MAX);
    expect_sprintf(long_64 ? "fffffffffffffff6" : "fffffff6", "%lx", -10L);
    expect_sprintf(long_64 ? "01777777777777777777777" : "037777777777", "%#lo", ULONG_MAX);  // the longest digit run
    expect_sprintf(long_64 ? "5000000000 7" : "4000000000 7", "%lu %d",
                   static_cast<unsigned long>(long_64 ? 5000000000ULL : 4000000000ULL), 7);
    expect_sprintf("1234", "%p", reinterpret_cast<void*>(0x1234));
    const bool pointer_64 = sizeof(void*) == 8;
    expect_sprintf(pointer_64 ? "0x123456789a" : "0x3456789a", "%#p",
                   reinterpret_cast<void*>(static_cast<uintptr_t>(0x123456789aULL)));
    expect_sprintf("x 1", "%Lc %d", 'x', 1);
}

TEST(Format, FloatingConversionsWriteNoFloatsAndConsumeTheirArgument) {
    expect_sprintf("NO FLOATS 7", "%e %d", 1.5, 7);
    expect_sprintf("NO FLOATS|NO FLOATS|NO FLOATS|NO FLOATS 3", "%E|%f|%g|%G %d", 1.0, 2.0, 3.0,
                   4.0, 3);
    expect_sprintf("NO FLOATS|", "%20.3f|", 1.0);  // no width fill
    expect_sprintf("NO FLOATS 9", "%Lf %d", 2.5L, 9);
}

TEST(Format, CountConversionStoresTheCountSoFar) {
    int first = -1;
    int second = -1;
    long wide = -1;
    expect_sprintf("abc def", "abc%n d%nef%ln", &first, &second, &wide);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 5);
    EXPECT_EQ(wide, 7);
}

TEST(Format, NullStringIsShownNotFollowed) {
    expect_sprintf("[(null)]", "[%s]", static_cast<const char*>(nullptr));
}

TEST(Format, LongOutputAndNewlinesInMemory) {
    std::string expected = std::string(1500, ' ') + "7\nline\n";
    expect_sprintf(expected.c_str(), "%1501d\nline\n", 7);
    // Pads go out in blocks: the same bytes across and at block ends.
    expected = "ab" + std::string(598, ' ') + "|" + std::string(255, '0') + "x|" + std::string(256, '0') + "7";
    expect_sprintf(expected.c_str(), "%-600s|%0256s|%0257d", "ab", "x", 7);
}

// A catalog's wording replaces a default only when it takes the default's arguments.
TEST(Format, CatalogWordingMustTakeTheDefaultsArguments) {
    struct Row {
        const char* wording;
        const char* default_wording;
        bool agrees;
    } rows[] = {
        // the same conversions, in order; flags, widths, literal text and %% are free
        {"", "", true},
        {"autre chose", "plain words", true},
        {"x %s y", "%s", true},
        {"%-10s|%5.3d|%#x", "%s %d %x", true},
        {"100%% %s", "%s", true},
        {"%%s", "", true},
        {"%hd", "%d", true},  // 'h' changes nothing that is read
        {"%lu", "%lu", true},
        {"%*d", "%*d", true},
        {"%q%s", "%s", true},  // a character that is no conversion writes itself
        {"at the end %", "", true},
        {"%1000d|%.1000s", "%d%s", true},
        // another conversion, modifier, order or count
        {"%s", "%c", false},
        {"%S", "%s", false},
        {"%d %s", "%s %d", false},
        {"%d", "%ld", false},
        {"%lu", "%u", false},
        {"%Ld", "%ld", false},
        {"%s", "%s %s", false},
        {"%s %s", "%s", false},
        {"%s %lx.%lx", "%s", false},
        // '*' takes an argument of its own
        {"%*d", "%d", false},
        {"%d", "%*d", false},
        {"%.*s", "%s", false},
        {"%*q", "", false},
        // never %n, never a field wider than 1000
        {"%n", "%n", false},
        {"%s%n", "%s", false},
        {"%1001d", "%d", false},
        {"%.1001s", "%s", false},
        {"%999999999d", "%d", false},
        {"%99999999999999999999s", "%s", false},
        {"%2000%", "", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(rt::conversions_agree(row.wording, row.default_wording), row.agrees)
            << '"' << row.wording << "\" for \"" << row.default_wording << '"';
}

TEST(Format, SnprintfCutsAndStillCounts) {
    struct Row {
        size_t size;
        const char* format;
        const char* expected;
    };
    const Row rows[] = {
        {8, "0123456789", "0123456"},
        {8, "abcdefg\nx", "abcdefg"},  // a line feed at the bound is dropped too
        {8, "ab\ncd", "ab\ncd"},
        {1, "abc", ""},
        {4, "%08x", "000"},
    };
    for (const Row& row : rows) {
        Destination destination;
        const int count = rt::snprintf(destination.area(), row.size, row.format, 0x1f);
        char host[64];
        EXPECT_EQ(count, std::snprintf(host, sizeof host, row.format, 0x1f)) << row.format;
        EXPECT_STREQ(destination.area(), row.expected) << row.format;
        destination.expect_untouched_outside(std::strlen(row.expected) + 1);
    }
    Destination untouched;
    EXPECT_EQ(rt::snprintf(untouched.area(), 0, "%s", "text"), 4);
    untouched.expect_untouched_outside(0);
}

// Output to a stream: the standard output record is pointed at memory for the test.
class StreamOutput : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = *rt::stdout_stream;
        rt::stream_open_string(buffer_, sizeof buffer_ - 1, "w", rt::stdout_stream);
    }
    void TearDown() override { *rt::stdout_stream = saved_; }
    std::string written() const {
        return std::string(
            buffer_, static_cast<size_t>(reinterpret_cast<const char*>(rt::stdout_stream->cur) - buffer_));
    }

    char buffer_[256] = {};
    rt::Stream saved_;
};

TEST_F(StreamOutput, PrintfAndFprintfWriteThroughTheStream) {
    EXPECT_EQ(rt::printf("%s: %d\n", "lines", 3), 9);
    EXPECT_EQ(rt::fprintf(rt::stdout_stream, "%-4s|\n", "ab"), 6);
    EXPECT_EQ(written(), "lines: 3\nab  |\n");
}

// Runs of text cross the stream buffer's end and line feeds at every offset within a word.
TEST(FileOutput, LongTextsAndLineFeedsReachTheFileIntact) {
    const ScratchDir scratch;
    const std::string path = scratch.path("out");
    for (const char* mode : {"w", "wt"}) {
        rt::Stream* stream = rt::fopen(path.c_str(), mode);
        ASSERT_NE(stream, nullptr) << mode;
        std::string expected;
        int total = 0;
        for (int line = 0; line < 40; ++line) {
            std::string text(static_cast<size_t>(line * 37 % 300), static_cast<char>('a' + line % 26));
            if (line % 3 == 0 && !text.empty()) text[static_cast<size_t>(line) % text.size()] = '\n';
            total += rt::fprintf(stream, "%s|%*d\n", text.c_str(), line * 11, line);
            char number[512];
            std::snprintf(number, sizeof number, "%*d", line * 11, line);
            expected += text + "|" + number + "\n";
        }
        EXPECT_EQ(rt::fclose(stream), 0);
        EXPECT_EQ(total, static_cast<int>(expected.size()));
        if (std::string(mode) == "wt" || platform::TEXT_MODE_BY_DEFAULT) {
            std::string with_cr;
            for (char c : expected) with_cr += c == '\n' ? std::string("\r\n") : std::string(1, c);
            expected = with_cr;
        }
        std::ifstream file(path, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(written, expected) << mode;
    }
}

TEST(FileOutput, FailedCharactersStillCount) {
    rt::Stream failing{};
    failing.fd = 99;  // not open
    failing.flags = rt::ST_INUSE | rt::ST_BUFSET;  // unbuffered: each put is a write
    failing.unget = failing.lookahead = -1;
    EXPECT_EQ(rt::fprintf(&failing, "%s %d\n", "lost", 12), 8);
    EXPECT_NE(failing.flags & rt::ST_ERR, 0u);
}

}  // namespace
