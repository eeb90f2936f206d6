// Key definitions: what the position forms store, dropped keys, flag completion, the routine
// choice and the translation tables.
#include <gtest/gtest.h>

#include "keys_fixture.h"

namespace {

// One row per key definition: the option words and the positions they should store, counted from
// 0; a row with noend set checks no end position, since the key has none. In "-k 2.3,4.5" the
// one-based 2, 3, 4 and 5 come out as 1, 2, 3 and 4, and an end of field with no character part
// stores end_char -1.
struct FormRow {
    const char* words;
    int start_field, start_char, end_field, end_char;
    bool noend;
};

// Among the rows, "-k 1,2.0" stores the same end as "-k 2,3" does one field on: character 0 of an
// end part means the end of that field.
TEST(KeyPositions, WhatTheFormsStore) {
    const FormRow rows[] = {
        {"-k 2", 1, 0, 0, 0, true},
        {"-k 2.3", 1, 2, 0, 0, true},
        {"-k 2,3", 1, 0, 2, -1, false},
        {"-k 2,3.0", 1, 0, 2, -1, false},
        {"-k 2.3,4.5", 1, 2, 3, 4, false},
        {"-k .3", 0, 2, 0, 0, true},
        {"+1", 1, 0, 0, 0, true},
        {"+1.2 -3", 1, 2, 2, -1, false},
        {"+1 -3.4", 1, 0, 3, 4, false},
        {"+0 -0", 0, 0, 0, -1, false},
        // -k 1,2.0 ends at the end of field 2; 2048 is the largest number.
        {"-k 1,2.0", 0, 0, 1, -1, false},
        {"-k 2048.2048", 2047, 2047, 0, 0, true},
        {"+2048 -2048.2048", 2048, 0, 2048, 2048, false},
        // An obsolete end after a -k key without an end part sets its end.
        {"-k 1 -2", 0, 0, 1, -1, false},
        {"-k 1.3,1.3", 0, 2, 0, 2, false},
        {"-k 1,.3", 0, 0, 0, 2, false},
    };
    for (const FormRow& row : rows) {
        SCOPED_TRACE(row.words);
        define_keys(row.words);
        ASSERT_EQ(key_table.count, 1);
        const KeyField& key = key_table.keys[0];
        EXPECT_EQ(key.start_field, row.start_field);
        EXPECT_EQ(key.start_char, row.start_char);
        // KF_NOEND is tested as a bit, so other end flags set beside it do not disturb the check.
        EXPECT_EQ((key.end_flags & KF_NOEND) != 0, row.noend);
        if (!row.noend) {
            EXPECT_EQ(key.end_field, row.end_field);
            EXPECT_EQ(key.end_char, row.end_char);
        }
        // The kind follows the key's start alone: "-k 1 -2" stays KEY_START although an obsolete
        // end completed it.
        EXPECT_EQ(key.kind, row.words[0] == '+' ? PositionKind::OBSOLETE_START : PositionKind::KEY_START);
    }
}

// "-k 2,1" ends at field 1 before it starts at field 2, so it holds no character and the table
// stays empty.
TEST(KeyPositions, KeysThatHoldNoCharacterAreDroppedAndTheirSlotReused) {
    for (const char* words : {"-k 2,1", "-k 1.3,1.2", "+2 -1", "+0.3 -0.2"}) {
        SCOPED_TRACE(words);
        define_keys(words);
        EXPECT_EQ(key_table.count, 0);
    }
    // The dropped middle key gives back its slot, so "-k 4" lands in keys[1] with start field 3
    // and no end.
    define_keys("-k 3 -k 2,1 -k 4");
    ASSERT_EQ(key_table.count, 2);
    EXPECT_EQ(key_table.keys[1].start_field, 3);
    EXPECT_EQ(key_table.keys[1].end_flags, KF_NOEND);
}

// Each word "-k i+1" adds one key; the one at index 63 comes from "-k 64" and so starts at field
// 63.
TEST(KeyPositions, SixtyFourKeysFit) {
    std::string words;
    for (int i = 0; i < MAX_KEYS; ++i) words += "-k " + std::to_string(i + 1) + " ";
    define_keys(words);
    EXPECT_EQ(key_table.count, MAX_KEYS);
    EXPECT_EQ(key_table.keys[63].start_field, 63);
}

// parse_position stores the numbers as written, without the shift by one; it returns the text
// after them, here the flags "nr".
TEST(KeyPositions, NumbersSaturateAboveTheLimit) {
    int32_t field, chr;
    EXPECT_STREQ(parse_position("99999999999999999999.7nr", &field, &chr), "nr");
    EXPECT_EQ(field, MAX_POSITION + 1);
    EXPECT_EQ(chr, 7);
    // A lone dot writes neither part, and both come back as -1.
    EXPECT_STREQ(parse_position(".", &field, &chr), "");
    EXPECT_EQ(field, -1);
    EXPECT_EQ(chr, -1);
}

TEST(KeyFlags, LettersAndTheirBits) {
    EXPECT_EQ(flag_bit('b', "x"), KF_BLANKS);
    EXPECT_EQ(flag_bit('d', "x"), KF_DICT);
    EXPECT_EQ(flag_bit('f', nullptr), KF_FOLD);
    EXPECT_EQ(flag_bit('i', nullptr), KF_IGNORE);
    // M also sets KF_BLANKS, so a month key skips leading blanks.
    EXPECT_EQ(flag_bit('M', nullptr), KF_MONTH | KF_BLANKS);
    EXPECT_EQ(flag_bit('n', nullptr), KF_NUMERIC);
    EXPECT_EQ(flag_bit('r', nullptr), KF_REVERSE);
}

struct CompletionRow {
    const char* words;
    uint8_t start_flags, end_flags;
};

TEST(KeyFlags, CompletionWithAndWithoutOwnFlags) {
    const CompletionRow rows[] = {
        // Own flags: both parts get the comparison flags; b stays where it was written.
        {"-k 2,3n", KF_NUMERIC, KF_NUMERIC},
        {"-k 2M,3", KF_MONTH | KF_BLANKS, KF_MONTH},
        {"-k 2b,3", KF_BLANKS, 0},
        {"-k 2,3b", 0, KF_BLANKS},
        {"-k 2f,3bd", KF_FOLD | KF_DICT, KF_FOLD | KF_DICT | KF_BLANKS},
        {"-k 2n", KF_NUMERIC, KF_NOEND | KF_NUMERIC},
        {"-n -k 2,2r", KF_REVERSE, KF_REVERSE},
        // No own flags: the global ones, without b on an obsolete end.
        {"-n -k 2", KF_NUMERIC, KF_NOEND},
        {"-b -k 2,3", KF_BLANKS, KF_BLANKS},
        {"-b +1 -3", KF_BLANKS, 0},
        {"-bf +1 -3", KF_BLANKS | KF_FOLD, KF_FOLD},
        {"-r -k 1,1", KF_REVERSE, KF_REVERSE},
    };
    // finish completes the flags in the POSIX locale; "-k 2n" gets KF_NUMERIC on both parts, and
    // the end part keeps KF_NOEND beside it.
    for (const CompletionRow& row : rows) {
        SCOPED_TRACE(row.words);
        finish(row.words);
        ASSERT_EQ(key_table.count, 1);
        EXPECT_EQ(key_table.keys[0].start_flags, row.start_flags);
        EXPECT_EQ(key_table.keys[0].end_flags, row.end_flags);
    }
}

// levels is one more than the number of keys: "-k 1" gives 2 and "-t: -k 1 -k 2n" gives 3. A
// separator selects locate_sep_fields over locate_blank_fields, and "-rb" picks compare_whole with
// reversed false.
TEST(RecordRoutines, ChosenByKeysAndGlobalFlags) {
    const struct {
        const char* words;
        RecordCompareFn compare, key_compare;
        bool byte_order, reversed;
        int levels;
        bool tie_prefixes;
    } rows[] = {
        {"", compare_records, compare_records, true, false, 1, false},
        {"-r", compare_records_reversed, compare_records_reversed, true, true, 1, false},
        {"-rb", compare_whole, compare_whole, false, false, 1, false},
        {"-k 1", compare_keys<locate_blank_fields>, compare_keys_only<locate_blank_fields>, false, false, 2, true},
        {"-t: -k 1 -k 2n", compare_keys<locate_sep_fields>, compare_keys_only<locate_sep_fields>, false, false, 3, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.words);
        finish(row.words);
        EXPECT_EQ(record_order.compare, row.compare);
        EXPECT_EQ(record_order.key_compare, row.key_compare);
        EXPECT_EQ(record_order.byte_order, row.byte_order);
        EXPECT_EQ(record_order.reversed, row.reversed);
        EXPECT_EQ(record_order.levels, row.levels);
        EXPECT_EQ(record_order.tie_prefix != nullptr, row.tie_prefixes);
        EXPECT_EQ(record_order.whole.tie, TieKind::NONE);
    }
}

// Which keys go on to tie prefixes: plain and translated ones always; numeric ones only to the
// record's end, without -u, under a plain secondary of the collation mode.
TEST(RecordRoutines, TieKindsByKey) {
    const struct {
        const char* words;
        const char* collation;
        TieKind tie;
    } rows[] = {
        {"-k 1", "POSIX", TieKind::REST_OF_KEY},          {"-k 1,1dr", "POSIX", TieKind::REST_OF_KEY},
        {"-k 1n", "POSIX", TieKind::NUMBER_REST_BYTES},   {"-k 1nr", "en_US", TieKind::NUMBER_REST_STRING},
        {"-k 1,1n", "POSIX", TieKind::NONE},              {"-k 1nf", "POSIX", TieKind::NONE},
        {"-u -k 1n", "POSIX", TieKind::NONE},             {"-k 1M", "POSIX", TieKind::NONE},
    };
    // The en_US row differs from the "-k 1n" row only in its collation, and that alone turns
    // NUMBER_REST_BYTES into NUMBER_REST_STRING.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.words);
        finish(row.words, row.collation);
        EXPECT_EQ(key_table.keys[0].tie, row.tie);
    }
}

// The routine choose_compare should return for a flag set, and the secondary routine that goes
// with it.
struct ChoiceRow {
    uint8_t flags;
    SpanCompare compare, secondary;
};

// The first index of each routine table selects byte mode, as finish("") sets up; the second index
// of plain and numeric routines, and of translated_routines, selects the reversed form. Month
// outranks numeric, and numeric outranks translation: with KF_REVERSE|KF_NUMERIC|KF_FOLD the fold
// moves to the secondary as forward[KF_FOLD].
TEST(RoutineChoice, TableRowsInOrder) {
    finish("");  // byte mode
    const SpanCompare plain = plain_routines[0][0];
    const SpanCompare* const forward = translated_routines[0][0];
    const SpanCompare* const backward = translated_routines[0][1];
    const ChoiceRow rows[] = {
        {KF_REVERSE | KF_MONTH | KF_NUMERIC | KF_FOLD, month_routines[1], plain},
        {KF_REVERSE | KF_NUMERIC | KF_FOLD, numeric_routines[0][1], forward[KF_FOLD]},
        {KF_REVERSE | KF_NUMERIC | KF_BLANKS, numeric_routines[0][1], plain},
        {KF_REVERSE | KF_DICT | KF_IGNORE, backward[KF_DICT | KF_IGNORE], plain},
        {KF_REVERSE, plain_routines[0][1], plain},
        {KF_MONTH | KF_DICT, month_routines[0], plain},
        {KF_NUMERIC | KF_DICT | KF_FOLD | KF_IGNORE, numeric_routines[0][0], forward[7]},
        {KF_NUMERIC, numeric_routines[0][0], plain},
        {KF_IGNORE, forward[KF_IGNORE], plain},
        {KF_BLANKS, plain, plain},
        {0, plain, plain},
    };
    for (const ChoiceRow& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.flags));
        const ComparePair pair = choose_compare(row.flags);
        EXPECT_EQ(pair.compare, row.compare);
        EXPECT_EQ(pair.secondary, row.secondary);
    }
}

// de_DE turns on string collation, which moves keys to the second table row and allocates
// translation buffers of at least maxrec + 1 bytes; C and POSIX stay in byte mode.
TEST(RoutineChoice, CollationModeAndUniqueSelectVariants) {
    finish("-k 1,1 -k 2,2f", "de_DE");
    EXPECT_TRUE(string_collation);
    EXPECT_EQ(key_table.keys[0].compare, plain_routines[1][0]);
    EXPECT_EQ(key_table.keys[1].compare, translated_routines[1][0][KF_FOLD]);
    EXPECT_NE(translate_buffers[0], nullptr);
    EXPECT_GE(translate_buffer_size, options.maxrec + 1);
    for (const char* name : {"C", "POSIX"}) {
        finish("-k 1,1", name);
        EXPECT_FALSE(string_collation);
        EXPECT_EQ(key_table.keys[0].compare, plain_routines[0][0]);
    }
    // In the POSIX locale, -u alone selects the other numeric variant for the whole record.
    finish("-u -n");
    EXPECT_EQ(record_order.whole.compare, numeric_routines[1][0]);
}

// The cast keeps bytes above 0x7F at indexes 128 to 255 instead of letting them go negative.
int entry(uint8_t flags, int c) { return translation_tables[flags][static_cast<unsigned char>(c)]; }

TEST(Translation, TablesFollowTheClassesAndCaseMapping) {
    // Every combination of KF_DICT, KF_FOLD and KF_IGNORE gets a table built, and in each one the
    // NUL byte stays 0.
    for (uint8_t flags = 1; flags < 8; ++flags) {
        build_translation(flags);
        EXPECT_EQ(translation_tables[flags][0], 0) << "NUL never takes part";
    }
    EXPECT_EQ(entry(KF_FOLD, 'a'), 'A');
    EXPECT_EQ(entry(KF_FOLD, 'A'), 'A');
    EXPECT_EQ(entry(KF_FOLD, 0x84), 0x8E);  // a lower-case letter beyond ASCII
    EXPECT_EQ(entry(KF_FOLD, '!'), '!');
    // Under KF_DICT a character that is dropped maps to 0: punctuation such as '!' and 0xB0 goes,
    // while blanks, digits and the letter 0x84 stay.
    EXPECT_EQ(entry(KF_DICT, '!'), 0);
    EXPECT_EQ(entry(KF_DICT, ' '), ' ');
    EXPECT_EQ(entry(KF_DICT, '\t'), '\t');
    EXPECT_EQ(entry(KF_DICT, '7'), '7');
    EXPECT_EQ(entry(KF_DICT, 0x84), 0x84);
    EXPECT_EQ(entry(KF_DICT, 0xB0), 0);
    // KF_IGNORE drops control characters, tab and DEL among them, but keeps space and 0xB0.
    EXPECT_EQ(entry(KF_IGNORE, 0x01), 0);
    EXPECT_EQ(entry(KF_IGNORE, 0x7F), 0);
    EXPECT_EQ(entry(KF_IGNORE, '\t'), 0);
    EXPECT_EQ(entry(KF_IGNORE, ' '), ' ');
    EXPECT_EQ(entry(KF_IGNORE, 0xB0), 0xB0);
    // The flags combine: 'b' is folded, and '-' is dropped by KF_DICT.
    EXPECT_EQ(entry(KF_DICT | KF_FOLD | KF_IGNORE, 'b'), 'B');
    EXPECT_EQ(entry(KF_DICT | KF_FOLD | KF_IGNORE, '-'), 0);
    EXPECT_EQ(entry(KF_DICT | KF_FOLD | KF_IGNORE, ' '), ' ');
}

}  // namespace
