// Locale names per category, the POSIX numeric conventions, the code-page-437 character
// tables, and the string routines that depend on them. There is no locale database: a
// selected name is only recorded, and the built-in POSIX data stay in force.
#include <climits>

#include "rt/ctype.h"
#include "rt/error.h"
#include "rt/process.h"
#include "rt/string.h"

namespace rt {

// ---- categories ---------------------------------------------------------------------------

namespace {

char builtin_posix[] = "POSIX";  // never freed

struct Category {
    const char* variable;  // environment variable of the same name
    char* name;            // builtin_posix or a heap copy
    bool changed;          // the name has been replaced at least once
};

Category categories[CAT_ALL + 1] = {
    {"LC_CTYPE", builtin_posix, false},    {"LC_COLLATE", builtin_posix, false},
    {"LC_TIME", builtin_posix, false},     {"LC_NUMERIC", builtin_posix, false},
    {"LC_MONETARY", builtin_posix, false}, {"LC_MESSAGES", builtin_posix, false},
    {"LC_ALL", builtin_posix, false},
};

// False only when the copy cannot be allocated; the old name then stays.
bool make_current(Category& category, const char* name) {
    if (strcmp(category.name, name) == 0) return true;
    char* copy = strdup(name);
    if (copy == nullptr) return false;
    if (category.name != builtin_posix) free(category.name);
    category.name = copy;
    category.changed = true;
    return true;
}

bool make_current_everywhere(const char* name) {
    for (Category& category : categories) {
        if (!make_current(category, name)) return false;
    }
    return true;
}

const char* first_set(const char* a, const char* b, const char* c) {
    if (a != nullptr) return a;
    if (b != nullptr) return b;
    if (c != nullptr) return c;
    return builtin_posix;
}

// Every category from its own variable, then LC_ALL named after LC_CTYPE. An empty LC_ALL
// counts as unset here, while an empty LANG or category variable is taken as it is.
char* select_all_from_environment() {
    const char* all = getenv("LC_ALL");
    if (all != nullptr && *all != '\0') {
        return make_current_everywhere(all) ? categories[CAT_ALL].name : nullptr;
    }
    const char* lang = getenv("LANG");
    for (int i = 0; i < CAT_ALL; ++i) {
        make_current(categories[i], first_set(getenv(categories[i].variable), lang, nullptr));
    }
    Category& all_record = categories[CAT_ALL];
    return make_current(all_record, categories[CAT_CTYPE].name) ? all_record.name : nullptr;
}

}  // namespace

char* setlocale(int category, const char* name) {
    if (category < 0 || category > CAT_ALL) return nullptr;
    Category& record = categories[category];
    if (name == nullptr) return record.name;
    if (*name != '\0') {
        bool done =
            category == CAT_ALL ? make_current_everywhere(name) : make_current(record, name);
        return done ? record.name : nullptr;
    }
    if (category == CAT_ALL) return select_all_from_environment();
    const char* chosen = first_set(getenv("LC_ALL"), getenv(record.variable), getenv("LANG"));
    return make_current(record, chosen) ? record.name : nullptr;
}

bool locale_changed(int category) {
    return category >= 0 && category <= CAT_ALL && categories[category].changed;
}

lconv* localeconv() {
    static char empty[] = "";
    static char point[] = ".";
    static lconv posix = {point, empty, empty, empty, empty, empty, empty, empty, empty, empty,
                          CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX,
                          CHAR_MAX};
    return &posix;
}

// ---- character tables (code page 437) -----------------------------------------------------

// Entry 0 is end of file; entry c + 1 is byte c. Rows of eight, labelled by their first byte.
const uint16_t char_classes[257] = {
    0x0000,
    0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040,  // 00
    0x0040, 0x0150, 0x0050, 0x0050, 0x0050, 0x0050, 0x0040, 0x0040,  // 08
    0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040,  // 10
    0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040,  // 18
    0x0530, 0x0680, 0x0680, 0x0680, 0x0680, 0x0680, 0x0680, 0x0680,  // 20
    0x0680, 0x0680, 0x0680, 0x0680, 0x0680, 0x0680, 0x0680, 0x0680,  // 28
    0x0604, 0x0604, 0x0604, 0x0604, 0x0604, 0x0604, 0x0604, 0x0604,  // 30
    0x0604, 0x0604, 0x0680, 0x0680, 0x0680, 0x0680, 0x0680, 0x0680,  // 38
    0x0680, 0x0E0A, 0x0E0A, 0x0E0A, 0x0E0A, 0x0E0A, 0x0E0A, 0x0E02,  // 40
    0x0E02, 0x0E02, 0x0E02, 0x0E02, 0x0E02, 0x0E02, 0x0E02, 0x0E02,  // 48
    0x0E02, 0x0E02, 0x0E02, 0x0E02, 0x0E02, 0x0E02, 0x0E02, 0x0E02,  // 50
    0x0E02, 0x0E02, 0x0E02, 0x0680, 0x0680, 0x0680, 0x0680, 0x0680,  // 58
    0x0680, 0x0E09, 0x0E09, 0x0E09, 0x0E09, 0x0E09, 0x0E09, 0x0E01,  // 60
    0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01,  // 68
    0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01,  // 70
    0x0E01, 0x0E01, 0x0E01, 0x0680, 0x0680, 0x0680, 0x0680, 0x0040,  // 78
    0x0E02, 0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01,  // 80
    0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E02, 0x0E02,  // 88
    0x0E02, 0x0E01, 0x0E02, 0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01,  // 90
    0x0E01, 0x0E02, 0x0E02, 0x0680, 0x0680, 0x0680, 0x0680, 0x0680,  // 98
    0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E02, 0x0E01, 0x0E01,  // A0
    0x0680, 0x0680, 0x0680, 0x0680, 0x0680, 0x0680, 0x0680, 0x0680,  // A8
    0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400,  // B0
    0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400,  // B8
    0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400,  // C0
    0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400,  // C8
    0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400,  // D0
    0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400,  // D8
    0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400,  // E0
    0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400,  // E8
    0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400,  // F0
    0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400,  // F8
};

// The other-case partner of each letter, 0 for every other byte. Lower-case letters that
// have no upper-case form are their own partners.
const unsigned char case_partner[256] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 00
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 10
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 20
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 30
    0x00, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,  // 40
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x00, 0x00, 0x00, 0x00, 0x00,  // 50
    0x00, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,  // 60
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00,  // 70
    0x87, 0x9A, 0x90, 0x83, 0x8E, 0x85, 0x8F, 0x80, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x84, 0x86,  // 80
    0x82, 0x92, 0x91, 0x93, 0x99, 0x95, 0x96, 0x97, 0x98, 0x94, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00,  // 90
    0xA0, 0xA1, 0xA2, 0xA3, 0xA5, 0xA4, 0xA6, 0xA7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // A0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // B0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // C0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // D0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // E0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // F0
};

namespace {

struct ClassName {
    const char* name;
    uint16_t bits;
};

// Ascending by name: the lookup stops at the first entry that sorts after the name.
constexpr ClassName class_names[] = {
    {"alnum", CC_ALPHA | CC_DIGIT}, {"alpha", CC_ALPHA}, {"blank", CC_BLANK},
    {"cntrl", CC_CNTRL},            {"digit", CC_DIGIT}, {"graph", CC_GRAPH},
    {"lower", CC_LOWER},            {"print", CC_PRINT}, {"punct", CC_PUNCT},
    {"space", CC_SPACE},            {"upper", CC_UPPER}, {"xdigit", CC_DIGIT | CC_HEX},
};
constexpr int class_count = sizeof class_names / sizeof class_names[0];

unsigned char to_upper(unsigned char c) { return char_class(c) & CC_LOWER ? case_partner[c] : c; }

}  // namespace

int class_by_name(const char* name) {
    for (int i = 0; i < class_count; ++i) {
        int order = strcmp(name, class_names[i].name);
        if (order == 0) return i + 1;
        if (order < 0) break;
    }
    return 0;
}

int char_in_class(int c, int number) {
    if (number < 1 || number > class_count || c < -1 || c > UCHAR_MAX) return 0;
    return char_classes[c + 1] & class_names[number - 1].bits;
}

// ---- string routines ----------------------------------------------------------------------

int strcmp(const char* a, const char* b) {
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != 0 && *x == *y) ++x, ++y;
    return *x - *y;
}

char* strchr(const char* s, int c) {
    const char wanted = static_cast<char>(c);
    for (;; ++s) {
        if (*s == wanted) return const_cast<char*>(s);
        if (*s == '\0') return nullptr;
    }
}

int strncasecmp(const char* a, const char* b, size_t n) {
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    for (; n > 0; --n, ++x, ++y) {
        int difference = to_upper(*x) - to_upper(*y);
        if (difference != 0 || *x == 0) return difference;
    }
    return 0;
}

int strcasecmp(const char* a, const char* b) { return strncasecmp(a, b, SIZE_MAX); }

char* tolower_string(char* text) {
    if (text == nullptr) return nullptr;
    for (auto* p = reinterpret_cast<unsigned char*>(text); *p != 0; ++p) {
        if (char_class(*p) & CC_UPPER) *p = case_partner[*p];
    }
    return text;
}

// ---- conversions --------------------------------------------------------------------------

int mbtowc(wchar_t* wide, const char* bytes, unsigned long length) {
    if (bytes == nullptr || length == 0) return 0;
    if (wide == nullptr) return 1;
    *reinterpret_cast<char*>(wide) = *bytes;  // single-byte locale: only the first byte is set
    return *bytes != '\0' ? 1 : 0;
}

namespace {

constexpr char digit_alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The digit's value, or INT_MAX for a character outside the alphabet.
int digit_value(char c) {
    const char* found = c == '\0' ? nullptr : strchr(digit_alphabet, c);
    if (found == nullptr) return INT_MAX;
    int position = static_cast<int>(found - digit_alphabet);
    return position >= 36 ? position - 26 : position;
}

bool is_strtol_space(char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; }

bool hex_prefix(const char* p) { return p[0] == '0' && (p[1] == 'x' || p[1] == 'X'); }

}  // namespace

// The value is built negatively so that INT_MIN is reachable; an overflowing digit is
// passed over and the scan goes on, and any overflow yields INT_MAX for either sign.
int strtol(const char* text, char** end, int base) {
    if (base < 0 || base > 36) return 0;
    const char* p = text;
    while (is_strtol_space(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (base <= 1) {
        base = hex_prefix(p) ? 16 : *p == '0' ? 8 : 10;
        p += base == 16 ? 2 : base == 8 ? 1 : 0;
    } else if (base == 16 && hex_prefix(p)) {
        p += 2;
    }
    const int limit = INT_MIN / base;
    const int last_digit = -(INT_MIN % base);
    int value = 0;
    bool overflow = false;
    for (int digit; (digit = digit_value(*p)) < base; ++p) {
        if (value > limit || (value == limit && digit <= last_digit)) {
            value = value * base - digit;
        } else {
            overflow = true;
        }
    }
    if (end != nullptr) *end = const_cast<char*>(p);
    if (!negative) {
        if (value == INT_MIN) overflow = true;
        else value = -value;
    }
    if (!overflow) return value;
    errnum = E_RESULT_TOO_LARGE;
    return INT_MAX;
}

int atoi(const char* text) { return strtol(text, nullptr, 10); }

}  // namespace rt
