// The formatting engine behind every formatted text. A conversion is parsed into a Spec,
// converted into the pieces pad, prefix, zeros and body, and written with putc (single
// characters) and stream_write (runs of text). No floating point: e E f g G write "NO FLOATS".
// Integer arguments are read at their C width ('l' a long, 'p' a pointer, else an int).
#include "rt/format.h"

#include <climits>
#include <cstdint>

#include "rt/stdio.h"
#include "rt/string.h"
#include "stdio_impl.h"

namespace rt {

namespace {

// ---- output -------------------------------------------------------------------------------

struct Out {
    Stream* stream;
    unsigned count;  // every character put, failed ones included; wraps rather than overflows
};

inline void put(Out& out, char c) {
    ++out.count;
    putc(static_cast<unsigned char>(c), out.stream);
}

// A byte that fails is passed over and the rest still offered, as with one put per byte:
// a bounded string stream keeps counting past its end.
void put_text(Out& out, const char* text, int64_t length) {
    out.count += static_cast<unsigned>(length);
    while (length > 0) {
        const size_t done = stream_write(out.stream, text, static_cast<size_t>(length));
        text += done + 1;
        length -= static_cast<int64_t>(done) + 1;
    }
}

// In blocks: a wide field costs a few stream writes, not one put per byte.
void put_repeated(Out& out, char c, int64_t times) {
    constexpr int64_t BLOCK = 256;
    if (times <= 0) return;
    char block[BLOCK];
    memset(block, c, static_cast<size_t>(times < BLOCK ? times : BLOCK));
    for (; times > 0; times -= BLOCK) put_text(out, block, times < BLOCK ? times : BLOCK);
}

// ---- arguments ----------------------------------------------------------------------------

// va_list wrapped so that helpers can take it by reference on every ABI.
struct Args {
    va_list list;
};

// ---- conversion specifications ------------------------------------------------------------

constexpr unsigned FL_LEFT = 0x01;   // '-'
constexpr unsigned FL_PLUS = 0x02;   // '+'
constexpr unsigned FL_SPACE = 0x04;  // ' '
constexpr unsigned FL_ALT = 0x08;    // '#'
constexpr unsigned FL_ZERO = 0x10;   // a digit run starting with '0' before any '.'

constexpr int NOT_GIVEN = -1;

enum class ArgSize { Int, Long, LongDouble };  // 'l' and 'L' read a long; 'L' marks long double

struct Spec {
    unsigned flags = 0;
    int width = NOT_GIVEN;      // may be negative from '*': then no fill
    int precision = NOT_GIVEN;  // never negative unless NOT_GIVEN
    ArgSize size = ArgSize::Int;
    char conversion = '\0';  // '\0' when the format ended inside it
};

bool is_conversion(char c) {
    switch (c) {
        case 'c': case 'C': case 's': case 'S': case 'd': case 'i': case 'u': case 'o': case 'x':
        case 'X': case 'p': case 'n': case 'e': case 'E': case 'f': case 'g': case 'G': return true;
        default: return false;
    }
}

// A digit run, saturating at INT_MAX.
int read_number(const char*& p) {
    int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        int digit = *p - '0';
        value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
    }
    return value;
}

// Reads the flags, width, precision and size in any order up to the conversion character,
// which is left in the conversion field with p past it. Any other character ends the
// conversion specification as itself ("%%" writes '%'). Each '*' takes star_argument().
template <typename StarArgument>
const char* parse_spec(const char* p, Spec& spec, StarArgument star_argument) {
    bool after_dot = false;
    for (;;) {
        const char c = *p;
        switch (c) {
            case ' ': spec.flags |= FL_SPACE; break;
            case '#': spec.flags |= FL_ALT; break;
            case '+': spec.flags |= FL_PLUS; break;
            case '-': spec.flags |= FL_LEFT; break;
            case '.': after_dot = true; break;
            case 'h': break;
            case 'l': spec.size = ArgSize::Long; break;
            case 'L': spec.size = ArgSize::LongDouble; break;
            case '*': {
                int value = star_argument();
                if (after_dot) {
                    spec.precision = value < 0 ? NOT_GIVEN : value;
                } else {
                    spec.width = value;  // a negative width gives no fill
                }
                break;
            }
            case '\0': spec.conversion = '\0'; return p;
            default:
                if (c >= '0' && c <= '9') {
                    if (c == '0' && !after_dot) spec.flags |= FL_ZERO;
                    int value = read_number(p);
                    (after_dot ? spec.precision : spec.width) = value;
                    continue;
                }
                spec.conversion = c;
                return p + 1;
        }
        ++p;
    }
}

// ---- conversions --------------------------------------------------------------------------

constexpr int DIGIT_BUFFER_SIZE = 24;  // 64-bit octal (22 digits) and the alternate '0'

// Digits of value in base, built backwards ending at end; returns the first digit.
char* format_digits(uint64_t value, unsigned base, bool upper, char* end) {
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    do {
        *--p = alphabet[value % base];
        value /= base;
    } while (value != 0);
    return p;
}

void put_string(Out& out, const Spec& spec, const char* text, int64_t length) {
    int64_t pad = spec.width > length ? spec.width - length : 0;
    if (spec.flags & FL_LEFT) {
        put_text(out, text, length);
        put_repeated(out, ' ', pad);
    } else {
        put_repeated(out, spec.flags & FL_ZERO ? '0' : ' ', pad);  // '0' pads strings too
        put_text(out, text, length);
    }
}

// Stops at the precision, so an unterminated array with a precision is read safely.
int64_t bounded_length(const char* text, int precision) {
    if (precision == NOT_GIVEN) return static_cast<int64_t>(strlen(text));
    const void* nul = memchr(text, '\0', static_cast<size_t>(precision));
    return nul != nullptr ? static_cast<const char*>(nul) - text : precision;
}

void convert_string(Out& out, const Spec& spec, Args& args) {
    const char* text = va_arg(args.list, const char*);
    if (text == nullptr) text = "(null)";
    put_string(out, spec, text, bounded_length(text, spec.precision));
}

// The low byte as a one-character string, so a NUL byte writes nothing but its pad.
void convert_char(Out& out, const Spec& spec, Args& args) {
    const char text[2] = {static_cast<char>(va_arg(args.list, int)), '\0'};
    put_string(out, spec, text, bounded_length(text, spec.precision));
}

struct Number {
    uint64_t magnitude;
    bool negative;
};

Number read_integer(const Spec& spec, Args& args) {
    switch (spec.conversion) {
        case 'd':
        case 'i': {
            int64_t value =
                spec.size == ArgSize::Int ? va_arg(args.list, int) : va_arg(args.list, long);
            uint64_t bits = static_cast<uint64_t>(value);
            return {value < 0 ? 0 - bits : bits, value < 0};
        }
        case 'p': return {reinterpret_cast<uintptr_t>(va_arg(args.list, void*)), false};
        default:
            return {spec.size == ArgSize::Int ? va_arg(args.list, unsigned)
                                            : va_arg(args.list, unsigned long),
                    false};
    }
}

unsigned base_of(char conversion) {
    switch (conversion) {
        case 'o': return 8;
        case 'x': case 'X': case 'p': return 16;
        default: return 10;
    }
}

// The sign of d and i: none for zero, and the space flag wins over the plus flag.
char sign_of(const Spec& spec, const Number& number) {
    if (number.negative) return '-';
    if (number.magnitude == 0) return '\0';
    if (spec.flags & FL_SPACE) return ' ';
    if (spec.flags & FL_PLUS) return '+';
    return '\0';
}

// Layout: pad, prefix (sign or "0x"), zeros, digits. The precision counts the prefix too,
// and without a precision the zero flag fills to the width through it.
void convert_integer(Out& out, const Spec& spec, Args& args) {
    const Number number = read_integer(spec, args);
    const char conversion = spec.conversion;
    const unsigned base = base_of(conversion);
    char buffer[DIGIT_BUFFER_SIZE];
    char* end = buffer + DIGIT_BUFFER_SIZE;
    char* digits = format_digits(number.magnitude, base, conversion == 'X', end);

    char prefix[2] = {};  // a sign, or 0x; zeroed for -m32 -O2, which sees no write before the read
    int prefix_length = 0;
    int64_t precision = spec.precision;
    const bool alternate = (spec.flags & FL_ALT) && number.magnitude != 0;
    if (conversion == 'd' || conversion == 'i') {
        if (char sign = sign_of(spec, number)) prefix[prefix_length++] = sign;
    } else if (base == 16 && alternate) {
        prefix[prefix_length++] = '0';
        prefix[prefix_length++] = conversion == 'X' ? 'X' : 'x';
        if (precision != NOT_GIVEN) precision += 2;
    } else if (base == 8 && alternate) {
        *--digits = '0';
        if (precision != NOT_GIVEN) precision += 1;
    }
    const int64_t digit_count = end - digits;
    const int64_t width = spec.width == NOT_GIVEN ? digit_count : spec.width;
    if (precision == NOT_GIVEN) precision = spec.flags & FL_ZERO ? width : 0;
    const int64_t body = prefix_length + digit_count;
    const int64_t pad = width - (body > precision ? body : precision);

    if (!(spec.flags & FL_LEFT)) put_repeated(out, ' ', pad);
    put_text(out, prefix, prefix_length);
    put_repeated(out, '0', precision - body);
    put_text(out, digits, digit_count);
    if (spec.flags & FL_LEFT) put_repeated(out, ' ', pad);
}

// The argument is consumed so that later conversions read their own.
void convert_float(Out& out, const Spec& spec, Args& args) {
    if (spec.size == ArgSize::LongDouble) {
        (void)va_arg(args.list, long double);
    } else {
        (void)va_arg(args.list, double);
    }
    put_text(out, "NO FLOATS", 9);
}

void convert_count(Out& out, const Spec& spec, Args& args) {
    if (spec.size == ArgSize::Int) {
        if (int* target = va_arg(args.list, int*)) *target = static_cast<int>(out.count);
    } else {
        if (long* target = va_arg(args.list, long*)) *target = static_cast<int>(out.count);
    }
}

void convert(Out& out, const Spec& spec, Args& args) {
    switch (spec.conversion) {
        case 'c':
        case 'C': convert_char(out, spec, args); break;
        case 's':
        case 'S': convert_string(out, spec, args); break;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': convert_float(out, spec, args); break;
        case 'n': convert_count(out, spec, args); break;
        default: convert_integer(out, spec, args); break;
    }
}

// The plain "%d": no conversion specification to parse, the same text as the general path.
void put_plain_decimal(Out& out, int value) {
    char buffer[DIGIT_BUFFER_SIZE];
    char* end = buffer + DIGIT_BUFFER_SIZE;
    uint64_t bits = static_cast<uint64_t>(static_cast<int64_t>(value));
    char* digits = format_digits(value < 0 ? 0 - bits : bits, 10, false, end);
    if (value < 0) *--digits = '-';
    put_text(out, digits, end - digits);
}

int format(Out& out, const char* p, Args& args) {
    for (;;) {
        const char* literal = p;
        while (*p != '%' && *p != '\0') ++p;
        put_text(out, literal, p - literal);
        if (*p == '\0') return static_cast<int>(out.count);
        if (p[1] == 'd') {
            put_plain_decimal(out, va_arg(args.list, int));
            p += 2;
            continue;
        }
        Spec spec;
        p = parse_spec(p + 1, spec, [&args] { return va_arg(args.list, int); });
        if (spec.conversion == '\0') return static_cast<int>(out.count);
        if (is_conversion(spec.conversion)) {
            convert(out, spec, args);
        } else {
            put(out, spec.conversion);  // "%%" and unknown characters write themselves
        }
    }
}

// ---- catalog wordings ---------------------------------------------------------------------

// The widest field a catalog wording may write; real messages stay far below.
constexpr int WORDING_FIELD_MAX = 1000;

// What one conversion takes from the arguments: its '*' ints, then the conversion's own
// argument (conversion '\0' where it takes '*'s but nothing of its own, as "%*%" does).
struct Reading {
    char conversion;
    ArgSize size;
    int stars;
    bool operator==(const Reading&) const = default;
};

// The next specification from p on that takes arguments, p moving past it; false at the
// end. sound turns false at a %n or at a written width or precision above the bound.
bool next_reading(const char*& p, Reading& reading, bool& sound) {
    for (;;) {
        while (*p != '%' && *p != '\0') ++p;
        if (*p == '\0') return false;
        Spec spec;
        int stars = 0;
        p = parse_spec(p + 1, spec, [&stars] {
            ++stars;
            return 0;
        });
        if (spec.conversion == 'n' || spec.width > WORDING_FIELD_MAX || spec.precision > WORDING_FIELD_MAX)
            sound = false;
        const bool converts = is_conversion(spec.conversion);
        if (converts || stars > 0) {
            reading = {converts ? spec.conversion : '\0', converts ? spec.size : ArgSize::Int, stars};
            return true;
        }
        if (spec.conversion == '\0') return false;
    }
}

}  // namespace

bool conversions_agree(const char* wording, const char* default_wording) {
    bool sound = true;
    bool default_sound = true;  // the program's own wording needs no bound
    for (;;) {
        Reading reading;
        Reading expected;
        const bool more = next_reading(wording, reading, sound);
        const bool expected_more = next_reading(default_wording, expected, default_sound);
        if (!sound || more != expected_more) return false;
        if (!more) return true;
        if (!(reading == expected)) return false;
    }
}

int vfprintf(Stream* s, const char* format_text, va_list list) {
    Out out{s, 0};
    Args args;
    va_copy(args.list, list);
    int count = format(out, format_text, args);
    va_end(args.list);
    return count;
}

int fprintf(Stream* s, const char* format_text, ...) {
    va_list list;
    va_start(list, format_text);
    int count = vfprintf(s, format_text, list);
    va_end(list);
    return count;
}

int printf(const char* format_text, ...) {
    va_list list;
    va_start(list, format_text);
    int count = vfprintf(stdout_stream, format_text, list);
    va_end(list);
    return count;
}

int vsnprintf(char* buffer, size_t size, const char* format_text, va_list list) {
    Stream record;
    const int room = size > INT_MAX ? INT_MAX : size == 0 ? 0 : static_cast<int>(size - 1);
    stream_open_string(buffer, room, "w", &record);
    int count = vfprintf(&record, format_text, list);
    if (size != 0) buffer[count < room ? count : room] = '\0';
    return count;
}

int snprintf(char* buffer, size_t size, const char* format_text, ...) {
    va_list list;
    va_start(list, format_text);
    int count = vsnprintf(buffer, size, format_text, list);
    va_end(list);
    return count;
}

// Unbounded, as its callers expect: the stream never reaches its end.
int sprintf(char* buffer, const char* format_text, ...) {
    Stream record;
    stream_open_string(buffer, INT_MAX, "w", &record);
    va_list list;
    va_start(list, format_text);
    int count = vfprintf(&record, format_text, list);
    va_end(list);
    buffer[count] = '\0';
    return count;
}

}  // namespace rt
