// The sort driver: start-up, the options and operands, and the sort, check and merge paths.
#include "driver.h"

#include "check.h"
#include "keys.h"
#include "merge.h"
#include "rt/ctype.h"
#include "rt/diag.h"
#include "rt/format.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "rt/string.h"
#include "support.h"
#include "workarea.h"

namespace {

// Used at start-up to fully buffer standard output with 64 KB when it is not a terminal.
constexpr size_t STDOUT_BUFFER_SIZE = 65536;
// Bounds for -y: set_kmem clamps any number into 2..1024, so -y1 gives 2 and -y5000 gives 1024.
constexpr unsigned KMEM_MIN = 2;
constexpr unsigned KMEM_MAX = 1024;

using ModeRoutine = int (*)(rt::Stream* stream, const char* name);
// Chosen in sort_main: CheckInputFile for -c, MergeInputFile for -m, null for a plain sort, which
// reads through CollectRecords instead.
ModeRoutine mode_routine = nullptr;

char standard_input_operand[] = "-";
// The operand list used when no operand follows the options, so a run with none reads standard
// input once; it is writable because operands are char**.
char* standard_input_only[] = {standard_input_operand, nullptr};


// The leading digits of text as a number, held at limit + 1 once it passes limit.
uint64_t leading_number(const char* text, uint64_t limit) {
    // Capping at limit + 1 before the next digit keeps the product from wrapping: "1500" with
    // limit 1024 goes 1, 15, 150, 1500, held at 1025, and any further digits leave it at 1025.
    uint64_t value = 0;
    for (; is_digit(*text); ++text) {
        value = value * 10 + uint64_t(*text - '0');
        if (value > limit) value = limit + 1;
    }
    return value;
}

// A plain message: the wording is the format, with no prefix; then the usage text.
[[noreturn]] void plain_usage_error(const char* wording) {
    rt::fprintf(rt::stderr_stream, wording);
    usage();
}

[[noreturn]] void not_a_number(char option, const char* value) {
    rt::diag_print("3698##Must specify number in \"-%c%s\"", option, value);
    usage();
}

// An option's value: the rest of its cluster, else the next argument (then *index moves
// on to it). Null when there is none; *separate tells which it was.
char* option_value(char* rest, int argc, char** argv, int* index, bool* separate) {
    *separate = *rest == '\0';
    // An attached value ("-ofile") is the rest of the cluster; an empty rest takes the next
    // argument ("-o file") and advances the caller's index past it.
    if (!*separate) return rest;
    if (*index + 1 >= argc) return nullptr;
    return argv[++*index];
}

void set_output(char* value, bool separate) {
    if (options.output_path) {
        // A second -o is an error, while a second -t or -T replaces the first.
        rt::fprintf(rt::stderr_stream, rt::msg_get(478, "Only one \"-%c\" option allowed\n", "E option"), 'o');
        usage();
    }
    // A separate "--" counts as a missing file, so "-o --" is rejected, but an attached "-o--"
    // names a file called "--".
    if (!value || (separate && rt::strcmp(value, "--") == 0))
        plain_usage_error(rt::msg_get(1778, "Missing -o file\n", "E"));
    options.output_path = value;
}

void set_separator(char* value, bool separate) {
    int length = 0;
    if (value && !(separate && rt::strcmp(value, "--") == 0)) {
        wchar_t wide;
        // Resets mbtowc's shift state, so the conversion below does not depend on an earlier call.
        rt::mbtowc(nullptr, nullptr, 0);
        length = rt::mbtowc(&wide, value, rt::strlen(value));
    }
    // Zero or less covers a missing value, a separate "--", an empty string and bytes that are not
    // a valid character; value is never indexed when it is null, since length stays 0.
    if (length <= 0) plain_usage_error(rt::msg_get(549, "Missing character after -t\n", "E"));
    // The value must be exactly one character: "-t:" passes, "-t::" fails because value[1] is not
    // the terminator.
    if (value[length] != '\0')
        plain_usage_error(rt::msg_get(1524, "Only one character allowed after -t\n", "E"));
    options.separator = static_cast<unsigned char>(value[0]);
}

void add_key_definition(char* value, bool separate) {
    // A separate value beginning with '-' counts as missing, so "-k -n" does not take the next
    // option as a key definition.
    if (!value || (separate && value[0] == '-'))
        plain_usage_error(rt::msg_get(2155, "Missing keydefinition after -k\n", "E"));
    // The start part is a copy: the argument itself stays as written.
    const char* comma = rt::strchr(value, ',');
    // For "2.3n,4" the four bytes "2.3n" are copied for the start, and "4" is parsed in place as
    // the end; without a comma the whole value is the start.
    size_t start_length = comma ? size_t(comma - value) : rt::strlen(value);
    auto* start = static_cast<char*>(MustAlloc(start_length + 1, 1));
    rt::memcpy(start, value, start_length);
    parse_key_position(PositionKind::KEY_START, start);
    if (comma) parse_key_position(PositionKind::KEY_END, comma + 1);
}

// A second -T replaces the first, as a second -t does.
void set_temp_folder(char* value, bool separate) {
    if (!value || (separate && rt::strcmp(value, "--") == 0))
        plain_usage_error(rt::msg_get(3714, "Missing -T directory\n", "E"));
    options.temp_folder = value;
}

void set_kmem(const char* rest) {
    // -y with nothing after it selects the largest work area.
    if (*rest == '\0') {
        options.kmem = KMEM_MAX;
        return;
    }
    // Digits must start the value; trailing non-digits are ignored by leading_number, so "-y12x"
    // reads as 12.
    if (!is_digit(*rest)) not_a_number('y', rest);
    uint64_t value = leading_number(rest, KMEM_MAX);
    options.kmem = value < KMEM_MIN ? KMEM_MIN : value > KMEM_MAX ? KMEM_MAX : unsigned(value);
}

void set_maxrec(const char* value) {
    // "-z" as the last argument arrives as null and is reported as a missing number.
    if (!value) not_a_number('z', "");
    if (!is_digit(*value)) not_a_number('z', value);
    uint64_t maxrec = leading_number(value, MAXREC_LIMIT);
    // leading_number returns MAXREC_LIMIT + 1 for anything past the limit, so every oversized
    // value, however long, is caught here and ends the run with status 2.
    if (maxrec > MAXREC_LIMIT) {
        rt::diag_print("3711##Record length in \"-%c%s\" too large: limit %d", 'z', value,
                       static_cast<int>(MAXREC_LIMIT));
        sort_exit(2);
    }
    options.maxrec = uint32_t(maxrec);
}

// The letters whose value is the rest of the cluster or the next argument (-y takes only
// the rest of its cluster).
bool takes_value(char letter) { return letter != '\0' && rt::strchr("otkzT", letter); }

void set_valued_option(char letter, char* value, bool separate) {
    switch (letter) {
        case 'o': set_output(value, separate); break;
        case 't': set_separator(value, separate); break;
        case 'k': add_key_definition(value, separate); break;
        case 'z': set_maxrec(value); break;
        // Only letters accepted by takes_value reach here, so the default is 'T'.
        default: set_temp_folder(value, separate); break;  // 'T'
    }
}

void set_plain_option(char letter) {
    switch (letter) {
        case 'c': options.check = true; break;
        case 'm': options.merge = MERGE_COPY; break;
        case 'u': options.unique = true; break;
        case 'V': ++options.verbosity; break;
        case 'd': case 'f': case 'i': case 'M': case 'n': case 'r': case 'b':
            // Ordering flags given as options are collected into global_flags.
            options.global_flags |= flag_bit(letter, nullptr);
            break;
        default:
            rt::diag_print(MSG_UNKNOWN_OPTION, letter);
            usage();
    }
}

// One cluster of option letters, argv[*index]; a letter that takes a value ends it.
void parse_cluster(int argc, char** argv, int* index) {
    // Skips the '-'; in "-cuo out" c and u are set and o takes the next argument, while "-cuoout"
    // gives o the value "out".
    char* p = argv[*index] + 1;
    while (char letter = *p++) {
        // -y is tested before takes_value because its value is only the rest of the cluster and
        // may be empty.
        if (letter == 'y') {
            set_kmem(p);
            return;
        }
        if (takes_value(letter)) {
            bool separate;
            char* value = option_value(p, argc, argv, index, &separate);
            set_valued_option(letter, value, separate);
            return;
        }
        set_plain_option(letter);
    }
}

// The --help summary after the usage text: one message per part, each within the 2048 bytes
// of a catalog text, and no conversions, so a translation cannot bring any in.
constexpr const char* HELP_TEXTS[] = {
    "3800##Write the lines of the files, taken together, in sorted order to standard\n"
    "output. With no file, or when file is -, read standard input. Options come\n"
    "first: the first file or -- ends them. A long option (in parentheses) may be\n"
    "shortened while it stays unambiguous; its value follows \"=\" or is the next\n"
    "argument.\n"
    "\n"
    "  -c          check that the input is sorted; write nothing (--check)\n"
    "  -m          merge files that are already sorted (--merge)\n"
    "  -u          write one line of each group whose keys compare equal\n"
    "              (with -c: also report a repeated key) (--unique)\n"
    "  -o outfile  write to outfile instead of standard output; it may be an input\n"
    "              (--output)\n"
    "  -t x        fields are separated by the character x (default: runs of\n"
    "              blanks, which belong to the field after them) (--field-separator)\n"
    "  -k keydef   a sort key, field[.char][flags][,field[.char][flags]], counted\n"
    "              from 1; up to 64 keys, compared in the order given (--key)\n"
    "  -T dir      the folder for temporary files, before TMPDIR\n"
    "              (--temporary-directory)\n"
    "  +pos1 [-pos2]  a key in the older form, counted from 0\n"
    "  -y[kmem]    a work area of kmem x 1024 bytes, 2 to 1024 (default 250, -y\n"
    "              alone 1024); larger input is sorted through temporary files\n"
    "  -z maxrec   the longest line in characters (default 2048, at most\n"
    "              400000000); longer lines are cut, with a warning\n"
    "  -V          progress on standard error; twice: each run and merge step;\n"
    "              three times: also keep the temporary files\n"
    "  --help      write this help and exit\n"
    "  --version   write the version and exit\n",
    "3801##\n"
    "Ordering flags, as options for every key or after a key's field for that key:\n"
    "  -b          skip the blanks before a key (--ignore-leading-blanks)\n"
    "  -d          compare only blanks, letters and digits (--dictionary-order)\n"
    "  -f          compare lower-case letters as upper case (--ignore-case)\n"
    "  -i          compare only printable characters (--ignore-nonprinting)\n"
    "  -M          compare month names (jan to dec, in any case); implies -b\n"
    "              (--month-sort)\n"
    "  -n          compare as numbers: an optional -, digits, a decimal point\n"
    "              (--numeric-sort)\n"
    "  -r          reverse the order (--reverse)\n"
    "Without keys and flags, lines compare as strings of unsigned bytes.\n",
    "3802##\n"
    "Environment:\n"
    "  TMPDIR      the folder for temporary files (else /tmp, else the current one;\n"
    "              on Windows TEMP, then TMP, come before /tmp)\n"
    "  ROOTDIR     put before /tmp and the catalog path /etc/nls/locale/...\n"
    "  NLSPATH     where to find the message catalog (see sort(1))\n"
    "  LC_ALL, LC_MESSAGES, LANG  the language of the messages\n"
    "  LC_ALL, LC_COLLATE, LANG   in C or POSIX, keys compare byte by byte\n"
    "  LC_ALL, LC_CTYPE, LANG     with a UTF-8 code set, bytes above 127 have no\n"
    "                             class and no case\n",
    "3803##\n"
    "Exit status: 0 success; 1 -c found a line out of order or, with -u, a repeated\n"
    "key; 2 an error. The manual page sort(1) describes every message.\n",
};

void print_help() {
    print_usage(rt::stdout_stream);
    // Each help part is looked up in the message catalog under its number, falling back to the
    // text shown.
    for (const char* text : HELP_TEXTS) rt::fputs(rt::msg_resolve(text), rt::stdout_stream);
}

void print_version() { rt::fprintf(rt::stdout_stream, "sort (%s) %s\n", ZEQ_PACKAGE, ZEQ_VERSION); }

// --help and --version answer on standard output and end the run.
[[noreturn]] void answer(void (*write_answer)()) {
    write_answer();
    // A failed flush or an error flag on standard output ends the run with status 2; OutputName
    // still names standard output here, since options are parsed before -o redirects it.
    if (rt::fflush(rt::stdout_stream) != 0 || (rt::stdout_stream->flags & rt::ST_ERR)) {
        rt::diag_print(MSG_WRITE_ERROR, OutputName);
        sort_exit(2);
    }
    sort_exit(0);
}

// The long spellings: each means exactly its letter. --help and --version have none.
constexpr char HELP = '\1';
constexpr char VERSION = '\2';
struct LongOption {
    const char* name;
    char letter;
};
constexpr LongOption LONG_OPTIONS[] = {
    {"check", 'c'},
    {"dictionary-order", 'd'},
    {"field-separator", 't'},
    {"help", HELP},
    {"ignore-case", 'f'},
    {"ignore-leading-blanks", 'b'},
    {"ignore-nonprinting", 'i'},
    {"key", 'k'},
    {"merge", 'm'},
    {"month-sort", 'M'},
    {"numeric-sort", 'n'},
    {"output", 'o'},
    {"reverse", 'r'},
    {"temporary-directory", 'T'},
    {"unique", 'u'},
    {"version", VERSION},
};

// The option that name (length bytes, not NUL-terminated) spells in full, else the only one
// it begins; null when it begins none or several.
const LongOption* find_long_option(const char* name, size_t length) {
    const LongOption* found = nullptr;
    for (const LongOption& option : LONG_OPTIONS) {
        // Skips names shorter than the typed prefix or not beginning with it; "--rev" finds
        // reverse alone, while "--ignore" begins three options and yields null at the second
        // match.
        if (rt::strlen(option.name) < length || rt::memcmp(option.name, name, length) != 0) continue;
        // A full spelling wins at once, even if other names also begin with it.
        if (option.name[length] == '\0') return &option;
        if (found) return nullptr;
        found = &option;
    }
    return found;
}

// argv[*index] is "--name" or "--name=value"; a value that is not attached is the next
// argument, as for the letter.
void parse_long_option(int argc, char** argv, int* index) {
    char* arg = argv[*index];
    char* name = arg + 2;
    char* equals = rt::strchr(name, '=');
    const LongOption* option = find_long_option(name, equals ? size_t(equals - name) : rt::strlen(name));
    // An attached value on an option without one, such as "--check=x", is refused like an unknown
    // name.
    if (!option || (equals && !takes_value(option->letter))) {
        rt::diag_print("3713##Unknown or ambiguous option \"%s\"", arg);
        usage();
    }
    // Help and version are answered as soon as they are read; options later on the line are never
    // parsed.
    if (option->letter == HELP) answer(print_help);
    if (option->letter == VERSION) answer(print_version);
    if (!takes_value(option->letter)) {
        set_plain_option(option->letter);
        return;
    }
    if (equals)
        set_valued_option(option->letter, equals + 1, false);
    else
        set_valued_option(option->letter, *index + 1 < argc ? argv[++*index] : nullptr, true);
}

void start_up() {
    // The locale must be set before localeconv, so that the decimal point and thousands separator
    // come from the environment; only their first byte is kept.
    rt::setlocale(rt::CAT_ALL, "");
    rt::lconv* numeric = rt::localeconv();
    options.decimal_point = numeric->decimal_point[0];
    options.thousands_sep = numeric->thousands_sep[0];
    rt::prog_name = "sort";
    OutputStream = rt::stdout_stream;
    OutputName = rt::strdup_diag(rt::msg_get(211, "[standard output]", "I"));
    // A failed copy of the name ends the run with status 2.
    if (!OutputName) sort_exit(2);
    // Standard error is unbuffered, so messages appear before an exit.
    rt::setbuf(rt::stderr_stream, nullptr);
    if (!rt::isatty(rt::stdout_stream->fd)) rt::setvbuf(rt::stdout_stream, nullptr, rt::BUF_FULL, STDOUT_BUFFER_SIZE);
    close_hook = CloseTapes;
    rt::catch_interrupt(on_interrupt);
    // A broken output pipe ends the run too; its temporary files must not stay behind.
    rt::catch_signal(rt::SIGNO_PIPE, on_interrupt);
}

// Check and merge: each operand that opens and is not empty goes to mode_routine.
int run_mode(char** operands) {
    int status = 0;
    for (; *operands; ++operands) {
        rt::Stream* stream;
        switch (OpenInput(*operands, &stream)) {
            // A failed operand sets status 2 but the loop goes on, so each remaining operand is
            // still opened and checked or merged.
            case INPUT_OPEN: status |= mode_routine(stream, current_input_name); break;
            case INPUT_FAILED: status = 2; break;
            // An empty input takes no part and raises no message.
            default: break;  // empty: takes no part
        }
    }
    return status;
}

}  // namespace

int parse_arguments(int argc, char** argv) {
    int i = 1;
    for (; i < argc; ++i) {
        char* arg = argv[i];
        // "+pos1" starts an obsolete key; "-pos2" is recognised below by its leading digit, so
        // "-2" never reads as an option.
        if (arg[0] == '+') {
            parse_key_position(PositionKind::OBSOLETE_START, arg + 1);
        } else if (arg[0] != '-' || arg[1] == '\0') {
            break;  // the first operand ("-" and the empty argument included)
        } else if (arg[1] == '-' && arg[2] == '\0') {
            // "--" ends the options; operands start with the argument after it.
            return i + 1;
        } else if (is_digit(arg[1])) {
            parse_key_position(PositionKind::OBSOLETE_END, arg + 1);
        } else if (arg[1] == '-') {
            parse_long_option(argc, argv, &i);
        } else {
            parse_cluster(argc, argv, &i);
        }
    }
    // Equals argc when no operand was given.
    return i;
}

void start_run() {
    // Each module's state is reset here in turn before any input is read.
    start_temp_files();
    start_tapes();
    start_check_and_merge();
    start_work_area();
}

int sort_main(int argc, char** argv, char** /*envp*/) {
    start_up();
    int first_operand = parse_arguments(argc, argv);
    // Check mode writes nothing, so an output file with -c is rejected.
    if (options.output_path && options.check) {
        rt::diag_print(rt::msg_get(3699, "Mutually exclusive options: -o and -c", "E"));
        usage();
    }
    // The keys are completed before start_run, which sets up the modules for them.
    finish_keys();
    start_run();
    if (options.check)
        mode_routine = CheckInputFile;
    else if (options.merge != MERGE_OFF)
        mode_routine = MergeInputFile;
    else
        mode_routine = nullptr;
    // Output goes first to a temporary file, copied to the -o path by FinishOutput, so the output
    // file may also be one of the inputs; the temporary file is the last name MakeTempFile listed.
    if (!options.check && options.output_path) {
        check_output_file();
        OutputStream = MakeTempFile("w+");
        OutputName = TempNames[TempNameCount - 1];
    }
    char** operands = argv + first_operand;
    // With at most TAPE_INPUTS operands the files are merged where they stand instead of being
    // copied to tapes first; no operands counts as zero, and standard input is then the single
    // direct input.
    if (options.merge != MERGE_OFF && argc - first_operand <= TAPE_INPUTS) options.merge = MERGE_DIRECT;
    if (first_operand == argc) operands = standard_input_only;

    int status = mode_routine ? run_mode(operands) : CollectRecords(operands);
    // Output is finished only for sort and merge, and only when every input succeeded.
    if (!options.check && status == 0) status = FinishOutput();
    // Any failure exits 2; disorder found by -c has already exited with 1 in the check routine.
    sort_exit(status != 0 ? 2 : 0);
}
