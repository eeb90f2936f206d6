/*
 * Tests the runtime's character tables and the routines built on them: the class table
 * rt::char_classes, the case table rt::case_partner, class names, strtol and atoi, mbtowc, the
 * case-folding string routines, and setlocale with its environment lookup. The expected tables
 * come from class_ranges and cp437_pairs, and cp437_class and cp437_partner rebuild every byte
 * from them. The Setlocale fixture clears every locale variable and sets all categories to POSIX
 * around each case. Table-driven cases call SetUp again for each row. Setting the CTYPE category
 * to a UTF-8 name clears the entries for bytes 0x80 to 0xFF, and the later tests follow that
 * change into fnmatch, strcasecmp and tolower_string.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform_traits.h"
#include "portable.h"
#include "rt/ctype.h"
#include "rt/error.h"
#include "rt/glob.h"
#include "rt/stdlib.h"
#include "rt/string.h"
#include "ctype_impl.h"

namespace {

// ---- character tables ---------------------------------------------------------------------

struct ClassRange {
    // Inclusive byte bounds of a run whose bytes all share one class entry.
    int first, last;
    // The class bits that each byte in the run must carry.
    uint16_t entry;
};

// The code-page-437 table by ranges, as the table is documented.
const ClassRange class_ranges[] = {
    {0x00, 0x08, 0x0040}, {0x09, 0x09, 0x0150}, {0x0A, 0x0D, 0x0050}, {0x0E, 0x1F, 0x0040},
    {0x20, 0x20, 0x0530}, {0x21, 0x2F, 0x0680}, {0x30, 0x39, 0x0604}, {0x3A, 0x40, 0x0680},
    {0x41, 0x46, 0x0E0A}, {0x47, 0x5A, 0x0E02}, {0x5B, 0x60, 0x0680}, {0x61, 0x66, 0x0E09},
    {0x67, 0x7A, 0x0E01}, {0x7B, 0x7E, 0x0680}, {0x7F, 0x7F, 0x0040}, {0x80, 0x80, 0x0E02},
    {0x81, 0x8D, 0x0E01}, {0x8E, 0x90, 0x0E02}, {0x91, 0x91, 0x0E01}, {0x92, 0x92, 0x0E02},
    {0x93, 0x98, 0x0E01}, {0x99, 0x9A, 0x0E02}, {0x9B, 0x9F, 0x0680}, {0xA0, 0xA4, 0x0E01},
    {0xA5, 0xA5, 0x0E02}, {0xA6, 0xA7, 0x0E01}, {0xA8, 0xAF, 0x0680}, {0xB0, 0xFF, 0x0400},
};

// char_classes is indexed by byte plus one: slot 0 is end of file and must be 0, so byte c is read
// at c + 1. char_class(c) must agree with the direct index.
TEST(CharClasses, MatchTheCodePageTableByRange) {
    EXPECT_EQ(rt::char_classes[0], 0) << "end of file";
    for (const ClassRange& range : class_ranges) {
        for (int c = range.first; c <= range.last; ++c) {
            EXPECT_EQ(rt::char_classes[c + 1], range.entry) << std::hex << "byte 0x" << c;
            EXPECT_EQ(rt::char_class(static_cast<unsigned char>(c)), range.entry);
        }
    }
}

// The code-page-437 letters with a partner of the other case.
const int cp437_pairs[][2] = {{0x80, 0x87}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
                              {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};

// Each listed pair must point both ways. ASCII letters differ by 32, e.g. 'A' (0x41) and 'a'
// (0x61).
TEST(CasePartner, PairsLettersOnlyAndBothWays) {
    for (const auto& pair : cp437_pairs) {
        EXPECT_EQ(rt::case_partner[pair[0]], pair[1]);
        EXPECT_EQ(rt::case_partner[pair[1]], pair[0]);
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        EXPECT_EQ(rt::case_partner[c], c + 32);
        EXPECT_EQ(rt::case_partner[c + 32], c);
    }
    // Letters with no partner of the other case map to themselves rather than to 0.
    const int own_partners[] = {0x83, 0x85, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x93, 0x95,
                                0x96, 0x97, 0x98, 0xA0, 0xA1, 0xA2, 0xA3, 0xA6, 0xA7};
    for (int c : own_partners) EXPECT_EQ(rt::case_partner[c], c) << std::hex << c;
    // A nonzero partner must appear exactly where the byte carries CC_LOWER or CC_UPPER, so
    // non-letters all map to 0.
    for (int c = 0; c < 256; ++c) {
        const bool letter_case = rt::char_classes[c + 1] & (rt::CC_LOWER | rt::CC_UPPER);
        EXPECT_EQ(rt::case_partner[c] != 0, letter_case) << std::hex << "byte 0x" << c;
    }
    EXPECT_EQ(rt::case_partner[0x8E], 0x84);
    // 0xE1 has no partner and only the CC_PRINT bit, so it counts as neither a letter nor a
    // graphic character.
    EXPECT_EQ(rt::case_partner[0xE1], 0);
    EXPECT_EQ(rt::char_class(0xE1), rt::CC_PRINT);
}

TEST(ClassNames, LookUpTheTwelveNamesOnly) {
    const char* names[] = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                           "lower", "print", "punct", "space", "upper", "xdigit"};
    // class_by_name numbers the names from 1 in this alphabetical order, e.g. "digit" is 5 and
    // "xdigit" is 12.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(rt::class_by_name(names[i]), i + 1) << names[i];
    // Matching is exact and case-sensitive: prefixes, plurals, other cases and the empty name all
    // give 0.
    for (const char* bad : {"", "Alpha", "alphas", "al", "blanks", "zzz", "xdigits", "word"}) {
        EXPECT_EQ(rt::class_by_name(bad), 0) << bad;
    }
}

TEST(ClassNames, CharInClassTestsAnyOfTheBits) {
    struct Row {
        int c;
        const char* name;
        bool expected;
    };
    const Row rows[] = {
        {'a', "alnum", true},   {'5', "alnum", true},   {'_', "alnum", false},
        {0x84, "alpha", true},  {0xE1, "alpha", false}, {'\t', "blank", true},
        {'\n', "blank", false}, {0x7F, "cntrl", true},  {' ', "graph", false},
        {0xE1, "print", true},  {0xE1, "graph", false}, {'f', "xdigit", true},
        {'F', "xdigit", true},  {'9', "xdigit", true},  {'g', "xdigit", false},
        {0x9B, "punct", true},  {'\v', "space", true},  {0x8E, "upper", true},
        {0x84, "lower", true},  {-1, "print", false},
    };
    // char_in_class is nonzero when the byte has any bit of the class. So 'a' and '5' are alnum,
    // 0xE1 is print but not graph, and -1 (end of file) is in no class.
    for (const Row& row : rows) {
        EXPECT_EQ(rt::char_in_class(row.c, rt::class_by_name(row.name)) != 0, row.expected)
            << row.c << " " << row.name;
    }
    // Class numbers outside 1 to 12 give 0.
    EXPECT_EQ(rt::char_in_class('a', 0), 0);
    EXPECT_EQ(rt::char_in_class('a', 13), 0);
    // Values outside -1 to 255 give 0 instead of reading past the table.
    EXPECT_EQ(rt::char_in_class(256, 8), 0);
    EXPECT_EQ(rt::char_in_class(-2, 4), 0);
}

// ---- strtol -------------------------------------------------------------------------------

struct StrtolRow {
    // Input string, read from its start.
    const char* text;
    // 0 asks strtol to detect the base from the prefix.
    int base;
    // The int result expected from rt::strtol.
    int value;
    int end;    // offset of the end pointer
    int error;  // errnum afterwards (set to 0 before)
};

// Each row runs with errnum cleared first. A base of 1 behaves like 0 here ("0X1f" gives 31), and
// digits beyond the base stop the scan: "102" in base 2 reads "10" for 2 and ends at 2. After an
// overflow the remaining digits are still consumed, so "99999999999x" ends at 11, on the x.
const StrtolRow strtol_rows[] = {
    // automatic base
    {"  -0x1A", 0, -26, 7, 0},
    {"0##x", 0, 0, 1, 0},
    {"017", 0, 15, 3, 0},
    {"0X1f", 1, 31, 4, 0},
    {"42abc", 0, 42, 2, 0},
    {"3581##!memory", 0, 3581, 4, 0},
    {"089", 0, 0, 1, 0},  // '8' is no octal digit
    // blanks, signs and the end when nothing is read: past the blanks, sign and prefix
    {"\t\n\v\f\r +7", 10, 7, 8, 0},
    {"  -", 10, 0, 3, 0},
    {"-position", 0, 0, 1, 0},
    {"+-5", 10, 0, 1, 0},
    {"0x", 16, 0, 2, 0},
    {"0xg", 0, 0, 2, 0},
    {"", 10, 0, 0, 0},
    // the 62-character alphabet
    {"z", 36, 35, 1, 0},
    {"Z", 36, 35, 1, 0},
    {"z", 10, 0, 0, 0},
    {"Zz", 36, 35 * 36 + 35, 2, 0},
    {"ff", 16, 255, 2, 0},
    {"0xFF", 16, 255, 4, 0},
    {"777", 8, 511, 3, 0},
    {"102", 2, 2, 2, 0},
    // limits: built negatively, any overflow gives INT_MAX with -5
    {"2147483647", 10, 2147483647, 10, 0},
    {"-2147483648", 10, INT32_MIN, 11, 0},
    {"2147483648", 10, 2147483647, 10, rt::E_RESULT_TOO_LARGE},
    {"-2147483649", 10, 2147483647, 11, rt::E_RESULT_TOO_LARGE},
    {"99999999999x", 10, 2147483647, 11, rt::E_RESULT_TOO_LARGE},
    {"-80000000", 16, INT32_MIN, 9, 0},
    {"80000000", 16, 2147483647, 8, rt::E_RESULT_TOO_LARGE},
    {"zzzzzzz", 36, 2147483647, 7, rt::E_RESULT_TOO_LARGE},
};

TEST(Strtol, Table) {
    for (const StrtolRow& row : strtol_rows) {
        rt::errnum = 0;
        char* end = nullptr;
        // The end offset and errnum are checked for each row, so a right value with a wrong end
        // still fails.
        EXPECT_EQ(rt::strtol(row.text, &end, row.base), row.value)
            << row.text << " base " << row.base;
        EXPECT_EQ(end - row.text, row.end) << row.text;
        EXPECT_EQ(rt::errnum, row.error) << row.text;
    }
}

// For a base outside 0 to 36 the result is 0 and the end pointer is not written at all.
TEST(Strtol, BadBaseLeavesEndUntouched) {
    const char* text = "12";
    for (int base : {-1, 37, 100}) {
        char* end = const_cast<char*>("untouched");
        char* before = end;
        EXPECT_EQ(rt::strtol(text, &end, base), 0);
        EXPECT_EQ(end, before);
    }
}

TEST(Strtol, AtoiIsDecimalWithoutEnd) {
    // atoi always reads base 10: " 0x10" stops at the x for 0, and "010" is ten, not octal eight.
    EXPECT_EQ(rt::atoi(" 0x10"), 0);
    EXPECT_EQ(rt::atoi("010"), 10);
    EXPECT_EQ(rt::atoi("-123 "), -123);
}

// ---- multibyte and string routines --------------------------------------------------------

TEST(Mbtowc, SingleByteConversion) {
    // The pattern fills every byte, so comparing the upper bits afterwards shows whether mbtowc
    // wrote more than the low byte.
    wchar_t wide = static_cast<wchar_t>(0x11223344);  // 16 bits wide on Windows
    const uint32_t untouched = static_cast<uint32_t>(wide) & 0xFFFFFF00u;
    // One byte is consumed per character, so the result is 1 even though two bytes are available.
    EXPECT_EQ(rt::mbtowc(&wide, "\xE9x", 2), 1);
    EXPECT_EQ(*reinterpret_cast<unsigned char*>(&wide), 0xE9);
    EXPECT_EQ(static_cast<uint32_t>(wide) & 0xFFFFFF00u, untouched) << "only one byte written";
    // A NUL byte converts to 0 and returns 0.
    EXPECT_EQ(rt::mbtowc(&wide, "", 1), 0);
    // A null destination still reports the length of the character.
    EXPECT_EQ(rt::mbtowc(nullptr, "a", 1), 1);
    // A null source or a length of 0 returns 0.
    EXPECT_EQ(rt::mbtowc(&wide, nullptr, 0), 0);
    EXPECT_EQ(rt::mbtowc(&wide, "a", 0), 0);
}

TEST(StringRoutines, CaseInsensitiveCompareFoldsToUpper) {
    struct Row {
        const char* a;
        const char* b;
        size_t n;  // SIZE_MAX: strcasecmp
        int sign;
    };
    const Row rows[] = {
        {"con", "CON", SIZE_MAX, 0},    {"abc", "abd", SIZE_MAX, -1}, {"ab", "abc", SIZE_MAX, -1},
        {"\x84", "\x8E", SIZE_MAX, 0},                              // a-umlaut in both cases
        {"\xE1", "\xE2", SIZE_MAX, -1}, {"a_", "A^", SIZE_MAX, 1},  // '_' (0x5F) after '^' (0x5E);
                                                                    // lower case would swap them
        {"[", "a", SIZE_MAX, 1},  // '[' (0x5B) after 'A' (0x41) once 'a' is folded up
        {"HELLOx", "helloY", 5, 0},     {"HELLOx", "helloY", 6, -1},  {"abc", "xyz", 0, 0},
    };
    // Only the sign of the result is compared; n equal to SIZE_MAX selects strcasecmp over
    // strncasecmp.
    for (const Row& row : rows) {
        int result =
            row.n == SIZE_MAX ? rt::strcasecmp(row.a, row.b) : rt::strncasecmp(row.a, row.b, row.n);
        EXPECT_EQ((result > 0) - (result < 0), row.sign) << row.a << " " << row.b << " " << row.n;
    }
    // Both bytes fold up before subtracting: 'a' becomes 'A', so the result is 0xE1 - 0x41.
    EXPECT_EQ(rt::strcasecmp("\xE1", "a"), 0xE1 - 'A') << "difference of the folded bytes";
}

TEST(StringRoutines, TolowerStringInPlace) {
    // The upper-case pair bytes 0x8E and 0x80 must lower to 0x84 and 0x87, while 0xE1 has no
    // partner and stays.
    char text[] = "File.TXT \x8E\x80\xE1";
    // The call lowers in place and returns its own argument.
    EXPECT_EQ(rt::tolower_string(text), text);
    EXPECT_STREQ(text, "file.txt \x84\x87\xE1");
    // A null string is passed straight back.
    EXPECT_EQ(rt::tolower_string(nullptr), nullptr);
}

TEST(StringRoutines, StrcmpIsUnsignedAndStrchrFindsTheNul) {
    // Bytes compare as unsigned, so 0xE1 sorts after 'a'.
    EXPECT_GT(rt::strcmp("\xE1", "a"), 0);
    EXPECT_LT(rt::strcmp("ab", "abc"), 0);
    EXPECT_EQ(rt::strcmp("same", "same"), 0);
    const char* text = "a#b\xE1";
    EXPECT_EQ(rt::strchr(text, '#'), text + 1);
    // The character argument is matched as an unsigned byte, so 0xE1 is found.
    EXPECT_EQ(rt::strchr(text, 0xE1), text + 3);
    // Searching for the NUL returns the terminator's address rather than null.
    EXPECT_EQ(rt::strchr(text, '\0'), text + 4);
    EXPECT_EQ(rt::strchr(text, 'z'), nullptr);
}

// ---- locale names -------------------------------------------------------------------------

const char* const variables[] = {"LC_CTYPE",    "LC_COLLATE",  "LC_TIME", "LC_NUMERIC",
                                 "LC_MONETARY", "LC_MESSAGES", "LC_ALL",  "LANG"};

// Starts each case from an empty locale environment and the POSIX names.
class Setlocale : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears every locale variable so rows start from an empty environment.
        for (const char* name : variables) unset_variable(name);
        // The asserted POSIX reset gives every category a known name before each case.
        ASSERT_NE(rt::setlocale(rt::CAT_ALL, "POSIX"), nullptr);
    }
    void TearDown() override {
        // Leaves no variable behind and restores POSIX for later tests, including the character
        // tables.
        for (const char* name : variables) unset_variable(name);
        rt::setlocale(rt::CAT_ALL, "POSIX");
    }
    // Queries categories 0 to CAT_ALL with a null name and joins them with single spaces; a name
    // ending in a blank therefore shows as two spaces.
    static std::string names() {
        std::string all;
        for (int category = 0; category <= rt::CAT_ALL; ++category) {
            if (category != 0) all += ' ';
            all += rt::setlocale(category, nullptr);
        }
        return all;
    }
};

TEST_F(Setlocale, FromTheEnvironment) {
    struct Row {
        // Index i holds the value of variables[i].
        const char* environment[8];  // values of LC_CTYPE ... LC_ALL, LANG; null = unset
        int category;
        const char* result;
        // Names of categories 0 to 6, the last being CAT_ALL.
        const char* names;  // categories 0 to 6 afterwards
    };
    // For CAT_ALL each category takes a non-blank LC_ALL, else its own variable, else LANG, else
    // POSIX. In the fourth row, LC_COLLATE=sv_SE, an empty LC_ALL and LANG=de_DE give sv_SE for
    // collation and de_DE for the others.
    const Row rows[] = {
        {{}, rt::CAT_ALL, "POSIX", "POSIX POSIX POSIX POSIX POSIX POSIX POSIX"},
        {{nullptr, nullptr, nullptr, nullptr, nullptr, "fr_FR", nullptr, "de_DE"},
         rt::CAT_ALL,
         "de_DE",
         "de_DE de_DE de_DE de_DE de_DE fr_FR de_DE"},
        {{"x", "y", "z", "u", "v", "w", "C", "de_DE"}, rt::CAT_ALL, "C", "C C C C C C C"},
        {{nullptr, "sv_SE", nullptr, nullptr, nullptr, nullptr, "", "de_DE"},
         rt::CAT_ALL,
         "de_DE",
         "de_DE sv_SE de_DE de_DE de_DE de_DE de_DE"},  // empty LC_ALL passed over
        {{"", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "de_DE"},
         rt::CAT_ALL,
         "",
         " de_DE de_DE de_DE de_DE de_DE "},  // empty category variable used as it is
        {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ""},
         rt::CAT_ALL,
         "",
         "      "},
        // one category: LC_ALL, its own variable, LANG, POSIX; an empty LC_ALL is taken
        {{nullptr, "sv_SE", nullptr, nullptr, nullptr, nullptr, "C", "de_DE"},
         rt::CAT_COLLATE,
         "C",
         "POSIX C POSIX POSIX POSIX POSIX POSIX"},
        {{nullptr, "sv_SE", nullptr, nullptr, nullptr, nullptr, nullptr, "de_DE"},
         rt::CAT_COLLATE,
         "sv_SE",
         "POSIX sv_SE POSIX POSIX POSIX POSIX POSIX"},
        {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "de_DE"},
         rt::CAT_MESSAGES,
         "de_DE",
         "POSIX POSIX POSIX POSIX POSIX de_DE POSIX"},
        {{nullptr, "sv_SE", nullptr, nullptr, nullptr, nullptr, "", "de_DE"},
         rt::CAT_COLLATE,
         "",
         "POSIX  POSIX POSIX POSIX POSIX POSIX"},
        // blanks after a value are no part of the name (cmd keeps the one before "&&")
        {{nullptr, nullptr, nullptr, nullptr, nullptr, "fr_FR\t", nullptr, "de_DE "},
         rt::CAT_ALL,
         "de_DE",
         "de_DE de_DE de_DE de_DE de_DE fr_FR de_DE"},
        {{nullptr, "sv_SE", nullptr, nullptr, nullptr, nullptr, " \t ", "de_DE"},
         rt::CAT_ALL,
         "de_DE",
         "de_DE sv_SE de_DE de_DE de_DE de_DE de_DE"},  // LC_ALL of blanks passed over
        {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "C  ", nullptr},
         rt::CAT_ALL,
         "C",
         "C C C C C C C"},
        {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, " de DE "},
         rt::CAT_MESSAGES,
         " de DE",
         "POSIX POSIX POSIX POSIX POSIX  de DE POSIX"},  // blanks before and inside stay
        {{nullptr, "sv_SE  ", nullptr, nullptr, nullptr, nullptr, nullptr, "de_DE"},
         rt::CAT_COLLATE,
         "sv_SE",
         "POSIX sv_SE POSIX POSIX POSIX POSIX POSIX"},
    };
    for (const Row& row : rows) {
        // SetUp runs again for each row to drop the previous row's variables and return to POSIX;
        // the fixture's own TearDown runs only once at the end.
        SetUp();
        for (int i = 0; i < 8; ++i) {
            if (row.environment[i] != nullptr) set_variable(variables[i], row.environment[i]);
        }
        // An empty name tells setlocale to take names from the environment.
        const char* result = rt::setlocale(row.category, "");
        ASSERT_NE(result, nullptr);
        EXPECT_STREQ(result, row.result) << row.names;
        EXPECT_EQ(names(), row.names);
    }
}

// Only the environment's values lose their trailing blanks: a name the program passes is taken
// as it is.
TEST_F(Setlocale, AGivenNameKeepsItsBlanks) {
    // The trailing blank is kept, so names() shows two spaces after de_DE.
    EXPECT_STREQ(rt::setlocale(rt::CAT_TIME, "de_DE "), "de_DE ");
    EXPECT_EQ(names(), "POSIX POSIX de_DE  POSIX POSIX POSIX POSIX");
}

TEST_F(Setlocale, NamesAndQueries) {
    // Category numbers below 0 or above CAT_ALL return null.
    EXPECT_EQ(rt::setlocale(-1, nullptr), nullptr);
    EXPECT_EQ(rt::setlocale(7, "C"), nullptr);
    // No list of known names is consulted: any text is accepted and reported back.
    EXPECT_STREQ(rt::setlocale(rt::CAT_COLLATE, "da_DK.cp437"), "da_DK.cp437");
    EXPECT_EQ(names(), "POSIX da_DK.cp437 POSIX POSIX POSIX POSIX POSIX");
    // A name given for CAT_ALL is copied into every category.
    EXPECT_STREQ(rt::setlocale(rt::CAT_ALL, "any name at all"), "any name at all");
    EXPECT_EQ(names(),
              "any name at all any name at all any name at all any name at all any name at all "
              "any name at all any name at all");
}

TEST_F(Setlocale, ReplacingANameSetsTheChangedFlagAndKeepsEqualNames) {
    char name[] = "en_US";
    const char* first = rt::setlocale(rt::CAT_TIME, name);
    // setlocale stores its own copy, so changing the caller's buffer afterwards does not change
    // the stored name.
    EXPECT_NE(first, name) << "a copy is kept";
    name[0] = 'X';
    EXPECT_STREQ(rt::setlocale(rt::CAT_TIME, nullptr), "en_US");
    // Setting a name equal to the stored one returns the same pointer, with no new copy.
    EXPECT_EQ(rt::setlocale(rt::CAT_TIME, "en_US"), first) << "an equal name is not copied again";
    // The flag for TIME reads as set after the name change; an invalid category reads as unset.
    EXPECT_TRUE(rt::locale_changed(rt::CAT_TIME));
    EXPECT_FALSE(rt::locale_changed(-1));
}

TEST_F(Setlocale, NumericConventionsStayPosixWhateverTheName) {
    // The name affects only the stored text and the character tables, never the numeric
    // conventions.
    ASSERT_NE(rt::setlocale(rt::CAT_ALL, "de_DE.UTF-8"), nullptr);
    const rt::lconv* conventions = rt::localeconv();
    EXPECT_STREQ(conventions->decimal_point, ".");
    for (const char* member :
         {conventions->thousands_sep, conventions->grouping, conventions->int_curr_symbol,
          conventions->currency_symbol, conventions->mon_decimal_point,
          conventions->mon_thousands_sep, conventions->mon_grouping, conventions->positive_sign,
          conventions->negative_sign}) {
        EXPECT_STREQ(member, "");
    }
    for (char member :
         {conventions->int_frac_digits, conventions->frac_digits, conventions->p_cs_precedes,
          conventions->p_sep_by_space, conventions->n_cs_precedes, conventions->n_sep_by_space,
          conventions->p_sign_posn, conventions->n_sign_posn}) {
        // Each char member is 127, the CHAR_MAX of a signed char, which C's lconv uses to mean no
        // value is available.
        EXPECT_EQ(member, 127);
    }
}

// ---- the tables a locale name chooses --------------------------------------------------------

// Byte c's class and partner in code page 437, from the documented ranges and pairs above.
uint16_t cp437_class(int c) {
    // End of file (-1) has class 0, as in slot 0 of the table.
    if (c < 0) return 0;
    for (const ClassRange& range : class_ranges) {
        if (c >= range.first && c <= range.last) return range.entry;
    }
    // Only reached if the ranges had a gap; 0xFFFF then shows up as a mismatch in the test.
    return 0xFFFF;
}

int cp437_partner(int c) {
    // ASCII letters flip bit 0x20, e.g. 'a' (0x61) pairs with 'A' (0x41).
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return c ^ 0x20;
    for (const auto& pair : cp437_pairs) {
        if (c == pair[0]) return pair[1];
        if (c == pair[1]) return pair[0];
    }
    return cp437_class(c) & rt::CC_LOWER ? c : 0;  // a lower-case letter without a capital
}

struct TableRow {
    // Name given to the CTYPE category.
    const char* ctype_locale;
    bool utf8;  // bytes 0x80-0xFF have no class and no partner
};

// A name counts as UTF-8 only when the text after the first '.', up to any '@', is UTF-8 or UTF8
// in any case. So "UTF-8" alone is a language, "en_US@UTF-8" has it only as a modifier, and
// "UTF_8" or "UTF-8x" do not match.
const TableRow table_rows[] = {
    // UTF-8: the codeset after '.', before any '@', "UTF-8" or "utf8" in any case
    {"C.UTF-8", true},
    {"C.utf8", true},
    {"en_US.UTF-8", true},
    {"de_DE.utf8", true},
    {"de_DE.UTF8", true},
    {"fr_FR.Utf-8@euro", true},
    {"sr_RS.utf8@latin", true},
    // code page 437: every other name
    {"POSIX", false},
    {"C", false},
    {"de_DE", false},
    {"da_DK.cp437", false},
    {"en_US.ISO-8859-1", false},
    {"en_US.UTF-16", false},
    {"en_US.UTF-8x", false},
    {"en_US.UTF_8", false},
    {"UTF-8", false},  // no codeset: a language of that name
    {"en_US.", false},
    {"en_US@UTF-8", false},
    {".@", false},
    // the code page of UTF-8 is a codeset on Windows only
    {"English_United States.65001", platform::UTF8_CODE_PAGE != nullptr},
    {"English_United States.1252", false},
};

// Rows run in order, so each cp437 row after a UTF-8 row also checks that the cleared upper half
// is rebuilt.
TEST_F(Setlocale, EveryByteOfBothTables) {
    for (const TableRow& row : table_rows) {
        ASSERT_NE(rt::setlocale(rt::CAT_CTYPE, row.ctype_locale), nullptr);
        // Starting at -1 covers slot 0, the end-of-file entry, which must stay 0 under every name.
        for (int c = -1; c <= 0xFF; ++c) {
            const bool cleared = row.utf8 && c >= 0x80;
            EXPECT_EQ(rt::char_classes[c + 1], cleared ? 0 : cp437_class(c))
                << row.ctype_locale << std::hex << " class of 0x" << c;
            if (c >= 0) {
                EXPECT_EQ(rt::case_partner[c], cleared ? 0 : cp437_partner(c))
                    << row.ctype_locale << std::hex << " partner of 0x" << c;
            }
        }
    }
}

// LC_CTYPE, LC_ALL and LANG decide the tables through the CTYPE category's resolved name. An empty
// LC_ALL is passed over, so LC_CTYPE=C.UTF-8 still wins; LC_ALL=C overrides LANG=C.UTF-8.
TEST_F(Setlocale, TablesFollowTheCtypeName) {
    struct Row {
        const char* environment[8];  // values of LC_CTYPE ... LC_ALL, LANG; null = unset
        int category;                // setlocale(category, "")
        bool utf8;
    };
    const Row rows[] = {
        {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "C.UTF-8"}, rt::CAT_ALL, true},
        {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "en_US.UTF-8"},
         rt::CAT_ALL,
         true},
        {{"C.UTF-8"}, rt::CAT_ALL, true},
        {{"C.UTF-8"}, rt::CAT_CTYPE, true},
        {{"C.UTF-8", nullptr, nullptr, nullptr, nullptr, nullptr, ""}, rt::CAT_ALL, true},
        {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "C", "C.UTF-8"},
         rt::CAT_ALL,
         false},
        {{"C", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "C.UTF-8"},
         rt::CAT_ALL,
         false},
        {{nullptr, "C.UTF-8", nullptr, nullptr, nullptr, "C.UTF-8", nullptr, "de_DE"},
         rt::CAT_ALL,
         false},
        {{}, rt::CAT_ALL, false},
        // only LC_CTYPE and LC_ALL choose the tables
        {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "C.UTF-8"},
         rt::CAT_COLLATE,
         false},
    };
    for (const Row& row : rows) {
        SetUp();
        for (int i = 0; i < 8; ++i) {
            if (row.environment[i] != nullptr) set_variable(variables[i], row.environment[i]);
        }
        ASSERT_NE(rt::setlocale(row.category, ""), nullptr);
        // Byte 0x84 is a letter under code page 437, so a class of 0 means the UTF-8 tables are in
        // force.
        EXPECT_EQ(rt::char_class(0x84) == 0, row.utf8) << names();
    }

    ASSERT_NE(rt::setlocale(rt::CAT_CTYPE, "C.UTF-8"), nullptr);
    // Changing another category must leave the UTF-8 tables alone.
    ASSERT_NE(rt::setlocale(rt::CAT_MESSAGES, "C"), nullptr);
    EXPECT_EQ(rt::case_partner[0x84], 0) << "another category keeps the UTF-8 tables";
    // Setting CAT_ALL to "C" also resets CTYPE, which rebuilds the code page 437 pairs.
    ASSERT_NE(rt::setlocale(rt::CAT_ALL, "C"), nullptr);
    EXPECT_EQ(rt::case_partner[0x84], 0x8E) << "\"C\" gives code page 437 back";
}

// strcasecmp, strncasecmp, tolower_string, fnmatch and char_in_class all read the current tables.
// Under a UTF-8 name, 0x84 and 0x8E neither fold together nor count as letters.
TEST_F(Setlocale, TheRoutinesFollowTheTables) {
    struct Row {
        const char* ctype_locale;
        bool fold_8e_84;  // the code page 437 pair 0x84/0x8E (ä/Ä) folds together
        bool letter_84;
    };
    const Row rows[] = {{"C", true, true}, {"de_DE.UTF-8", false, false}};
    for (const Row& row : rows) {
        ASSERT_NE(rt::setlocale(rt::CAT_ALL, row.ctype_locale), nullptr);
        EXPECT_EQ(rt::strcasecmp("x\x84", "X\x8E") == 0, row.fold_8e_84) << row.ctype_locale;
        EXPECT_EQ(rt::strncasecmp("x\x84", "X\x8E", 2) == 0, row.fold_8e_84);
        char text[] = "A\x8E";
        rt::tolower_string(text);
        EXPECT_EQ(std::string(text), row.fold_8e_84 ? "a\x84" : "a\x8E") << row.ctype_locale;
        EXPECT_EQ(rt::fnmatch("\x8E", "\x84", 0) == rt::FM_MATCH, row.fold_8e_84);
        EXPECT_EQ(rt::fnmatch("[[:alpha:]]", "\x84", 0) == rt::FM_MATCH, row.letter_84);
        EXPECT_EQ(rt::char_in_class(0x84, rt::class_by_name("alpha")) != 0, row.letter_84);
        // ASCII folding is the same under both tables.
        EXPECT_EQ(rt::strcasecmp("utf-8", "UTF-8"), 0) << "ASCII folds in both";
    }
}

}  // namespace
