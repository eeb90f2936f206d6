// Record input and output: operands opened as inputs, the record reader and writer, and the
// end of the output with its copy to the -o file.
//
// Block reads and record writes move whole spans through the stream buffer (cur/cnt), and
// rt::stream_write_line, exactly as the inline get and put forms would move them byte by byte.
#include "records.h"

#include "rt/diag.h"
#include "rt/format.h"
#include "rt/stdio.h"
#include "rt/string.h"
#include "support.h"

const char* current_input_name = nullptr;
uint64_t LineCount = 0;
rt::Stream* OutputStream = nullptr;
const char* OutputName = nullptr;

namespace {

// Standard input as the current input, with a fresh "[standard input]" as its name.
rt::Stream* open_standard_input() {
    char* name = rt::strdup_diag(rt::msg_resolve("177##[standard input]"));
    if (!name) sort_exit(2);
    current_input_name = name;
    give_big_buffer(rt::stdin_stream);
    return rt::stdin_stream;
}

// Copies from to its end onto to; the newlines go through the put routine that translates
// them.
void copy_stream(rt::Stream* from, rt::Stream* to) {
    for (;;) {
        if (from->cnt > 0) {
            rt::stream_write(to, from->cur, size_t(from->cnt));
            from->cur += from->cnt;
            from->cnt = 0;
            continue;
        }
        int c = rt::stream_fill(from);
        if (c == rt::EOF_CHAR) return;
        rt::putc(c, to);
    }
}

// Copies the whole sorted output onto out and writes out out's buffer; 0, or 2 after a
// reported failure.
int write_sorted_output(rt::Stream* out) {
    give_big_buffer(out);
    rt::rewind(OutputStream);
    copy_stream(OutputStream, out);
    if (OutputStream->flags & rt::ST_ERR) {
        rt::diag_print(MSG_READ_ERROR, OutputName);
        return 2;
    }
    if (rt::fflush(out) != 0 || (out->flags & rt::ST_ERR)) {
        rt::diag_print(MSG_WRITE_ERROR, options.output_path);
        return 2;
    }
    return 0;
}

void output_file_error() {
    rt::diag_print(rt::msg_get(219, "output file \"%s\"", "E filename"), options.output_path);
}

// The -o file is replaced by a new file written beside it: it holds its old content until
// the rename, the new one after, so no failure or crash leaves it cut. model is the -o
// file's descriptor: the new file takes its permissions and group through the descriptors,
// so that nothing but the rename acts on a name a link could take. NOT_REPLACED where no
// file can be made beside it, or the permissions or the rename fail; the copy takes over then.
constexpr int NOT_REPLACED = -1;
int replace_output_file(int model) {
    rt::Stream* out = make_temp_file_beside(options.output_path, "w");
    if (!out) return NOT_REPLACED;
    if (int status = write_sorted_output(out); status != 0) return status;
    if (rt::take_access(out->fd, model) != 0) {
        rt::fclose(out);
        return NOT_REPLACED;
    }
    if (rt::fsync(out->fd) != 0 || rt::fclose(out) != 0) {
        rt::diag_print(MSG_WRITE_ERROR, options.output_path);
        return 2;
    }
    if (!rename_last_temp_file(options.output_path)) return NOT_REPLACED;
    rt::fclose(OutputStream);  // OutputStream still names it, so CloseTapes passes it over
    return 0;
}

// The open cuts the -o file, which may be one of the inputs: from then until the copy is
// complete the temporary output holds the only whole sorted result, so every end of the run
// keeps it.
int copy_to_output_file() {
    keep_temp_file(OutputName);
    rt::Stream* out = rt::fopen(options.output_path, "w");
    if (!out) {
        // It could be opened at the start: the sorted output stays, kept and named.
        output_file_error();
        return 2;
    }
    if (int status = write_sorted_output(out); status != 0) return status;
    rt::fclose(OutputStream);  // OutputStream still names it, so CloseTapes passes it over
    keep_temp_file(nullptr);
    return 0;
}

// The emptiness test of an operand, or the rewind after it, failed: the input is not used.
int input_read_error(rt::Stream* s, const char* operand) {
    rt::diag_print(MSG_READ_ERROR, operand);
    rt::fclose(s);
    return INPUT_FAILED;
}

}  // namespace

[[noreturn]] void read_error(const char* name) {
    rt::diag_print(MSG_READ_ERROR, name);
    sort_exit(2);
}

[[noreturn]] void binary_input(const char* name) {
    rt::diag_print("3528##file \"%s\" is binary", name);
    sort_exit(2);
}

void warn_too_long(const char* name) {
    rt::diag_print("3705##file \"%s\": line too long: limit %d -- truncated", name,
                   static_cast<int>(options.maxrec));
}

void warn_no_newline(const char* name) {
    rt::diag_print("3704##file \"%s\": no newline at end of file", name);
}

int OpenInput(const char* operand, rt::Stream** stream) {
    LineCount = 0;
    if (rt::strcmp(operand, "-") == 0) {
        *stream = open_standard_input();
        return INPUT_OPEN;
    }
    rt::Stream* s = rt::fopen(operand, "r");
    if (!s) {
        rt::diag_print(rt::msg_get(3, "input file \"%s\"", "E filename"), operand);
        return INPUT_FAILED;
    }
    give_big_buffer(s);
    current_input_name = operand;
    const bool rewindable = rt::ftell(s) >= 0;
    const int c = rt::getc(s);
    if (c == rt::EOF_CHAR) {
        if (s->flags & rt::ST_ERR) return input_read_error(s, operand);
        rt::fclose(s);
        return INPUT_EMPTY;
    }
    // A pipe, FIFO or terminal cannot go back: it gets the character back instead.
    if (!rewindable)
        rt::ungetc(c, s);
    else if (rt::fseek(s, 0, rt::SEEK_FROM_START) != 0)
        return input_read_error(s, operand);
    rt::clearerr(s);
    *stream = s;
    return INPUT_OPEN;
}

void close_input(rt::Stream* stream) {
    if (stream != rt::stdin_stream) rt::fclose(stream);
}

long ReadRecord(char* buffer, rt::Stream* s, const char* name, int raw) {
    size_t stored = 0;  // at most maxrec; the buffer has maxrec + 1 bytes
    size_t length = 0;  // characters of the line, newline not counted
    bool newline = false;
    while (!newline) {
        if (s->cnt > 0) {
            const char* p = reinterpret_cast<const char*>(s->cur);
            size_t n = size_t(s->cnt);
            if (const char* lf = static_cast<const char*>(rt::memchr(p, '\n', n))) {
                n = size_t(lf - p);
                newline = true;
            }
            if (!raw && rt::memchr(p, '\0', n)) binary_input(name);
            size_t take = n < options.maxrec - stored ? n : options.maxrec - stored;
            rt::memcpy(buffer + stored, p, take);
            stored += take;
            length += n;
            s->cur += n + newline;
            s->cnt -= static_cast<int>(n + newline);
            continue;
        }
        int c = rt::stream_fill(s);
        if (c == rt::EOF_CHAR) break;
        if (c == '\n') {
            newline = true;
        } else {
            if (c == '\0' && !raw) binary_input(name);
            if (stored < options.maxrec) buffer[stored++] = static_cast<char>(c);
            ++length;
        }
    }
    buffer[stored] = '\0';
    long taken = long(length + newline);
    if (raw) return taken;
    if (!newline && (s->flags & rt::ST_ERR)) read_error(name);
    if (taken == 0) return 0;
    ++LineCount;
    // A cut line returns the bytes it took, not maxrec: under -z0 that would read as the end.
    if (length > options.maxrec)
        warn_too_long(name);
    else if (!newline)
        warn_no_newline(name);
    return taken;
}

// The record and its newline in one copy when they fit the buffer. Records of the work area
// carry no length, so it is found here.
void WriteRecord(const char* text, rt::Stream* stream) {
    rt::stream_write_line(stream, text, rt::strlen(text));
}

int finish_output_file() {
    if (rt::fflush(OutputStream) != 0 || (OutputStream->flags & rt::ST_ERR)) {
        rt::diag_print(MSG_WRITE_ERROR, OutputName);
        return 2;
    }
    if (!options.output_path) return 0;
    if (int model = rt::open_replaceable(options.output_path); model >= 0) {
        int status = replace_output_file(model);
        rt::close(model);
        if (status != NOT_REPLACED) return status;
    }
    return copy_to_output_file();
}

void check_output_file() {
    if (rt::output_file_possible(options.output_path)) return;
    output_file_error();
    sort_exit(2);
}
