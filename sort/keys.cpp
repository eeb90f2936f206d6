// Key definitions: the -k and +pos/-pos positions, the completion of every key's flags, and
// the choice of the comparison routines for the keys and for the whole record.
#include "keys.h"

#include "rt/ctype.h"
#include "rt/diag.h"
#include "rt/format.h"
#include "rt/stdio.h"
#include "rt/string.h"
#include "sortprefix.h"
#include "support.h"

PositionKind last_position_kind = PositionKind::NONE;
bool string_collation = false;

namespace {


// Stops growing just above MAX_POSITION, so a number of any length stays out of range.
const char* read_number(const char* p, int32_t* value) {
    int32_t v = 0;
    for (; is_digit(*p); ++p) {
        v = v * 10 + (*p - '0');
        if (v > MAX_POSITION) v = MAX_POSITION + 1;
    }
    *value = v;
    return p;
}

void check_range(int32_t field, int32_t chr, const char* text) {
    if (field > MAX_POSITION || chr > MAX_POSITION) {
        rt::diag_print(rt::msg_get(3701, "key value in \"%s\" out of bounds", "E key"), text);
        sort_exit(2);
    }
}

[[noreturn]] void invalid_key(const char* text) {
    rt::diag_print(rt::msg_get(3702, "invalid key specification \"%s\"", "E key"), text);
    sort_exit(2);
}

uint8_t letter_flags(const char* letters, const char* text) {
    uint8_t flags = 0;
    for (; *letters; ++letters) flags |= flag_bit(*letters, text);
    return flags;
}

void parse_start(PositionKind kind, const char* text) {
    if (key_table.count == MAX_KEYS) {
        rt::diag_print(rt::msg_get(3700, "too many key field positions specified", "E"));
        sort_exit(2);
    }
    KeyField& key = key_table.keys[key_table.count++];
    key = KeyField{};
    key.kind = kind;
    key.end_flags = KF_NOEND;

    int32_t field, chr;
    const char* letters = parse_position(text, &field, &chr);
    check_range(field, chr, text);
    if (kind == PositionKind::KEY_START) {
        if (field == 0 || chr == 0) invalid_key(text);
        if (field > 0) --field;
        if (chr > 0) --chr;
    }
    key.start_field = static_cast<uint16_t>(field < 0 ? 0 : field);
    key.start_char = static_cast<int16_t>(chr < 0 ? 0 : chr);
    key.start_flags = letter_flags(letters, text);
}

void parse_end(PositionKind kind, const char* text) {
    if (last_position_kind != PositionKind::KEY_START &&
        last_position_kind != PositionKind::OBSOLETE_START) {
        rt::fprintf(rt::stderr_stream,
                    rt::msg_get(1780, "-position \"%s\" must follow +position\n", "E endpos"), text);
        usage();
    }
    KeyField& key = key_table.keys[key_table.count - 1];
    key.end_flags = 0;

    int32_t field, chr;
    const char* letters = parse_position(text, &field, &chr);
    check_range(field, chr, text);
    if (chr < 1) {
        // The obsolete -y and -y.0 end at the end of field y - 1.
        if (kind == PositionKind::OBSOLETE_END && field > 0) --field;
        chr = -1;
    }
    if (kind == PositionKind::KEY_END) {
        if (field == 0) invalid_key(text);
        if (field > 0) --field;
        if (chr > 0) --chr;
    }
    key.end_field = static_cast<uint16_t>(field < 0 ? 0 : field);
    key.end_char = static_cast<int16_t>(chr);
    key.end_flags = letter_flags(letters, text);

    // A key that ends before it starts can hold no character: drop it, reuse its slot.
    if (key.end_field < key.start_field ||
        (key.end_field == key.start_field && key.end_char >= 0 && key.start_char > key.end_char))
        --key_table.count;
}

// Flags written with a key are joined across its two parts (b stays where it was written);
// a key without flags of its own takes the global ones.
void complete_flags(KeyField& key, uint8_t global) {
    if (key.start_flags != 0 || (key.end_flags & ~KF_NOEND) != 0) {
        key.start_flags |= key.end_flags & ~(KF_BLANKS | KF_NOEND);
        key.end_flags |= key.start_flags & ~KF_BLANKS;
        return;
    }
    key.start_flags = global;
    if (key.end_flags == 0)
        key.end_flags = key.kind == PositionKind::OBSOLETE_START ? static_cast<uint8_t>(global & ~KF_BLANKS) : global;
}

void print_key_dump() {
    rt::fprintf(rt::stderr_stream, "Key fields(0-based) are:");
    for (int i = 0; i < key_table.count; ++i) {
        const KeyField& key = key_table.keys[i];
        rt::fprintf(rt::stderr_stream, key.kind == PositionKind::KEY_START ? " -k %d.%d" : " +%d.%d",
                    static_cast<int>(key.start_field), static_cast<int>(key.start_char));
        print_flag_letters(key.start_flags);
        if (key.end_flags & KF_NOEND) {
            rt::fprintf(rt::stderr_stream, ",end");
            continue;
        }
        rt::fprintf(rt::stderr_stream, key.kind == PositionKind::KEY_START ? ",%d.%d" : "/-%d.%d",
                    static_cast<int>(key.end_field), static_cast<int>(key.end_char));
        print_flag_letters(key.end_flags);
    }
    rt::fprintf(rt::stderr_stream, "\n");
}

bool is_byte_collation(const char* name) {
    return name == nullptr || rt::strcmp(name, "POSIX") == 0 || rt::strcmp(name, "C") == 0;
}

// The string-mode translated comparison copies both keys; a key holds at most maxrec bytes
// besides the NUL, which never takes part.
void prepare_translate_buffers() {
    if (!string_collation || translate_buffers[0]) return;
    translate_buffer_size = options.maxrec + 1;
    translate_buffers[0] = static_cast<unsigned char*>(MustAlloc(translate_buffer_size, 1));
    translate_buffers[1] = static_cast<unsigned char*>(MustAlloc(translate_buffer_size, 1));
}

SpanCompare translated_routine(uint8_t flags, bool reversed) {
    build_translation(flags);
    prepare_translate_buffers();
    return translated_routines[string_collation][reversed][flags & KF_TRANSLATE];
}

}  // namespace

const char* parse_position(const char* text, int32_t* field, int32_t* chr) {
    *field = -1;
    *chr = -1;
    if (*text != '.' && !is_digit(*text)) {
        rt::diag_print("3697##Badly formed sort key position \"%s\"", text);
        usage();
    }
    const char* p = text;
    if (is_digit(*p)) p = read_number(p, field);
    if (*p == '.') {
        ++p;
        if (is_digit(*p)) p = read_number(p, chr);
    }
    return p;
}

void parse_key_position(PositionKind kind, const char* text) {
    if (kind == PositionKind::OBSOLETE_START || kind == PositionKind::KEY_START)
        parse_start(kind, text);
    else
        parse_end(kind, text);
    last_position_kind = kind;
}

uint8_t flag_bit(char letter, const char* text) {
    switch (letter) {
        case 'b': return KF_BLANKS;
        case 'd': return KF_DICT;
        case 'f': return KF_FOLD;
        case 'i': return KF_IGNORE;
        case 'M': return KF_MONTH | KF_BLANKS;
        case 'n': return KF_NUMERIC;
        case 'r': return KF_REVERSE;
    }
    if (text)
        rt::diag_print(rt::msg_get(3703, "Option \"%c\" unknown in field \"%s\"", "E option field"),
                       letter, text);
    else
        rt::diag_print(MSG_UNKNOWN_OPTION, letter);
    usage();
}

// M wins over n, and with M the translating flags are ignored; a secondary is always forward.
// A numeric key's tie prefix needs a plain secondary (and, in finish_keys, an open end).
ComparePair choose_compare(uint8_t flags) {
    const bool reversed = flags & KF_REVERSE;
    const bool translates = flags & KF_TRANSLATE;
    const SpanCompare plain = plain_routines[string_collation][0];
    if (flags & KF_MONTH) return {month_routines[reversed], plain, month_prefix, TieKind::NONE};
    if (flags & KF_NUMERIC) {
        const TieKind tie = translates || options.unique ? TieKind::NONE
                            : string_collation         ? TieKind::NUMBER_REST_STRING
                                                       : TieKind::NUMBER_REST_BYTES;
        return {numeric_routines[options.unique][reversed], translates ? translated_routine(flags, false) : plain,
                numeric_prefixes[options.unique][string_collation], tie};
    }
    if (translates)
        return {translated_routine(flags, reversed), plain, translated_prefixes[string_collation], TieKind::REST_OF_KEY};
    return {plain_routines[string_collation][reversed], plain, plain_prefixes[string_collation], TieKind::REST_OF_KEY};
}

void build_translation(uint8_t flags) {
    unsigned char* table = translation_tables[flags & KF_TRANSLATE];
    for (int c = 0; c < 256; ++c) {
        const uint16_t classes = rt::char_class(static_cast<unsigned char>(c));
        unsigned char entry = static_cast<unsigned char>(c);
        if ((flags & KF_IGNORE) && !(classes & rt::CC_PRINT)) entry = 0;
        if ((flags & KF_FOLD) && (classes & rt::CC_LOWER)) entry = rt::case_partner[c];
        if ((flags & KF_DICT) && !(classes & (rt::CC_ALPHA | rt::CC_BLANK | rt::CC_DIGIT)))
            entry = 0;
        table[c] = entry;
    }
    table[0] = 0;  // the NUL never takes part
}

void print_flag_letters(uint8_t flags) {
    static constexpr struct {
        uint8_t bit;
        char letter;
    } FLAG_LETTERS[] = {{KF_DICT, 'd'},    {KF_FOLD, 'f'},    {KF_IGNORE, 'i'}, {KF_MONTH, 'M'},
                   {KF_NUMERIC, 'n'}, {KF_REVERSE, 'r'}, {KF_BLANKS, 'b'}};
    for (const auto& l : FLAG_LETTERS)
        if (flags & l.bit) rt::putc(l.letter, rt::stderr_stream);
}

namespace {

// A key's routines and tie kind from its flags; the whole record has no tie prefix: its full
// comparison locates nothing and passes equal words eight bytes at a time, which costs less
// than tie prefixes depth after depth.
void set_routines(KeyField& key, bool whole) {
    const ComparePair pair = choose_compare(key.start_flags);
    key.compare = pair.compare;
    key.secondary = pair.secondary;
    key.prefix = pair.prefix;
    key.tie = pair.tie;
    const bool open_end = key.end_flags & KF_NOEND;
    if (whole || (pair.tie != TieKind::REST_OF_KEY && !open_end)) key.tie = TieKind::NONE;
}

}  // namespace

void finish_keys() {
    string_collation = !is_byte_collation(rt::setlocale(rt::CAT_COLLATE, nullptr));

    const uint8_t global = options.global_flags;
    RecordOrder& order = record_order;
    order = RecordOrder{};
    order.whole.start_flags = global;  // the prefix reads its table and direction there
    set_routines(order.whole, true);
    order.locate = whole_record_span;
    order.prefix = located_prefix<whole_record_span>;
    order.compare_from = compare_whole_from;
    order.levels = 1;
    if (key_table.count == 0 && (global & ~KF_REVERSE) == 0) {
        // The same order as compare_whole's, which the in-memory radix sort sorts by bytes;
        // the merge still compares by the prefix.
        order.byte_order = true;
        order.reversed = global & KF_REVERSE;
        order.compare = order.key_compare = order.reversed ? compare_records_reversed : compare_records;
        return;
    }
    order.compare = order.key_compare = compare_whole;
    if (key_table.count == 0) return;

    const bool separated = options.separator >= 0;
    order.compare = separated ? compare_keys<locate_sep_fields> : compare_keys<locate_blank_fields>;
    order.key_compare = separated ? compare_keys_only<locate_sep_fields> : compare_keys_only<locate_blank_fields>;
    for (int i = 0; i < key_table.count; ++i) {
        KeyField& key = key_table.keys[i];
        complete_flags(key, global);
        set_routines(key, false);
        key.whole_fields = !((key.start_flags | key.end_flags) & (KF_BLANKS | KF_NOEND)) && key.start_char == 0 &&
                           key.end_char < 0;
    }
    constexpr LevelLocateFn by_separator = locate_level<locate_sep_fields>;
    constexpr LevelLocateFn by_blanks = locate_level<locate_blank_fields>;
    order.locate = separated ? by_separator : by_blanks;
    order.prefix = separated ? located_prefix<by_separator> : located_prefix<by_blanks>;
    order.compare_from = separated ? compare_keys_from<locate_sep_fields> : compare_keys_from<locate_blank_fields>;
    order.tie_prefix = separated ? located_tie_prefix<by_separator> : located_tie_prefix<by_blanks>;
    order.levels = key_table.count + 1;
    if (options.verbosity >= 1) print_key_dump();
}
