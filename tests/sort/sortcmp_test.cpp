// Field location and key comparison: located spans, each comparison family in both collation
// modes, the record-level routines, and randomised checks against small independent models.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "keys_fixture.h"
#include "order_contract.h"

namespace {

// A span's length, counted when it runs to the NUL.
size_t length_of(const KeySpan& span) {
    return span.length == SPAN_TO_NUL ? std::char_traits<char>::length(span.text) : span.length;
}

std::string located(const std::string& record) {
    KeySpan span{record.c_str(), 0};
    (options.separator >= 0 ? locate_sep_fields : locate_blank_fields)(key_table.keys[0], span);
    return std::string(span.text, length_of(span));
}

int sign(int r) { return (r > 0) - (r < 0); }

struct SpanRow {
    const char* words;
    std::string record, key;  // the key may hold the record's NUL
};

TEST(FieldLocation, BlankSeparatedFields) {
    using namespace std::string_literals;
    const SpanRow rows[] = {
        {"-k 2,2", "a b", " b"},
        {"-k 2,2", "a", "\0"s},  // beyond the record: the one-byte span holding the NUL
        {"-k 3,3", "a b", "\0"s},
        {"-k 3", "a b", ""},  // no end, starting at the NUL: empty
        {"-k 2", "a  b c", "  b c"},
        {"-k 2b", "a  b c", "b c"},
        {"-b -k 2,2", "a  b  c", "b"},
        {"-k 2,3", "a b c d", " b c"},
        {"-k 1", "  x y", "  x y"},
        {"-k 1,1", "  x y", "  x"},
        // Offsets count from the field's start, leading blanks included.
        {"-k 2.2,2.3", "ab cde f", "cd"},
        {"-k 2.2b,2.3b", "ab  cde f", "de"},
        {"-k 2.2b,2.3", "ab  cde f", ""},  // the end does not skip the blanks
        // A start offset runs on into later fields; the end never passes the NUL.
        {"-k 1.5,2", "abc def", "def"},
        {"-k 1.10", "abc def", ""},
        {"-k 1,1.10", "abc", "abc\0"s},
        {"-k 1.5,2", "ab c", ""},
        {"-k 1.5,2", "ab", "\0"s},
        {"-k 1.2,1.2", "abc", "b"},
        // Obsolete forms: -y ends at the end of field y - 1, -y.z holds character z.
        {"+1 -2", "a b c", " b"},
        {"+1 -1.1", "a b c", " b"},
        {"+0.1 -0.2", "abc", "bc"},
        {"+0 -0", "ab cd", "ab"},
        {"-k 1,1", "", "\0"s},
        {"-k 1", "", ""},
        {"-k 2,2", "a\tb", "\tb"},
    };
    for (const SpanRow& row : rows) {
        SCOPED_TRACE(std::string(row.words) + " on \"" + row.record + "\"");
        finish(row.words);
        EXPECT_EQ(located(row.record), row.key);
    }
}

TEST(FieldLocation, SeparatorFields) {
    using namespace std::string_literals;
    const SpanRow rows[] = {
        {"-t: -k 2,2", "a::b", ""},  // an empty field is an empty key
        {"-t: -k 3,3", "a::b", "b"},
        {"-t: -k 2", "a:b:c", "b:c"},
        {"-t: -k 2,2", "a", ""},  // beyond the record: empty, not the NUL
        {"-t: -k 3,3", "a:", ""},
        {"-t: -k 2,2", "a:", ""},
        {"-t: -k 1,1", "a:", "a"},
        {"-t: -k 1,2", "ab:cd:ef", "ab:cd"},
        {"-t: -k 2.2,2.2", "a:bcd", "c"},
        {"-t: -k 1,1", " a :b", " a "},  // blanks are ordinary characters
        {"-t: -b -k 2,2", "a:  b  :c", "b  "},
        // Within one field the end offset counts from the key's start.
        {"-t: -k 1.2,1.3", "abcd:e", "bc"},
        {"-t: -k 1.2b,1.3", "  abcd", "bc"},
        {"-t: -k 1.2,1.4", "ab:cd", "b:c"},
        // Across fields the end field is counted from the key's start.
        {"-t: -k 1.3,2", "a:bc", "bc"},
        {"-t: -k 1.2,2.1", "abc:de:f", "bc:d"},
        {"-t: +1 -2", "a:b:c", "b"},
        {"-t: -k 1,1.9", "ab", "ab\0"s},
    };
    for (const SpanRow& row : rows) {
        SCOPED_TRACE(std::string(row.words) + " on \"" + row.record + "\"");
        finish(row.words);
        EXPECT_EQ(located(row.record), row.key);
    }
}

// The blank-mode locator matches words against space and tab: the class blank must be just those.
TEST(FieldLocation, BlankClassIsSpaceAndTab) {
    for (int c = 0; c < 256; ++c) {
        const bool blank = rt::char_class(static_cast<unsigned char>(c)) & rt::CC_BLANK;
        EXPECT_EQ(blank, c == ' ' || c == '\t') << c;
    }
}

TEST(FieldLocationDeathTest, KeyEndingBeforeItsStartFieldIsAnInternalError) {
    finish("-k 3,3");
    key_table.keys[0].end_field = 1;  // parsing never lets this through
    KeySpan span{"a b c", 0};
    EXPECT_DEATH(locate_blank_fields(key_table.keys[0], span),
                 "Assertion failed: n >= 0, file \"sortcmp\", line 578");
    EXPECT_DEATH(locate_sep_fields(key_table.keys[0], span),
                 "Assertion failed: n >= 0, file \"sortcmp\", line 649");
}

// ---- span comparisons -----------------------------------------------------------------------

struct SpanCompareRow {
    std::string a, b;
    int expected;  // sign of the forward result
};

int zero_secondary(const KeySpan&, const KeySpan&, const KeyField&, CompareNotes&) { return 0; }
// Numeric ties go to a secondary that calls them equal; the other routines ignore the key.
const KeyField tie_key = [] {
    KeyField key{};
    key.secondary = zero_secondary;
    return key;
}();
CompareNotes unwatched;

// Each row with counted spans and, where the texts hold no NUL, with spans that run to the
// NUL (as keys without an end and whole records are handed over), alone and mixed.
void expect_rows(SpanCompare forward, SpanCompare backward, const std::vector<SpanCompareRow>& rows) {
    for (const SpanCompareRow& row : rows) {
        SCOPED_TRACE("\"" + row.a + "\" vs \"" + row.b + "\"");
        const KeySpan a{row.a.c_str(), static_cast<uint32_t>(row.a.size())};
        const KeySpan b{row.b.c_str(), static_cast<uint32_t>(row.b.size())};
        EXPECT_EQ(sign(forward(a, b, tie_key, unwatched)), row.expected);
        EXPECT_EQ(sign(forward(b, a, tie_key, unwatched)), -row.expected);
        EXPECT_EQ(sign(backward(a, b, tie_key, unwatched)), -row.expected);
        if (row.a.find('\0') != std::string::npos || row.b.find('\0') != std::string::npos) continue;
        const KeySpan a_nul{row.a.c_str(), SPAN_TO_NUL};
        const KeySpan b_nul{row.b.c_str(), SPAN_TO_NUL};
        EXPECT_EQ(sign(forward(a_nul, b_nul, tie_key, unwatched)), row.expected);
        EXPECT_EQ(sign(backward(b_nul, a_nul, tie_key, unwatched)), row.expected);
        EXPECT_EQ(sign(forward(a_nul, b, tie_key, unwatched)), row.expected);
        EXPECT_EQ(sign(forward(b, a_nul, tie_key, unwatched)), -row.expected);
    }
}

TEST(SpanCompare, PlainByteAndStringMode) {
    using namespace std::string_literals;
    expect_rows(plain_routines[0][0], plain_routines[0][1],
                {{"abc", "abd", -1}, {"ab", "abc", -1}, {"", "", 0}, {"\xe9", "z", 1},
                 {"a\0b"s, "a"s, 1}, {"\0"s, ""s, 1}, {"a\0b"s, "a\0c"s, -1}});
    // String mode: a span ends at its first NUL.
    expect_rows(plain_routines[1][0], plain_routines[1][1],
                {{"abc", "abd", -1}, {"ab", "abc", -1}, {"\xe9", "z", 1},
                 {"a\0b"s, "a"s, 0}, {"\0"s, ""s, 0}, {"a\0b"s, "a\0c"s, 0}});
}

TEST(SpanCompare, Month) {
    expect_rows(month_routines[0], month_routines[1],
                {{"Jan", "JANUARY", 0}, {"Jan", " jan", 0}, {"\tfebruary", "FEBRUAR", 0},
                 {"xyz", "jan", -1}, {"", "jan", -1}, {"dec", "nov", 1}, {"ja", "jan", -1},
                 {"mar", "apr", -1}, {"janvier", "Jun", -1}, {"xyz", "", 0}});
}

TEST(SpanCompare, NumericValues) {
    options = default_options;
    expect_rows(numeric_routines[0][0], numeric_routines[0][1],
                {{"10", "9", 1}, {"-10", "-9", -1}, {"1.5", "1.25", 1}, {"1.50", "1.5", 0},
                 {"", "0", -1}, {"abc", "0", -1}, {"abc", "-1", 1}, {"-0", "0", -1},
                 {"+5", "0", -1}, {"01", "1", 0}, {" 5", "10", -1}, {"0.5", ".5", 0},
                 {"0.05", "0.5", -1}, {"1e3", "2", -1}, {"-", "-1", 1}, {"-abc", "-1", 1},
                 {"-1.5", "-1.25", -1}, {"007", "7.000", 0}, {"12", "1.2", 1},
                 {"0", "0.0001", -1}, {"-", "abc", -1}, {".", "0", 0}});
    // With -u any text is a number with no digits: abc, 0 and nothing are equal.
    options.unique = true;
    expect_rows(numeric_routines[1][0], numeric_routines[1][1],
                {{"abc", "0", 0}, {"", "abc", 0}, {"+5", "0", 0}, {"-x", "x", -1}, {"1", "x", 1}});
    options = default_options;
}

TEST(SpanCompare, NumericThousandsSeparator) {
    options = default_options;
    options.thousands_sep = ',';
    expect_rows(numeric_routines[0][0], numeric_routines[0][1],
                {{"1,000", "999", 1}, {"1,000", "1000", 0}, {",5", "4", 1}, {"1,5", "1.5", 1}});
    options = default_options;
}

// A span that runs to the NUL ends there even when the decimal point is the NUL byte.
TEST(SpanCompare, NumericSpanToNulWithNulDecimalPoint) {
    using namespace std::string_literals;
    options = default_options;
    options.decimal_point = '\0';
    const std::string a = "5\0" "9"s, b = "5";
    const SpanCompare numeric = numeric_routines[0][0];
    EXPECT_EQ(numeric(KeySpan{a.c_str(), SPAN_TO_NUL}, KeySpan{b.c_str(), SPAN_TO_NUL}, tie_key, unwatched), 0);
    EXPECT_GT(numeric(KeySpan{a.c_str(), 3}, KeySpan{b.c_str(), 1}, tie_key, unwatched), 0);  // counted: 5.9
    options = default_options;
}

TEST(SpanCompare, TranslatedByteMode) {
    using namespace std::string_literals;
    for (uint8_t flags = 1; flags < 8; ++flags) build_translation(flags);
    const SpanCompare* const forward = translated_routines[0][0];
    const SpanCompare* const backward = translated_routines[0][1];
    expect_rows(forward[KF_FOLD], backward[KF_FOLD],
                {{"abc", "ABC", 0}, {"abc", "ABD", -1}, {"\x84", "\x8e", 0}, {"a[", "A_", -1}});
    // A side with bytes left after the last matching pair sorts last, even when they take no part.
    expect_rows(forward[KF_DICT], backward[KF_DICT],
                {{"ab!", "ab", 1}, {"a!b", "ab", 0}, {"!", "", 0}, {"!", "!", 0}, {"a b", "ab", -1},
                 {"!!", "!", 0}, {"ab!", "ab!!", 0}});
    expect_rows(forward[KF_IGNORE], backward[KF_IGNORE],
                {{"a\x01"s + "b", "ab", 0}, {"ab\x01", "ab", 1}, {"a\x7f", "a", 1}});
    expect_rows(forward[KF_DICT | KF_FOLD], backward[KF_DICT | KF_FOLD],
                {{"A-b", "ab", 0}, {"a-c", "AB", 1}});
}

TEST(SpanCompare, TranslatedStringMode) {
    finish("-k 1f -k 2d", "en_US");
    const SpanCompare* const forward = translated_routines[1][0];
    const SpanCompare* const backward = translated_routines[1][1];
    expect_rows(forward[KF_DICT], backward[KF_DICT],
                {{"ab!", "ab", 0}, {"!", "", 0}, {"a b", "ab", -1}, {"ab", "abc", -1}});
    expect_rows(forward[KF_FOLD], backward[KF_FOLD], {{"abc", "ABC", 0}, {"abc", "ABD", -1}});
}

// ---- record-level routines ------------------------------------------------------------------

struct RecordRow {
    const char* words;
    const char* a;
    const char* b;
    int record_order;  // sign of RecordCompare(a, b)
    int key_order;     // sign of KeyCompare(a, b)
};

TEST(RecordCompare, KeysThenTheWholeRecord) {
    const RecordRow rows[] = {
        {"", "ab", "abc", -1, -1},
        {"-r", "ab", "abc", 1, 1},
        {"-k 2,2", "a", "a b", -1, -1},
        // Equal keys: the whole record decides the order, but the keys are equal for -u.
        {"-k 1f", "abc", "ABC", 1, 0},
        {"-k 2,2", "b x", "a x", 1, 0},
        {"-k 2,2r", "b x", "a y", 1, 1},
        // -r with keys reverses only the keys; a global -r also reverses the whole record.
        {"-k 2,2r", "b x", "a x", 1, 0},
        {"-r -k 2,2", "b x", "a x", -1, 0},
        {"-k 1,1f -k 2,2d", "a B", "A b", -1, -1},
        {"-n", "01", "1", -1, -1},
        {"-n", "-01", "-1", -1, -1},  // the secondary is not negated for negative numbers
        {"-nr", "01", "1", 1, 1},
        {"-n", "1.50", "1.5", 1, 1},
        // A numeric key that does not reach the record's end: its integer digits decide.
        {"-k 1,1n -k 2", "01 b", "1 a", 1, 1},
        {"-n -u", "abc", "", 0, 0},
        {"-n -u", "0", "abc", 0, 0},
        {"-n -k 2,2r", "x 10", "y 9", 1, 1},  // reverse byte order, not numeric
        {"-M", "JAN x", " jan y", 0, 0},
        {"-M", "dec", "xyz", 1, 1},
        {"-t: -k 2,2", "a::b", "a:a", -1, -1},
        {"-t: -k 3,3n", "x:y:10", "x:y:9", 1, 1},
        {"-d", "ab!", "ab", 1, 1},
        {"-f", "abc", "ABC", 0, 0},
        {"-b", " b", "a", -1, -1},  // b acts only where a key is located
    };
    for (const RecordRow& row : rows) {
        SCOPED_TRACE(std::string(row.words) + ": \"" + row.a + "\" vs \"" + row.b + "\"");
        finish(row.words);
        EXPECT_EQ(sign(RecordCompare(row.a, row.b)), row.record_order);
        EXPECT_EQ(sign(RecordCompare(row.b, row.a)), -row.record_order);
        EXPECT_EQ(sign(KeyCompare(row.a, row.b)), row.key_order);
    }
}

TEST(RecordCompare, StringCollationDiffersOnlyWhereNulsAndDroppedBytesCount) {
    finish("-d", "en_US.UTF-8");
    EXPECT_EQ(RecordCompare("ab!", "ab"), 0);
    finish("-k 1.5,2", "en_US.UTF-8");  // "ab c" gives an empty key, "ab" the NUL
    EXPECT_LT(RecordCompare("ab", "ab c"), 0);
    finish("-k 1.5,2", "POSIX");
    EXPECT_GT(RecordCompare("ab", "ab c"), 0);
}

// ---- randomised checks against independent models -------------------------------------------

std::string random_text(std::mt19937& rng, const std::string& alphabet, int max_length) {
    std::string s(rng() % (max_length + 1), ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
}

// Decimal value model: sign, integer digits without leading zeros, fraction digits without
// trailing zeros; text that is no number sorts before the numbers of its sign.
struct Value {
    bool negative = false, number = false;
    std::string integer, fraction;
};

Value model_value(const std::string& s) {
    Value v;
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos) i = s.size();
    if (i < s.size() && s[i] == '-') v.negative = true, ++i;
    v.number = i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.');
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) v.integer += s[i];
    for (; i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.'); ++i)
        if (s[i] != '.') v.fraction += s[i];
    v.integer.erase(0, v.integer.find_first_not_of('0') == std::string::npos
                            ? v.integer.size()
                            : v.integer.find_first_not_of('0'));
    while (!v.fraction.empty() && v.fraction.back() == '0') v.fraction.pop_back();
    return v;
}

int model_numeric(const std::string& a, const std::string& b) {
    const Value x = model_value(a), y = model_value(b);
    if (x.negative != y.negative) return x.negative ? -1 : 1;
    const int direction = x.negative ? -1 : 1;
    if (!x.number || !y.number) return x.number == y.number ? 0 : (x.number ? 1 : -1) * direction;
    int r = sign(static_cast<int>(x.integer.size()) - static_cast<int>(y.integer.size()));
    if (r == 0) r = sign(x.integer.compare(y.integer));
    if (r == 0) r = sign(x.fraction.compare(y.fraction));
    return r * direction;
}

TEST(Randomised, NumericMatchesADecimalValueModel) {
    std::mt19937 rng(12345);
    options = default_options;
    for (int i = 0; i < 20000; ++i) {
        const std::string a = random_text(rng, "0019.-  a", 7);
        const std::string b = random_text(rng, "0019.-  a", 7);
        const KeySpan sa{a.c_str(), static_cast<uint32_t>(a.size())};
        const KeySpan sb{b.c_str(), static_cast<uint32_t>(b.size())};
        ASSERT_EQ(sign(numeric_routines[0][0](sa, sb, tie_key, unwatched)), model_numeric(a, b))
            << "\"" << a << "\" vs \"" << b << "\"";
    }
}

// Field model: the record cut into fields up front, the key found by offsets.
struct FieldModel {
    std::string record;
    std::vector<size_t> starts;  // start of each field; the record's end when there is none
    char separator;

    size_t field_start(size_t n) const { return n < starts.size() ? starts[n] : record.size(); }
    bool blank(size_t i) const { return i < record.size() && (record[i] == ' ' || record[i] == '\t'); }
    size_t skip_blanks(size_t i) const {
        while (blank(i)) ++i;
        return i;
    }
    size_t field_end(size_t i) const {  // the end of the field that starts at or holds i
        if (separator) {
            const size_t s = record.find(separator, i);
            return s == std::string::npos ? record.size() : s;
        }
        i = skip_blanks(i);
        while (i < record.size() && !blank(i)) ++i;
        return i;
    }
};

FieldModel cut_fields(const std::string& record, char separator) {
    FieldModel m{record, {0}, separator};
    for (size_t i = 0;;) {
        const size_t end = m.field_end(i);
        if (end >= record.size()) break;
        i = separator ? end + 1 : end;
        m.starts.push_back(i);
    }
    return m;
}

// Returns the key as (offset, length), the record's NUL at offset record.size().
std::pair<size_t, size_t> model_key(const FieldModel& m, const KeyField& k) {
    const size_t size = m.record.size();
    size_t start = m.field_start(k.start_field);
    if (k.start_flags & KF_BLANKS) start = m.skip_blanks(start);
    start = std::min(start + k.start_char, size);
    if (k.end_flags & KF_NOEND) return {start, size - start};
    size_t last;  // index of the key's last byte (may be the NUL)
    if (m.separator) {
        const int fields = k.end_field - k.start_field;
        size_t p = start;
        for (int n = 0; n < fields && p < size; ++n) {
            const size_t s = m.record.find(m.separator, p);
            p = s == std::string::npos ? size : s + 1;
        }
        if (k.end_flags & KF_BLANKS) p = m.skip_blanks(p);
        int end_char = k.end_char;
        if (fields == 0 && end_char > 0) end_char -= k.start_char;
        if (end_char < 0) {
            const size_t end = m.field_end(p);
            return {start, end > start ? end - start : 0};
        }
        last = std::min(p + end_char, size);
    } else {
        size_t p = m.field_start(k.end_field);
        if (k.end_flags & KF_BLANKS) p = m.skip_blanks(p);
        if (k.end_char < 0) {
            const size_t end = m.field_end(p);
            last = end > p ? end - 1 : end;
        } else {
            last = std::min(p + k.end_char, size);
        }
    }
    return {start, last + 1 > start ? last + 1 - start : 0};
}

TEST(Randomised, LocatorsMatchAFieldModel) {
    std::mt19937 rng(2024);
    for (const char separator : {'\0', ':'}) {
        options = default_options;
        options.separator = separator ? separator : -1;
        for (int i = 0; i < 20000; ++i) {
            const std::string record = random_text(rng, "ab  \t::", 9);
            KeyField key{};
            key.kind = PositionKind::KEY_START;
            key.start_field = static_cast<uint16_t>(rng() % 4);
            key.start_char = static_cast<int16_t>(rng() % 4);
            key.start_flags = rng() % 2 ? KF_BLANKS : 0;
            key.end_flags = rng() % 4 == 0 ? KF_NOEND : (rng() % 2 ? KF_BLANKS : 0);
            key.end_field = static_cast<uint16_t>(key.start_field + rng() % 3);
            key.end_char = static_cast<int16_t>(static_cast<int>(rng() % 5) - 1);
            if (key.end_field == key.start_field && key.end_char >= 0 && key.start_char > key.end_char)
                continue;  // parsing drops such keys
            KeySpan span{record.c_str(), 0};
            (separator ? locate_sep_fields : locate_blank_fields)(key, span);
            const auto [offset, length] = model_key(cut_fields(record, separator), key);
            ASSERT_EQ(std::make_pair(static_cast<size_t>(span.text - record.c_str()), length_of(span)),
                      std::make_pair(offset, length))
                << "record \"" << record << "\" key " << key.start_field << "." << key.start_char
                << "," << key.end_field << "." << key.end_char << " flags "
                << int(key.start_flags) << "/" << int(key.end_flags);
        }
    }
    options = default_options;
}

// Translated byte mode as filtered strings, with the rule for bytes left over that take no part.
int model_translated(const std::string& a, const std::string& b, const unsigned char* table) {
    auto filtered = [&](const std::string& s, bool& trailing) {
        std::string out;
        trailing = false;
        for (unsigned char c : s) {
            if (table[c]) out += static_cast<char>(table[c]);
            trailing = table[c] == 0 && !out.empty();
        }
        return out;
    };
    bool ta, tb;
    const std::string fa = filtered(a, ta), fb = filtered(b, tb);
    if (fa != fb) return sign(fa.compare(fb) < 0 ? -1 : 1);
    return fa.empty() ? 0 : ta - tb;
}

TEST(Randomised, TranslatedMatchesAFilterModel) {
    std::mt19937 rng(7);
    for (uint8_t flags = 1; flags < 8; ++flags) build_translation(flags);
    for (int i = 0; i < 20000; ++i) {
        const uint8_t flags = static_cast<uint8_t>(1 + rng() % 7);
        // A common head, so that whole words of both sides agree (and may end on any byte).
        const std::string head = random_text(rng, "aAb! \x01\x84", 20);
        const std::string a = head + random_text(rng, "aAb! \x01\x84", 5);
        const std::string b = head + random_text(rng, "aAb! \x01\x84", 5);
        const int expected = model_translated(a, b, translation_tables[flags]);
        const KeySpan sa{a.c_str(), static_cast<uint32_t>(a.size())};
        const KeySpan sb{b.c_str(), static_cast<uint32_t>(b.size())};
        ASSERT_EQ(sign(translated_routines[0][0][flags](sa, sb, tie_key, unwatched)), expected)
            << "flags " << int(flags) << ": \"" << a << "\" vs \"" << b << "\"";
        const KeySpan whole_a{a.c_str(), SPAN_TO_NUL}, whole_b{b.c_str(), SPAN_TO_NUL};
        ASSERT_EQ(sign(translated_routines[0][0][flags](whole_a, whole_b, tie_key, unwatched)), expected)
            << "flags " << int(flags) << ", to the NUL: \"" << a << "\" vs \"" << b << "\"";
    }
}


// Every level of an order keeps the prefix contract (order_contract.h) on these pairs: keys
// whose spans hold the record's end beside keys that drop bytes, five and more tied keys, and
// each family's direction.
struct ContractRow {
    const char* words;
    const char* collation;
    const char* a;
    const char* b;
    int record_order;  // sign of RecordCompare(a, b)
};

TEST(PrefixContract, HoldsAtEveryLevel) {
    const ContractRow rows[] = {
        // A translated key past the record's end holds the NUL; one that drops a byte does not.
        {"-k 1,1.4d -k 2r", "POSIX", "abc", "abc! z", 1},
        {"-k 1,1.4d -k 2", "POSIX", "abc", "abc! z", -1},
        {"-k 1,1.4f -k 2r", "POSIX", "abc", "ABC z", -1},  // the blank takes part
        {"-k 1,1.4i -k 2r", "POSIX", "abc", "abc\x01 z", 1},
        {"-k 1,1.9d -k 1.10r", "POSIX", "abcdefg", "abcdefg!!z", 1},
        {"-k 1,1.4dr -k 2", "POSIX", "abc", "abc! z", -1},
        {"-k 1,1.4d -k 2r", "en_US", "abc", "abc! z", 1},
        {"-k 2,2.3d -k 1r", "POSIX", "x ab", "y ab!", 1},
        {"-t: -k 1,1.4d -k 2r", "POSIX", "abc", "abc!:z", 1},
        // A plain key past the record's end holds the NUL, which orders before the blank, and
        // after an empty key.
        {"-k 1,1.4 -k 2r", "POSIX", "abc", "abc z", -1},
        {"-k 1.5,2 -k 1r", "POSIX", "ab", "ab c", 1},
        {"-k 1.5,2 -k 1r", "en_US", "ab", "ab c", 1},  // string mode: both empty
        // Five tied keys, then one that decides.
        {"-k 1,1 -k 2,2 -k 3,3 -k 4,4 -k 5,5 -k 6,6r", "POSIX", "a b c d e 1", "a b c d e 2", 1},
        {"-k 1,1 -k 2,2 -k 3,3 -k 4,4 -k 5,5 -k 6,6", "POSIX", "a b c d e 1", "a b c d e 2", -1},
        {"-k 1,1 -k 2,2 -k 3,3 -k 4,4 -k 5,5 -k 6,6 -r", "POSIX", "a b c d e 1", "a b c d e 1", 0},
        {"-k 1,1 -k 2,2 -k 3,3 -k 4,4 -k 5,5", "POSIX", "a b c d e 1", "a b c d e 2", -1},
        {"-k 1,1 -k 2,2 -k 3,3 -k 4,4 -k 5,5 -r", "POSIX", "a b c d e 1", "a b c d e 2", 1},
        {"-t: -k 1,1n -k 2,2n -k 3,3n -k 4,4n -k 5,5n -k 6r", "POSIX", "1:2:3:4:5:a", "1:2:3:4:5:b", 1},
        // Equal numbers whose tie prefixes decide, at a later level.
        {"-t: -k 1,1 -k 2n", "POSIX", "a:1:b", "a:1:a", 1},
        {"-t: -k 1,1 -k 2nr", "POSIX", "a:1:b", "a:1:a", -1},
    };
    for (const ContractRow& row : rows) {
        const std::string a = row.a, b = row.b;
        SCOPED_TRACE(std::string(row.words) + " " + row.collation + ": \"" + a + "\" vs \"" + b + "\"");
        finish(row.words, row.collation);
        EXPECT_EQ(sign(RecordCompare(a.c_str(), b.c_str())), row.record_order);
        EXPECT_EQ(order_contract::breach(a.c_str(), b.c_str()), "");
        EXPECT_EQ(order_contract::breach(b.c_str(), a.c_str()), "");
    }
}

// The prefix contract on random records, in every family, both collation modes, with -u, -b,
// -r and thousands separators, and keys that reach past the record's end.
struct PrefixRow {
    const char* words;
    const char* collation;
    char thousands_sep;
};

TEST(Randomised, DifferingPrefixesOrderRecordsAsTheComparisonDoes) {
    static const PrefixRow rows[] = {
        {"-k 1", "POSIX", 0},          {"-k 1r", "POSIX", 0},         {"-k 1,1", "en_US", 0},
        {"-t: -k 2,2b", "POSIX", 0},   {"-k 2.2b,2.9", "POSIX", 0},   {"-f", "POSIX", 0},
        {"-t: -k 1df", "en_US", 0},    {"-t: -k 1,1i -k 2", "POSIX", 0}, {"-d -r", "POSIX", 0},
        {"-M", "POSIX", 0},            {"-t: -k 2Mr", "POSIX", 0},    {"-n", "POSIX", 0},
        {"-t: -k 1,1nr", "POSIX", 0},  {"-k 1.2,1.4n", "POSIX", 0},   {"-u -n", "POSIX", 0},
        {"", "POSIX", 0},              {"-r", "en_US", 0},            {"-t: -k 2n", "POSIX", ','},   {"-k 1.1,1.3 -k 2r", "POSIX", 0}, {"-k 2b,2", "POSIX", 0}, {"-k 2b,2d", "POSIX", 0},{"-t: -k 1,1dr -k 2,2n", "en_US", 0},   {"-t: -k 1,1nf", "POSIX", 0},  {"-nr", "en_US", 0},
        {"-k 1,1.4d -k 2r", "POSIX", 0}, {"-k 1,1.12f -k 2", "POSIX", 0}, {"-k 1,1.3i -k 3 -k 2r", "POSIX", 0},
    };
    static const char* const pieces[] = {
        "0", "-0", "00.0", "1", "1.50", "1.5", ".5", "1,5", "-1", "-x", "-", "x", "", " 7", "\t7",
        "123456789012", "123456789013", "12345678901234567", "1234567890123456", "9,999", "1.2.3",
        "jan", "JAN", " feb", "Dec", "abcdefghij", "abcdefghiJ", "ABCDEFGHIJ", "a-b", "ab", "a!b\x84"};
    std::mt19937 rng(29);
    for (const PrefixRow& row : rows) {
        finish(row.words, row.collation);
        options.thousands_sep = row.thousands_sep;
        ASSERT_NE(record_order.levels, 0) << row.words;
        int decided = 0;
        for (int i = 0; i < 4000; ++i) {
            std::string r[2];
            for (std::string& record : r)
                for (int k = 1 + rng() % 3; k > 0; --k)
                    record += std::string(k > 1 ? (rng() % 2 ? ":" : " ") : "") + pieces[rng() % std::size(pieces)];
            const uint64_t pa = record_order.prefix(r[0].c_str(), 0), pb = record_order.prefix(r[1].c_str(), 0);
            ASSERT_EQ(order_contract::breach(r[0].c_str(), r[1].c_str()), "")
                << row.words << ": \"" << r[0] << "\" vs \"" << r[1] << "\"";
            if (pa != pb) ++decided;
        }
        EXPECT_GT(decided, 300) << row.words;
    }
    options = default_options;
}

// A record's prefixes are the same wherever it lies, also where an 8-byte read from its key
// would reach into the next page (the one-read path steps aside there).
TEST(Randomised, PrefixesDoNotDependOnWhereTheRecordLies) {
    static const char* const orders[] = {"", "-r", "-k 2", "-t: -k 2,2", "-k 1.2,1.4", "-t: -k 1,1n -k 2", "-f"};
    static const char* const pieces[] = {"1", "ab", "abcdefgh", "abcdefghijk", "", " x", "-3", "q:r"};
    alignas(4096) static char pages[2 * 4096];
    std::mt19937 rng(31);
    for (const char* collation : {"POSIX", "en_US"}) {
        for (const char* words : orders) {
            finish(words, collation);
            for (int i = 0; i < 300; ++i) {
                std::string record;
                for (int k = 1 + rng() % 3; k > 0; --k)
                    record += std::string(k > 1 ? (rng() % 2 ? ":" : " ") : "") + pieces[rng() % std::size(pieces)];
                for (size_t back = 1; back <= record.size() + 8; ++back) {
                    char* at = pages + 4096 - back;
                    std::memcpy(at, record.c_str(), record.size() + 1);
                    for (int level = 0; level < record_order.levels; ++level)
                        ASSERT_EQ(record_order.prefix(at, level), record_order.prefix(record.c_str(), level))
                            << words << " " << collation << ": \"" << record << "\" at " << back << ", level " << level;
                }
            }
        }
    }
    options = default_options;
}

// Records with equal numeric prefixes whose tie prefixes both exist must compare as
// the contract asks on the tie prefixes; a translating secondary and -u give none.
TEST(Randomised, TiePrefixesOrderEqualNumbersAsTheComparisonDoes) {
    static const struct {
        PrefixRow row;
        bool has_ties;
    } rows[] = {
        {{"-t: -k 1n", "POSIX", 0}, true},     {{"-t: -k 2nr -k 1", "POSIX", 0}, true},
        {{"-k 1n -k 2r", "en_US", 0}, true},   {{"-t: -k 1n", "POSIX", ','}, true},
        {{"-k 1n", "en_US", 0}, true},         {{"-k 1n -k 2r", "POSIX", 0}, true},
        {{"-t: -k 1nf", "POSIX", 0}, false},   {{"-u -t: -k 1n", "POSIX", 0}, false},
        {{"-t: -k 1,1n", "POSIX", 0}, false},
    };
    static const char* const numbers[] = {"1", "01", "1.0", "1.5", "1,5", " 1", "12345678901", "12345678901.5",
                                          "123456789012", "123456789013", "10", "x"};
    static const char* const rests[] = {"", ":", ":a", ":b", " a", "a", "b:a", ":ab", ":a:b"};
    std::mt19937 rng(31);
    for (const auto& [row, has_ties] : rows) {
        finish(row.words, row.collation);
        options.thousands_sep = row.thousands_sep;
        int decided = 0;
        for (int i = 0; i < 4000; ++i) {
            std::string r[2];
            for (std::string& record : r)
                record = std::string(std::strstr(row.words, "-k 2n") ? "z:" : "") + numbers[rng() % std::size(numbers)] +
                         rests[rng() % std::size(rests)];
            uint64_t ta = 0, tb = 0;
            const bool tied = record_order.prefix(r[0].c_str(), 0) == record_order.prefix(r[1].c_str(), 0);
            const bool found = record_order.tie_prefix(r[0].c_str(), 0, 1, ta) & record_order.tie_prefix(r[1].c_str(), 0, 1, tb);
            if (!has_ties) {
                ASSERT_FALSE(found) << row.words << ": \"" << r[0] << "\"";
            }
            if (!tied || !found) continue;
            ++decided;
            ASSERT_EQ(order_contract::breach(r[0].c_str(), r[1].c_str()), "")
                << row.words << ": \"" << r[0] << "\" vs \"" << r[1] << "\"";
        }
        if (has_ties) {
            EXPECT_GT(decided, 50) << row.words;
        }
    }
    options = default_options;
}

// Records whose plain or translated prefixes are equal and do not hold their keys carry the
// prefix of the rest of the key: where those differ they must order the records as the
// comparison does, and where they are equal and hold, the comparison goes on to the next level.
TEST(Randomised, RestOfKeyPrefixesOrderEqualPrefixesAsTheComparisonDoes) {
    static const PrefixRow rows[] = {
        {"-k 1", "POSIX", 0},      {"-k 1r", "en_US", 0},      {"-t: -k 1,1", "POSIX", 0},
        {"-k 1f", "POSIX", 0},     {"-k 1df", "en_US", 0},     {"-t: -k 2,2i -k 1", "POSIX", 0},
        {"-k 1.2,1.12", "POSIX", 0}, {"-k 1dr", "POSIX", 0},
    };
    // Heads and tails around the borders of the deeper tie prefixes too (14, 21 bytes).
    static const char* const heads[] = {"abcdefg", "ABCDEFG", "abc!defg", "abcdefgh", "abcdefghijklmn",
                                        "abcdefghijklmnopqrstu", "abcdefghijkLmnopqrstu!"};
    static const char* const tails[] = {"", "h", "H", "h!", "hij", "\x84h", "hijklmnopqrs", "hijklmnopqrS", "!",
                                        "hijklmnopqrstuvwxyz", "hijklmnopqrstuvwxyZ", "hijklmn"};
    std::mt19937 rng(37);
    for (const PrefixRow& row : rows) {
        finish(row.words, row.collation);
        int decided = 0;
        for (int i = 0; i < 4000; ++i) {
            std::string r[2];
            for (std::string& record : r)
                for (int k = 2; k > 0; --k)
                    record += std::string(k == 1 ? (rng() % 2 ? ":" : " ") : "") + heads[rng() % std::size(heads)] +
                              tails[rng() % std::size(tails)];
            const uint64_t pa = record_order.prefix(r[0].c_str(), 0), pb = record_order.prefix(r[1].c_str(), 0);
            if (pa != pb || prefix_holds_key(pa)) continue;
            uint64_t ta = 0, tb = 0;
            ASSERT_TRUE(record_order.tie_prefix(r[0].c_str(), 0, 1, ta) && record_order.tie_prefix(r[1].c_str(), 0, 1, tb)) << row.words;
            ++decided;
            ASSERT_EQ(order_contract::breach(r[0].c_str(), r[1].c_str()), "")
                << row.words << ": \"" << r[0] << "\" vs \"" << r[1] << "\"";
        }
        EXPECT_GT(decided, 200) << row.words;
    }
    options = default_options;
}

}  // namespace
