/*
 * Checks diagnostic printing and message lookup with the standard error stream redirected into
 * memory. The Diagnostics fixture saves the stderr record and prog_name, points stderr at a buffer
 * through stream_open_string, and afterwards restores both and clears errnum; written() returns
 * what reached the buffer. The other tests call msg_resolve, msg_get, strerror, strdup and
 * strdup_diag directly, and check that the lookups keep errnum unchanged.
 */
#include "rt/diag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rt/error.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "rt/string.h"
#include "stdio_impl.h"

namespace {

// Its decimal value, 2147418112, is what diag_print must show after "errno = " when no text
// exists.
constexpr int NO_SYSTEM_TEXT = 0x7FFF0000;  // no platform error has this code

// The standard error record is pointed at memory while a case runs.
class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override {
        saved_stream_ = *rt::stderr_stream;
        saved_prog_name_ = rt::prog_name;
        // The buffer's last byte is kept out of the stream.
        rt::stream_open_string(buffer_, sizeof buffer_ - 1, "w", rt::stderr_stream);
    }
    void TearDown() override {
        *rt::stderr_stream = saved_stream_;
        rt::prog_name = saved_prog_name_;
        rt::errnum = 0;
    }
    std::string written() const {
        // Counts the bytes between the buffer's start and the stream's cur pointer, so no
        // terminator is needed.
        return std::string(
            buffer_, static_cast<size_t>(reinterpret_cast<const char*>(rt::stderr_stream->cur) - buffer_));
    }
    void clear() { rt::stream_open_string(buffer_, sizeof buffer_ - 1, "w", rt::stderr_stream); }

    char buffer_[1024] = {};
    rt::Stream saved_stream_;
    const char* saved_prog_name_;
};

// ": " and the system's text, or ": errno = N" when it has none.
std::string error_suffix(int code) {
    // Gives rows whose system text differs by host an expectation that holds on every host.
    const std::string text = rt::strerror(code);
    return text.empty() ? ": errno = " + std::to_string(code) : ": " + text;
}

TEST_F(Diagnostics, PrintTable) {
    struct Row {
        const char* prog_name;
        int error;
        const char* format;
        const char* argument;
        std::string expected;
    };
    const Row rows[] = {
        {"sort", rt::E_NO_SPACE, "3581##!memory allocation failure", nullptr,
         "sort: memory allocation failure: no space left on device\n"},
        {nullptr, 0, "input file \"%s\"", "a.txt", "input file \"a.txt\"\n"},
        {"sort", 0, "3697##Badly formed sort key position \"%s\"", "1.x",
         "sort: Badly formed sort key position \"1.x\"\n"},
        {"sort", 0, "-position \"%s\" must follow +position", "-2",
         "sort: -position \"-2\" must follow +position\n"},
        {"sort", rt::E_INTERRUPT, "3706##!read error on file \"%s\"", "a.txt",
         "sort: read error on file \"a.txt\": interrupt\n"},
        {"sort", -10, "!odd", nullptr, "sort: odd: Unknown error #fffffff6\n"},
        {"sort", 1106, "3696##!write error on file \"%s\"", "t",
         "sort: write error on file \"t\": Unsupported block size on write, or incorrect block "
         "size on read\n"},
        {"sort", 6, "3706##!read error on file \"%s\"", "a.txt",
         "sort: read error on file \"a.txt\"" + error_suffix(6) + "\n"},
        {"sort", 0, "!zero", nullptr, "sort: zero" + error_suffix(0) + "\n"},
        {"sort", NO_SYSTEM_TEXT, "!none", nullptr, "sort: none: errno = 2147418112\n"},
        {"sort", 0, "5##a \"!\" inside", nullptr, "sort: a \"!\" inside\n"},
    };
    // The rows show the rules. A leading "N##" number is dropped, "name: " comes first only when
    // prog_name is set, a "!" opening the text appends ": " and the text for errnum, and a newline
    // ends the line. A "!" elsewhere, as in the last row, is printed as text.
    for (const Row& row : rows) {
        clear();
        rt::prog_name = row.prog_name;
        rt::errnum = row.error;
        // diag_print returns the final newline and must leave errnum as it found it.
        EXPECT_EQ(rt::diag_print(row.format, row.argument), '\n');
        EXPECT_EQ(written(), row.expected);
        EXPECT_EQ(rt::errnum, row.error) << row.format;
    }
}

TEST_F(Diagnostics, ErrorNumberSurvivesAFailingOutput) {
    *rt::stderr_stream = rt::Stream{};
    rt::stderr_stream->fd = 99;  // not open: every write fails and sets the error number
    rt::stderr_stream->flags = rt::ST_INUSE | rt::ST_BUFSET;  // unbuffered
    rt::stderr_stream->unget = rt::stderr_stream->lookahead = -1;
    rt::prog_name = "sort";
    rt::errnum = rt::E_NO_SPACE;
    // With every write failing, diag_print returns EOF_CHAR and sets ST_ERR, yet errnum still
    // holds E_NO_SPACE afterwards.
    EXPECT_EQ(rt::diag_print("3581##!memory allocation failure"), rt::EOF_CHAR);
    EXPECT_NE(rt::stderr_stream->flags & rt::ST_ERR, 0u);
    EXPECT_EQ(rt::errnum, rt::E_NO_SPACE);
}

TEST(Messages, ResolveNumberedTexts) {
    struct Row {
        const char* text;
        const char* wording;  // null: the text itself comes back
    };
    const Row rows[] = {
        {"0##illegal seek", "illegal seek"},
        {"177##[standard input]", "[standard input]"},
        {"3581##!memory allocation failure", "!memory allocation failure"},
        {"  0x1F##hexadecimal", "hexadecimal"},
        {"99999999999##too large a number", "too large a number"},
        {"input file \"%s\"", nullptr},
        {"-position \"%s\" must follow +position\n", nullptr},
        {"12#x", nullptr},
        {"12 ##x", nullptr},
        {"", nullptr},
    };
    for (const Row& row : rows) {
        rt::errnum = 5;
        // A recognised prefix is leading spaces, a decimal or 0x number of any length, and then
        // "##"; the result points just past it. Anything else, including "12#x", "12 ##x" and "",
        // returns the very same pointer, which EXPECT_EQ compares.
        const char* resolved = rt::msg_resolve(row.text);
        if (row.wording == nullptr) {
            EXPECT_EQ(resolved, row.text);
        } else {
            EXPECT_STREQ(resolved, row.wording);
        }
        EXPECT_EQ(rt::errnum, 5) << row.text;
    }
}

TEST(Messages, GetReturnsTheDefaultAndKeepsTheErrorNumber) {
    const char* text = "Begin collecting sorted runs...\n";
    rt::errnum = rt::E_INTERRUPT;
    // msg_get must return the given default pointer itself, not a copy.
    EXPECT_EQ(rt::msg_get(1783, text, "I"), text);
    EXPECT_EQ(rt::errnum, rt::E_INTERRUPT);
}

TEST(Messages, ErrorTexts) {
    struct Row {
        int code;
        const char* text;
    };
    const Row rows[] = {
        {-1, "unknown error"},
        {-2, "name too long"},
        {-3, "illegal seek"},
        {-4, "argument too large"},
        {-5, "result too large"},
        {-6, "no such process"},
        {-7, "no space left on device"},
        {-8, "directory not empty"},
        {-9, "interrupt"},
        {-10, "Unknown error #fffffff6"},
        {-2147483647 - 1, "Unknown error #80000000"},
        {1106, "Unsupported block size on write, or incorrect block size on read"},
        {NO_SYSTEM_TEXT, ""},
    };
    // Codes -1 to -9 have fixed texts. Other unlisted negative codes print as "Unknown error #"
    // and eight hex digits of their 32-bit value, so -10 shows as fffffff6.
    for (const Row& row : rows) EXPECT_STREQ(rt::strerror(row.code), row.text) << row.code;
    EXPECT_STRNE(rt::strerror(2), "") << "file not found has a system text";
}

TEST(Messages, StrdupCopies) {
    const char* text = "[standard output]";
    char* copy = rt::strdup(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    // strdup_diag of an empty text still returns a new empty string, released with rt::free like
    // the strdup copy.
    char* reported = rt::strdup_diag("");
    ASSERT_NE(reported, nullptr);
    EXPECT_STREQ(reported, "");
    rt::free(copy);
    rt::free(reported);
}

}  // namespace
