// Locale names per category, the POSIX numeric conventions, the character tables, and the
// string routines that depend on them. There is no locale database: a selected name is only
// recorded, and the built-in POSIX data stay in force, except that a UTF-8 codeset takes the
// code page 437 letters out of the character tables (bytes 0x80-0xFF).
#include <array>
#include <climits>

#include "platform_traits.h"
#include "rt/ctype.h"
#include "rt/error.h"
#include "rt/process.h"
#include "rt/string.h"
#include "ctype_impl.h"

namespace rt {

// ---- character tables ---------------------------------------------------------------------

namespace {

// Code page 437. Entry 0 is end of file; entry c + 1 is byte c. Rows of eight, labelled by
// their first byte.
constexpr uint16_t CP437_CLASSES[257] = {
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
constexpr unsigned char CP437_PARTNERS[256] = {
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

// The first count entries of table, the rest 0.
template <typename Entry, size_t N>
constexpr std::array<Entry, N> leading_entries(const Entry (&table)[N], size_t count) {
    std::array<Entry, N> kept{};
    for (size_t i = 0; i < count; ++i) kept[i] = table[i];
    return kept;
}

// UTF-8: the ASCII half of code page 437 (the classes have the end-of-file entry in front).
constexpr auto UTF8_CLASSES = leading_entries(CP437_CLASSES, 1 + 0x80);
constexpr auto UTF8_PARTNERS = leading_entries(CP437_PARTNERS, 0x80);

// wanted is ASCII, which both tables fold alike.
bool codeset_is(const char* codeset, size_t length, const char* wanted) {
    return wanted != nullptr && strlen(wanted) == length && strncasecmp(codeset, wanted, length) == 0;
}

// The codeset of a locale name is what follows the first '.', up to any '@'.
bool has_utf8_codeset(const char* locale) {
    const char* dot = strchr(locale, '.');
    if (dot == nullptr) return false;
    const char* codeset = dot + 1;
    const char* modifier = strchr(codeset, '@');
    const size_t length = modifier != nullptr ? modifier - codeset : strlen(codeset);
    return codeset_is(codeset, length, "UTF-8") || codeset_is(codeset, length, "UTF8") ||
           codeset_is(codeset, length, platform::UTF8_CODE_PAGE);
}

void choose_tables(const char* ctype_locale) {
    const bool utf8 = has_utf8_codeset(ctype_locale);
    char_classes = utf8 ? UTF8_CLASSES.data() : CP437_CLASSES;
    case_partner = utf8 ? UTF8_PARTNERS.data() : CP437_PARTNERS;
}

}  // namespace

const uint16_t* char_classes = CP437_CLASSES;
const unsigned char* case_partner = CP437_PARTNERS;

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

// The length of a locale variable's value without the blanks after it: a shell may keep the
// blank before "&&" in "set LANG=fr_FR && sort", and no locale name ends in one.
size_t variable_length(const char* name) {
    size_t length = strlen(name);
    while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '\t')) --length;
    return length;
}

// The first length bytes of name become the category's name. False only when the copy
// cannot be allocated; the old name then stays.
bool make_current(Category& category, const char* name, size_t length) {
    if (strlen(category.name) == length && memcmp(category.name, name, length) == 0) return true;
    auto* copy = static_cast<char*>(malloc(length + 1));
    if (copy == nullptr) return false;
    memcpy(copy, name, length);
    copy[length] = '\0';
    if (category.name != builtin_posix) free(category.name);
    category.name = copy;
    category.changed = true;
    return true;
}

bool make_current_everywhere(const char* name, size_t length) {
    for (Category& category : categories) {
        if (!make_current(category, name, length)) return false;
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
// (or blanks alone) counts as unset here, while an empty LANG or category variable is taken as it is.
char* select_all_from_environment() {
    const char* all = getenv("LC_ALL");
    if (all != nullptr && variable_length(all) != 0) {
        return make_current_everywhere(all, variable_length(all)) ? categories[CAT_ALL].name : nullptr;
    }
    const char* lang = getenv("LANG");
    for (int i = 0; i < CAT_ALL; ++i) {
        const char* value = first_set(getenv(categories[i].variable), lang, nullptr);
        make_current(categories[i], value, variable_length(value));
    }
    Category& all_record = categories[CAT_ALL];
    const char* ctype = categories[CAT_CTYPE].name;
    return make_current(all_record, ctype, strlen(ctype)) ? all_record.name : nullptr;
}

char* select_names(int category, const char* name) {
    Category& record = categories[category];
    if (*name != '\0') {
        const size_t length = strlen(name);
        bool done = category == CAT_ALL ? make_current_everywhere(name, length)
                                        : make_current(record, name, length);
        return done ? record.name : nullptr;
    }
    if (category == CAT_ALL) return select_all_from_environment();
    const char* chosen = first_set(getenv("LC_ALL"), getenv(record.variable), getenv("LANG"));
    return make_current(record, chosen, variable_length(chosen)) ? record.name : nullptr;
}

}  // namespace

char* setlocale(int category, const char* name) {
    if (category < 0 || category > CAT_ALL) return nullptr;
    if (name == nullptr) return categories[category].name;
    char* result = select_names(category, name);
    if (category == CAT_CTYPE || category == CAT_ALL) choose_tables(categories[CAT_CTYPE].name);
    return result;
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

namespace {

struct ClassName {
    const char* name;
    uint16_t bits;
};

// Ascending by name: the lookup stops at the first entry that sorts after the name.
constexpr ClassName CLASS_NAMES[] = {
    {"alnum", CC_ALPHA | CC_DIGIT}, {"alpha", CC_ALPHA}, {"blank", CC_BLANK},
    {"cntrl", CC_CNTRL},            {"digit", CC_DIGIT}, {"graph", CC_GRAPH},
    {"lower", CC_LOWER},            {"print", CC_PRINT}, {"punct", CC_PUNCT},
    {"space", CC_SPACE},            {"upper", CC_UPPER}, {"xdigit", CC_DIGIT | CC_HEX},
};
constexpr int CLASS_COUNT = sizeof CLASS_NAMES / sizeof CLASS_NAMES[0];

}  // namespace

int class_by_name(const char* name) {
    for (int i = 0; i < CLASS_COUNT; ++i) {
        int order = strcmp(name, CLASS_NAMES[i].name);
        if (order == 0) return i + 1;
        if (order < 0) break;
    }
    return 0;
}

int char_in_class(int c, int number) {
    if (number < 1 || number > CLASS_COUNT || c < -1 || c > UCHAR_MAX) return 0;
    return char_classes[c + 1] & CLASS_NAMES[number - 1].bits;
}

// ---- conversions --------------------------------------------------------------------------

int mbtowc(wchar_t* wide, const char* bytes, unsigned long length) {
    if (bytes == nullptr || length == 0) return 0;
    if (wide == nullptr) return 1;
    *reinterpret_cast<char*>(wide) = *bytes;  // single-byte locale: only the first byte is set
    return *bytes != '\0' ? 1 : 0;
}

}  // namespace rt
