// ReadRecord, the record reader of the check and merge modes and of the tapes: what each
// line gives in the buffer, what it returns and how it counts lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rt/diag.h"
#include "rt/stdio.h"
#include "platform_traits.h"
#include "records.h"
#include "support.h"
#include "../runtime/scratch_files.h"

namespace {

struct Read {
    std::string record;
    long returned;
};

// Reads content to its end with ReadRecord; maxrec sets the buffer. The file goes into the
// caller's scratch folder, which a death test's child cannot leave behind.
std::vector<Read> read_all(const ScratchDir& scratch, const std::string& content, uint32_t maxrec, int raw) {
    std::string path = scratch.path("in");
    write_host_file(path, content);
    options.maxrec = maxrec;
    rt::Stream* s = rt::fopen(path.c_str(), "r");
    EXPECT_NE(s, nullptr);
    std::vector<char> buffer(maxrec + 1, 'q');
    std::vector<Read> reads;
    LineCount = 0;
    for (long n; (n = ReadRecord(buffer.data(), s, "in", raw)) != 0;) reads.push_back({buffer.data(), n});
    rt::fclose(s);
    return reads;
}

bool operator==(const Read& a, const Read& b) { return a.record == b.record && a.returned == b.returned; }
void PrintTo(const Read& r, std::ostream* os) { *os << "{\"" << r.record << "\", " << r.returned << "}"; }

TEST(ReadRecord, LineMode) {
    struct Case {
        const char* name;
        std::string content;
        uint32_t maxrec;
        std::vector<Read> expected;
    };
    const std::string long_line(3000, 'x');
    const Case cases[] = {
        {"empty input", "", 5, {}},
        {"lines count their newline", "ab\n\nc\n", 5, {{"ab", 3}, {"", 1}, {"c", 2}}},
        {"no final newline: its length", "ab\ncd", 5, {{"ab", 3}, {"cd", 2}}},
        {"exactly maxrec kept", "abcde\n", 5, {{"abcde", 6}}},
        // a cut line returns the bytes it took: never 0, which would mean the end
        {"one more is cut, rest of the line dropped", "abcdef\nz\n", 5, {{"abcde", 7}, {"z", 2}}},
        {"cut at the end of input", "abcdefgh", 5, {{"abcde", 8}}},
        {"maxrec 0", "a\n\n", 0, {{"", 2}, {"", 1}}},
        {"longer than a stream buffer", long_line + "\nb\n", 2048,
         {{long_line.substr(0, 2048), 3001}, {"b", 2}}},
        // a text-mode host takes CR LF for one newline
        {"carriage returns before a newline", "a\r\n", 5,
         {platform::TEXT_MODE_BY_DEFAULT ? Read{"a", 2} : Read{"a\r", 3}}},
    };
    ScratchDir scratch;
    for (const Case& c : cases) {
        EXPECT_EQ(read_all(scratch, c.content, c.maxrec, 0), c.expected) << c.name;
        EXPECT_EQ(LineCount, c.expected.size()) << c.name;
    }
}

TEST(ReadRecord, RawModeTakesTapeRecordsAsTheyStand) {
    std::vector<Read> expected{{"ab", 3}, {"", 1}, {"x", 1}};
    ScratchDir scratch;
    EXPECT_EQ(read_all(scratch, std::string("ab\n\nx"), 5, 1), expected);
    EXPECT_EQ(read_all(scratch, std::string("a\0b\n", 4), 5, 1), (std::vector<Read>{{"a", 4}}));
}

TEST(ReadRecordDeath, NulByteIsBinaryInput) {
    rt::prog_name = "sort";
    ScratchDir scratch;
    EXPECT_EXIT(read_all(scratch, std::string("ok\na\0b\n", 7), 5, 0), testing::ExitedWithCode(2),
                "^sort: file \"in\" is binary\n$");
}

}  // namespace
