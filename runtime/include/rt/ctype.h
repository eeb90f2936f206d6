// Locale names per category (CAT_* numbers: the host spells LC_* as macros), the numeric
// conventions, the character tables and mbtowc.
#pragma once
#include <cstdint>

namespace rt {

inline constexpr int CAT_CTYPE = 0;
inline constexpr int CAT_COLLATE = 1;
inline constexpr int CAT_TIME = 2;
inline constexpr int CAT_NUMERIC = 3;
inline constexpr int CAT_MONETARY = 4;
inline constexpr int CAT_MESSAGES = 5;
inline constexpr int CAT_ALL = 6;

// The category's current name; null for a bad category or when memory runs out.
// A null name only queries; "" takes the name from the environment.
char* setlocale(int category, const char* name);

struct lconv {
    const char* decimal_point;
    const char* thousands_sep;
    const char* grouping;
    const char* int_curr_symbol;
    const char* currency_symbol;
    const char* mon_decimal_point;
    const char* mon_thousands_sep;
    const char* mon_grouping;
    const char* positive_sign;
    const char* negative_sign;
    char int_frac_digits;
    char frac_digits;
    char p_cs_precedes;
    char p_sep_by_space;
    char n_cs_precedes;
    char n_sep_by_space;
    char p_sign_posn;
    char n_sign_posn;
};
lconv* localeconv();

// Class bits of char_classes.
inline constexpr uint16_t CC_LOWER = 0x0001;
inline constexpr uint16_t CC_UPPER = 0x0002;
inline constexpr uint16_t CC_DIGIT = 0x0004;
inline constexpr uint16_t CC_HEX = 0x0008;
inline constexpr uint16_t CC_SPACE = 0x0010;
inline constexpr uint16_t CC_SPACECHAR = 0x0020;
inline constexpr uint16_t CC_CNTRL = 0x0040;
inline constexpr uint16_t CC_PUNCT = 0x0080;
inline constexpr uint16_t CC_BLANK = 0x0100;
inline constexpr uint16_t CC_GRAPH = 0x0200;
inline constexpr uint16_t CC_PRINT = 0x0400;
inline constexpr uint16_t CC_ALPHA = 0x0800;

// The character tables in force. setlocale chooses them whenever it sets LC_CTYPE (category
// LC_CTYPE or LC_ALL), from the codeset of LC_CTYPE's name: the part after '.' and before any
// '@' (so LC_ALL, else LC_CTYPE, else LANG when taken from the environment). A UTF-8 codeset
// ("UTF-8" or "utf8" in any case; on Windows also the code page "65001") gives bytes
// 0x80-0xFF no class and no partner: in UTF-8 they are only parts of characters. Every other
// name, "C" and "POSIX" included, gives the code page 437 tables.
// char_classes: 257 entries, index 0 is end of file (-1), index c + 1 is byte c.
// case_partner: 256 entries, each letter's partner of the other case, 0 for other bytes.
extern const uint16_t* char_classes;
extern const unsigned char* case_partner;

// Classes of byte c (0..255).
inline uint16_t char_class(unsigned char c) { return char_classes[c + 1]; }

int mbtowc(wchar_t* wide, const char* bytes, unsigned long length);

}  // namespace rt
