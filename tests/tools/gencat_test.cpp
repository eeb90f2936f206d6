// The catalog compiler in-process: the bytes it writes, the texts it decodes, the errors it
// reports, and catalogs read back through catgets, the French one included. Its command
// line is covered by tests/cli/gencat.cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gencat.h"
#include "portable.h"
#include "rt/nl_types.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// TEST_SOURCE_DIR is a string literal macro, joined with the relative path at compile time.
const std::string FRENCH_SOURCE = TEST_SOURCE_DIR "/../catalogs/fr/zeq.msg";
// catgets returns this pointer's text when a set or message is not found, so comparing against it
// detects missing messages.
const char* const DEFAULT = "<default>";
// The length argument keeps the trailing NUL, making the magic nine bytes, which is why the first
// text in every layout row starts at offset 9.
const std::string MAGIC("<gencat>\0", 9);

// 32-bit little-endian words, as the catalog stores its numbers and offsets.
std::string words(std::initializer_list<uint32_t> values) {
    // Least significant byte first: words({1, 9}) gives the bytes 01 00 00 00 09 00 00 00.
    std::string out;
    for (uint32_t value : values)
        for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(value >> shift & 0xFF);
    return out;
}

using Sources = std::vector<std::pair<std::string, std::string>>;  // name, text

// Every source is parsed into one catalog in the given order, so a later source replaces an
// earlier one's messages; a parse failure leaves by gencat::CatalogError.
std::string compile(const Sources& sources) {
    gencat::Catalog catalog;
    for (const auto& [name, text] : sources) gencat::parse_source(text, name, catalog);
    return gencat::write_catalog(catalog);
}

// The name "src.msg" is the prefix that every expected error in RejectsBadSources starts with.
std::string compile(const std::string& source) { return compile({{"src.msg", source}}); }

// The error as gencat reports it (after "gencat: "), or "" when source compiles.
std::string error_of(const std::string& source) {
    // Builds "file:line: text", leaving out ":line" when the line is 0 and the whole prefix when
    // the file is empty, as for the too-many-sets row.
    try {
        compile(source);
    } catch (const gencat::CatalogError& error) {
        std::string where = error.file;
        if (error.line > 0) where += ":" + std::to_string(error.line);
        return (where.empty() ? "" : where + ": ") + error.what();
    }
    return "";
}

// Catalog bytes in a file, opened with catopen for the test's lookups.
class OpenCatalog {
public:
    // The file name depends only on the process id, so two OpenCatalog objects alive at once would
    // share one file.
    explicit OpenCatalog(const std::string& bytes)
        : path_(fs::temp_directory_path() / ("gencat_test." + std::to_string(current_process_id()) + ".cat")) {
        std::ofstream(path_, std::ios::binary) << bytes;
        catalog_ = rt::catopen(path_.string().c_str(), rt::CAT_FROM_MESSAGES);
    }
    // The catalog is closed before its file is removed.
    ~OpenCatalog() {
        rt::catclose(catalog_);
        fs::remove(path_);
    }
    bool is_open() const { return catalog_ != rt::CATD_FAILED; }
    std::string text(int set, int number) const { return rt::catgets(catalog_, set, number, DEFAULT); }

private:
    fs::path path_;
    rt::nl_catd catalog_;
};

// In the second row the texts "e", "a", "b" follow the magic in set and message order, each pair
// holds a number and an offset, and the final pair ends with offset 39, where the pairs for sets 1
// and 3 begin; set 9, having no messages, is absent.
TEST(Gencat, WritesTheCatalogLayout) {
    struct Row {
        const char* name;
        std::string source;
        std::string bytes;
    } rows[] = {
        {"one message", "1 hi\n",
         MAGIC + "hi\0"s + words({1, 9}) + words({1, 12}) + words({0, 20})},
        {"sets and messages in ascending order, empty sets left out",
         "$set 3\n2 b\n1 a\n$set 9\n$set 1\n5 e\n",
         MAGIC + "e\0a\0b\0"s + words({5, 9}) + words({1, 11, 2, 13}) + words({1, 15, 3, 23}) +
             words({0, 39})},
        {"no messages", "$ nothing\n", MAGIC + words({0, 9})},
    };
    // The row name is printed only when its bytes differ.
    for (const Row& row : rows) EXPECT_EQ(compile(row.source), row.bytes) << row.name;
}

// One source with every form of text, each case in a message of its own.
const std::string TEXT_SOURCE =
    "$ every form of text\n"
    "1 hello world\n"
    "2   two blanks more  \n"
    "3 \n"                                       // separator, no text: an empty message
    "4 a\\nb\\tc\\\\d\\v\\b\\r\\f\n"
    "5 \\101\\60\\0101\\7x\\377\n"               // octal takes at most three digits
    "6 first\\\n  second\\\nthird\n"             // continued twice
    "7 next\n"
    "8 crlf\r\n"
    "9 \xc3\xa9%s\n"                             // bytes pass unchanged
    "2147483647 the largest\n"
    "10 old\n10 new\n"                           // the later one wins
    "11 gone\n11\n"                              // a number alone deletes
    "12 not quoted \"at all\"\n"
    "$quote \"\n"
    "20 \"  padded  \"  \n"
    "21 \"say \\\"hi\\\"\"\n"
    "22 \"\"\n"
    "23 not \"quoted\"\n"
    "$quote '\n"
    "24 'across \\\nlines'\n"
    "$quote\n"
    "25 \"kept\"\n"
    "$ comment\n$\n\n   \t\n"
    "26 after comments\n"
    "$set 2 a comment\n1 in two\n"
    "$set 3\n1 gone\n$delset 3 comment\n"
    "$set 4\n1 gone\n$delset 4\n$set 4\n2 new\n"
    "$set 1\n27 back in one\n"
    "28 " + std::string(2048, 'x') + "\n";

// Expected texts follow TEXT_SOURCE: message 5 reads \101 as 'A', \60 as '0', \0101 as \010 then
// '1', \7 then 'x', and \377 as 0xFF; message 6 joins continued lines keeping their leading
// blanks; message 8 loses its carriage return; 11 is deleted; 25, after a bare $quote, keeps its
// quotes.
TEST(Gencat, DecodesTexts) {
    OpenCatalog catalog(compile(TEXT_SOURCE));
    ASSERT_TRUE(catalog.is_open());
    struct Row {
        int set, number;
        std::string expected;
    } rows[] = {
        {1, 1, "hello world"}, {1, 2, "  two blanks more  "}, {1, 3, ""},
        {1, 4, "a\nb\tc\\d\v\b\r\f"}, {1, 5, "A0\b1\7x\xff"}, {1, 6, "first  secondthird"},
        {1, 7, "next"}, {1, 8, "crlf"}, {1, 9, "\xc3\xa9%s"}, {1, 2147483647, "the largest"},
        {1, 10, "new"}, {1, 11, DEFAULT}, {1, 12, "not quoted \"at all\""},
        {1, 20, "  padded  "}, {1, 21, "say \"hi\""}, {1, 22, ""}, {1, 23, "not \"quoted\""},
        {1, 24, "across lines"}, {1, 25, "\"kept\""}, {1, 26, "after comments"},
        {2, 1, "in two"}, {3, 1, DEFAULT}, {4, 1, DEFAULT}, {4, 2, "new"},
        {1, 27, "back in one"}, {1, 28, std::string(2048, 'x')},
    };
    for (const Row& row : rows)
        EXPECT_EQ(catalog.text(row.set, row.number), row.expected)
            << "set " << row.set << " message " << row.number;
}

TEST(Gencat, RejectsBadSources) {
    std::string many_sets;
    // 256 sets with one message each, one more than a catalog holds; the error names no file or
    // line, so error_of returns it bare.
    for (int set = 1; set <= 256; ++set) many_sets += "$set " + std::to_string(set) + "\n1 x\n";
    struct Row {
        std::string source;
        std::string error;
    } rows[] = {
        {"1 ok\nno number\n", "src.msg:2: expected a message number or a $ directive"},
        {"  1 indented\n", "src.msg:1: expected a message number or a $ directive"},
        {"12abc\n", "src.msg:1: expected a blank after the message number"},
        {"0 zero\n", "src.msg:1: message number 0 is out of range (1 to 2147483647)"},
        {"2147483648 big\n", "src.msg:1: message number out of range (1 to 2147483647)"},
        {"$set\n", "src.msg:1: expected a set number"},
        {"$set two\n", "src.msg:1: expected a set number"},
        {"$set 0\n", "src.msg:1: set number 0 is out of range (1 to 2147483647)"},
        {"$set 2x\n", "src.msg:1: unexpected text after the set number"},
        {"$delset\n", "src.msg:1: expected a set number"},
        {"$sets 2\n", "src.msg:1: unknown directive \"$sets\""},
        {"1 a\\qb\n", "src.msg:1: unknown escape sequence \"\\q\""},
        {"1 a\\\"b\n", "src.msg:1: unknown escape sequence \"\\\"\""},  // no quote character
        {"1 a\\0b\n", "src.msg:1: \\0 would end the message early"},
        {"1 a\\400\n", "src.msg:1: octal escape above \\377"},
        {"1 a\0b\n"s, "src.msg:1: NUL byte in a message"},
        {"$quote \"\n1 \"open\n2 x\n", "src.msg:2: missing closing quote"},
        {"$quote \"\n1 \"a\" b\n", "src.msg:2: unexpected text after the closing quote"},
        {"1 end\\", "src.msg:1: backslash at the end of the file continues nothing"},
        {"1 a\\\nb\n$bad\n", "src.msg:3: unknown directive \"$bad\""},  // continued lines count
        {"1 x\n2 " + std::string(2049, 'y') + "\n",
         "src.msg:2: message 2 is 2049 bytes long; at most 2048 are kept"},
        {many_sets, "too many sets: 256 (a catalog holds at most 255)"},
    };
    for (const Row& row : rows) EXPECT_EQ(error_of(row.source), row.error);
}

// Messages over two sources and several sets, one set spanning three table blocks.
TEST(Gencat, RoundTripThroughCatgets) {
    std::map<std::pair<int, int>, std::string> expected;
    std::string first = "$ first source\n";
    for (int set : {1, 7, 200}) {
        first += "$set " + std::to_string(set) + "\n";
        // Set 7 gets 2500 messages, numbered 3, 6, … 7500, which is what makes its table span
        // three blocks; sets 1 and 200 get three each.
        int count = set == 7 ? 2500 : 3;
        for (int number = 1; number <= count; ++number) {
            std::string text = "s" + std::to_string(set) + " m" + std::to_string(number);
            // The expected text holds a real tab where the source line holds the two characters
            // \t.
            expected[{set, number * 3}] = text + " %s\t!";
            first += std::to_string(number * 3) + " " + text + " %s\\t!\n";
        }
    }
    // The second source replaces a message and adds a set.
    std::string second = "$set 7\n300 replaced\n$set 8\n1 eight\n";
    // 300 is set 7's hundredth message, replaced by the second source.
    expected[{7, 300}] = "replaced";
    expected[{8, 1}] = "eight";

    OpenCatalog catalog(compile({{"a.msg", first}, {"b.msg", second}}));
    ASSERT_TRUE(catalog.is_open());
    for (const auto& [key, text] : expected) {
        ASSERT_EQ(catalog.text(key.first, key.second), text)
            << "set " << key.first << " message " << key.second;
        // Every key in the map is a multiple of three except set 8's message 1, so number + 1
        // (such as 301 or 2) is never defined and must give DEFAULT.
        ASSERT_EQ(catalog.text(key.first, key.second + 1), DEFAULT);
    }
}

// The wordings that sort can show, with their catalog numbers (set 1).
const std::map<int, std::string> SORT_MESSAGES = {
    {3, "input file \"%s\""},
    {177, "[standard input]"},
    {211, "[standard output]"},
    {219, "output file \"%s\""},
    {241, "Unknown option \"-%c\""},
    {478, "Only one \"-%c\" option allowed\n"},
    {549, "Missing character after -t\n"},
    {641, "unknown error"},
    {695, "argument too large"},
    {696, "result too large"},
    {697, "no such process"},
    {698, "no space left on device"},
    {699, "directory not empty"},
    {1081, "tempnam() error"},
    {1082, "tempfile error on \"%s\""},
    {1524, "Only one character allowed after -t\n"},
    {1774, "Usage: sort [-cmu] [-o outfile] [-y[kmem]] [-zmaxrec] [-dfiMnrb] [-t x]\n"
           "            [-k keydef] [file...]\n"},
    {1778, "Missing -o file\n"},
    {1780, "-position \"%s\" must follow +position\n"},
    {1783, "Begin collecting sorted runs...\n"},
    {1786, "In-memory sort took %lu bytes\n"},
    {1787, "Begin polyphase merge...\n"},
    {1788, "Polyphase merge finished\n"},
    {1789, "Cycle %d: %d runs to merge\n"},
    {1790, "Output tape has %d runs (%d dummy), len=%lu\n"},
    {2155, "Missing keydefinition after -k\n"},
    {3528, "file \"%s\" is binary"},
    {3581, "!memory allocation failure"},
    {3696, "!write error on file \"%s\""},
    {3697, "Badly formed sort key position \"%s\""},
    {3698, "Must specify number in \"-%c%s\""},
    {3699, "Mutually exclusive options: -o and -c"},
    {3700, "too many key field positions specified"},
    {3701, "key value in \"%s\" out of bounds"},
    {3702, "invalid key specification \"%s\""},
    {3703, "Option \"%c\" unknown in field \"%s\""},
    {3704, "file \"%s\": no newline at end of file"},
    {3705, "file \"%s\": line too long: limit %d -- truncated"},
    {3706, "!read error on file \"%s\""},
    {3707, "file \"%s\": line %lu: non-unique key in record:\n%S"},
    {3708, "file \"%s\": line %lu: not ordered properly at:\n%S"},
    {3709, "%s: tape %d has %d runs (%d dummy), len=%lu, seek=%lu\n"},
    {3710, "!temporary file error \"%s\""},
    {3711, "Record length in \"-%c%s\" too large: limit %d"},
    {4029, "name too long"},
    {4837, "interrupt"},
};

// What a translation must keep: the conversions in order, the leading "!", the final newline.
std::string shape(const std::string& text) {
    // Matches a '%', optional flags, width and precision, an optional 'l' and one letter or '%',
    // so "%-5d", "%lu" and "%%" each count as one conversion.
    static const std::regex conversion("%[-+ #0-9.]*l?[a-zA-Z%]");
    std::string result = text.starts_with("!") ? "!" : "";
    for (std::sregex_iterator it(text.begin(), text.end(), conversion), end; it != end; ++it)
        result += it->str();
    // Worked example: message 3707 gives "%s%lu%S", and message 1789 gives "%d%d\n" with its
    // trailing newline shown as the two characters \n.
    return result + (text.ends_with("\n") ? "\\n" : "");
}

TEST(Gencat, FrenchCatalogTranslatesEverySortMessage) {
    // Read in binary, so the file's bytes and line endings reach the parser unchanged.
    std::ifstream in(FRENCH_SOURCE, std::ios::binary);
    ASSERT_TRUE(in) << FRENCH_SOURCE;
    std::ostringstream source;
    source << in.rdbuf();
    OpenCatalog catalog(compile({{"zeq.msg", source.str()}}));
    ASSERT_TRUE(catalog.is_open());
    // Each sort message must exist in set 1, differ from the English wording and keep its shape.
    for (const auto& [number, wording] : SORT_MESSAGES) {
        std::string french = catalog.text(1, number);
        EXPECT_NE(french, DEFAULT) << number << " is missing";
        EXPECT_NE(french, wording) << number << " is not translated";
        EXPECT_EQ(shape(french), shape(wording)) << number << ": " << french;
    }
    EXPECT_EQ(catalog.text(1, 0), DEFAULT) << "message 0 is shared";
}

}  // namespace
