// Record input and output: the work area that block reads fill and that is cut into records
// in place, the record reader and writer, the final output with its copy to the -o file,
// temporary files and the allocation that ends the run when memory runs out.
//
// Block reads and record writes move whole spans through the stream buffer (cur/cnt),
// exactly as the inline get and put forms would move them byte by byte.
#include <atomic>

#include "rt/diag.h"
#include "rt/error.h"
#include "rt/format.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "rt/string.h"
#include "sort.h"
#include "tape.h"

namespace {

// Stream buffer for inputs, outputs and tapes. Smaller tape buffers would save 48 KB a tape
// at the cost of a system call per buffer: 16 KB made a sort 7% slower.
constexpr size_t FILE_BUFFER_SIZE = 65536;
constexpr int NOT_ENOUGH_MEMORY = 8;      // "not enough memory", for a size that overflows

struct WorkArea {
    char* text;       // text buffer: records in input order from its start; null until created
    size_t size;      // larger of kmem x 1024 and five record buffers
    size_t top;       // first byte that belongs to no complete record
    uint32_t* offsets;  // where each record starts in text, in input order
    size_t capacity;    // entries in offsets
    size_t count;       // entries in use
};
// Record offsets fit 32 bits: the text buffer holds at most five of the longest records.
static_assert(5 * (uint64_t{MAXREC_LIMIT} + 1) <= UINT32_MAX);
WorkArea work;

char** pending_operands;         // operands not yet opened (null-terminated)
rt::Stream* input = nullptr;     // current input, or null

[[noreturn]] void fail(const char* format, const char* name) {
    rt::diag_print(format, name);
    sort_exit(2);
}

[[noreturn]] void read_error(const char* name) {
    fail(rt::msg_get(3706, "!read error on file \"%s\"", "E"), name);
}

[[noreturn]] void binary_input(const char* name) { fail("3528##file \"%s\" is binary", name); }

void warn_too_long(const char* name) {
    rt::diag_print("3705##file \"%s\": line too long: limit %d -- truncated", name,
                   static_cast<int>(options.maxrec));
}

void warn_no_newline(const char* name) {
    rt::diag_print("3704##file \"%s\": no newline at end of file", name);
}

void give_big_buffer(rt::Stream* s) {
    if (!(s->flags & rt::ST_BUFSET) && !rt::isatty(s->fd))
        rt::setvbuf(s, nullptr, rt::BUF_FULL, FILE_BUFFER_SIZE);
}

// ---- work area -----------------------------------------------------------------------------

void create_work_area() {
    size_t record = size_t{options.maxrec} + 1;
    size_t size = size_t{options.kmem} * 1024;
    if (size < 5 * record) size = 5 * record;
    work.text = static_cast<char*>(MustAlloc(size, 1));
    work.size = size;
    work.capacity = size / 20;
    work.offsets = static_cast<uint32_t*>(MustAlloc(work.capacity, sizeof(uint32_t)));
    for (int i = 0; i < 5; ++i) MergeBuffers[i] = work.text + i * record;
}

// Grows the offset array to the records that the data read so far likely holds: the count
// of records cut from the first scanned bytes, scaled to all data_end bytes, with a sixteenth
// to spare. Doubling would leave up to half of a large array unused; the growth zero-fills
// every new entry, so each one costs resident memory.
void grow_offsets(size_t scanned, size_t data_end) {
    uint64_t expected = uint64_t{work.count} * data_end / scanned;
    uint64_t capacity = expected + expected / 16 + 64;
    if (capacity > work.size) capacity = work.size;  // every record takes at least its NUL
    work.offsets = static_cast<uint32_t*>(MustRealloc(work.offsets, capacity, sizeof(uint32_t)));
    work.capacity = capacity;
}

// The line [start, end) of the text buffer becomes a record: the byte at end (its newline,
// or a free byte) turns into its NUL, and a line over maxrec characters is cut there.
// data_end is the end of the data read.
void add_record(size_t start, size_t end, size_t data_end) {
    if (work.count == work.capacity) grow_offsets(end + 1, data_end);
    work.offsets[work.count++] = static_cast<uint32_t>(start);
    work.text[end] = '\0';
    if (end - start > options.maxrec) {
        work.text[start + options.maxrec] = '\0';
        warn_too_long(current_input_name);
    }
}

// Reads up to want bytes (fewer only at the end of the input).
size_t read_block(rt::Stream* s, char* dest, size_t want) {
    size_t got = 0;
    while (got < want) {
        if (s->cnt > 0) {
            size_t n = size_t(s->cnt) < want - got ? size_t(s->cnt) : want - got;
            rt::memcpy(dest + got, s->cur, n);
            s->cur += n;
            s->cnt -= static_cast<int>(n);
            got += n;
            continue;
        }
        int c = rt::stream_fill(s);
        if (c == rt::EOF_CHAR) break;
        dest[got++] = static_cast<char>(c);
    }
    if ((s->flags & (rt::ST_ERR | rt::ST_EOF)) == rt::ST_ERR) read_error(current_input_name);
    return got;
}

// Cuts the new bytes [from, end) of the text buffer into records; *line is the start of
// the unfinished line, which may have begun before from.
void cut_lines(size_t* line, size_t from, size_t end) {
    if (rt::memchr(work.text + from, '\0', end - from)) binary_input(current_input_name);
    char* stop = work.text + end;
    char* p = work.text + from;
    while (char* newline = static_cast<char*>(rt::memchr(p, '\n', size_t(stop - p)))) {
        add_record(*line, size_t(newline - work.text), end);
        p = newline + 1;
        *line = size_t(p - work.text);
    }
}

// ---- output --------------------------------------------------------------------------------

// Puts n bytes that hold no newline.
void put_text(const char* p, size_t n, rt::Stream* s) {
    while (n > 0) {
        if (s->cnt < 0) {
            size_t k = size_t(-s->cnt) < n ? size_t(-s->cnt) : n;
            rt::memcpy(s->cur, p, k);
            s->cur += k;
            s->cnt += static_cast<int>(k);
            p += k;
            n -= k;
        } else {
            rt::stream_put(static_cast<unsigned char>(*p++), s);
            --n;
        }
    }
}

// Copies from to its end onto to, newlines through the put routine that translates them.
void copy_stream(rt::Stream* from, rt::Stream* to) {
    for (;;) {
        if (from->cnt > 0) {
            const char* p = reinterpret_cast<const char*>(from->cur);
            size_t n = size_t(from->cnt);
            from->cur += n;
            from->cnt = 0;
            while (const char* newline = static_cast<const char*>(rt::memchr(p, '\n', n))) {
                put_text(p, size_t(newline - p), to);
                rt::putc('\n', to);
                n -= size_t(newline - p) + 1;
                p = newline + 1;
            }
            put_text(p, n, to);
            continue;
        }
        int c = rt::stream_fill(from);
        if (c == rt::EOF_CHAR) return;
        rt::putc(c, to);
    }
}

void write_work_area() {
    if (options.verbosity > 0)
        rt::fprintf(rt::stderr_stream, rt::msg_get(1786, "In-memory sort took %lu bytes\n", "I num"),
                    static_cast<unsigned long>(work.top));
    SortedRecords records = SortWorkArea();
    const char* previous = nullptr;
    for (size_t i = 0; i < records.count && !(OutputStream->flags & rt::ST_ERR); ++i) {
        const char* record = records.text + records.offsets[i];
        if (!options.unique || !previous || KeyCompare(previous, record) != 0)
            WriteRecord(record, OutputStream);
        previous = record;
    }
}

int copy_to_output_file() {
    rt::Stream* out = rt::fopen(options.output_path, "w");
    if (!out) {
        rt::diag_print(rt::msg_get(219, "output file \"%s\"", "E filename"), options.output_path);
        return 2;
    }
    give_big_buffer(out);
    rt::rewind(OutputStream);
    copy_stream(OutputStream, out);
    if (OutputStream->flags & rt::ST_ERR) {
        rt::diag_print("3706##!read error on file \"%s\"", OutputName);
        return 2;
    }
    rt::fclose(OutputStream);  // OutputStream still names it, so CloseTapes passes it over
    if (rt::fflush(out) != 0 || (out->flags & rt::ST_ERR)) {
        rt::diag_print("3696##!write error on file \"%s\"", options.output_path);
        return 2;
    }
    return 0;
}

}  // namespace

// ---- allocation ----------------------------------------------------------------------------

namespace {

[[noreturn]] void out_of_memory() {
    rt::diag_print("3581##!memory allocation failure");
    sort_exit(2);
}

size_t checked_size(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) {
        rt::errnum = NOT_ENOUGH_MEMORY;
        out_of_memory();
    }
    return count * size != 0 ? count * size : 1;
}

}  // namespace

void* MustAlloc(size_t count, size_t size) {
    void* block = rt::malloc(checked_size(count, size));
    if (!block) out_of_memory();
    return block;
}

void* MustRealloc(void* block, size_t count, size_t size) {
    void* grown = rt::realloc(block, checked_size(count, size));
    if (!grown) out_of_memory();
    return grown;
}

// ---- inputs --------------------------------------------------------------------------------

rt::Stream* OpenStandardInput() {
    char* name = rt::strdup_diag(rt::msg_resolve("177##[standard input]"));
    if (!name) sort_exit(2);
    current_input_name = name;
    give_big_buffer(rt::stdin_stream);
    return rt::stdin_stream;
}

int OpenInput(const char* operand, rt::Stream** stream) {
    rt::Stream* s = rt::fopen(operand, "r");
    if (!s) {
        rt::diag_print(rt::msg_get(3, "input file \"%s\"", "E filename"), operand);
        return INPUT_FAILED;
    }
    give_big_buffer(s);
    current_input_name = operand;
    if (rt::getc(s) == rt::EOF_CHAR) {
        bool failed = s->flags & rt::ST_ERR;
        if (failed) rt::diag_print("3706##!read error on file \"%s\"", operand);
        rt::fclose(s);
        return failed ? INPUT_FAILED : INPUT_EMPTY;
    }
    rt::rewind(s);
    *stream = s;
    return INPUT_OPEN;
}

int NextInput() {
    if (input == rt::stdin_stream)
        rt::clearerr(rt::stdin_stream);  // a later "-" reads on from here
    else if (input)
        rt::fclose(input);
    input = nullptr;
    while (pending_operands && *pending_operands) {
        const char* operand = *pending_operands++;
        LineCount = 0;
        if (rt::strcmp(operand, "-") == 0) {
            input = OpenStandardInput();
            return 0;
        }
        switch (OpenInput(operand, &input)) {
            case INPUT_OPEN: return 0;
            case INPUT_FAILED: sort_exit(2);
            default: break;  // empty: skipped without a message
        }
    }
    return -1;
}

int CollectRecords(char** operands) {
    if (!work.text) {
        create_work_area();
        if (options.verbosity > 0)
            rt::fprintf(rt::stderr_stream, rt::msg_get(1783, "Begin collecting sorted runs...\n", "I"));
    }
    pending_operands = operands;
    if (NextInput() != 0) return 0;
    size_t line = work.top;  // start of the unfinished line
    size_t end = work.top;   // end of the data read
    for (;;) {
        size_t want = work.size - end;
        size_t got = read_block(input, work.text + end, want);
        cut_lines(&line, end, end + got);
        end += got;
        work.top = line;
        if (got == want) {
            FlushRun();
            // A line that fills the whole buffer would leave no room for the next read; its
            // characters past maxrec are cut from the record anyway, so only those are dropped.
            size_t keep = end - line;
            if (keep == work.size) keep = size_t{options.maxrec} + 1;
            for (size_t i = 0; i < keep; ++i) work.text[i] = work.text[line + i];  // may overlap
            line = 0;
            end = keep;
            continue;
        }
        if (line < end) {  // the input's last line has no newline; the buffer has a free byte
            warn_no_newline(current_input_name);
            add_record(line, end, end + 1);
            ++end;
        }
        work.top = line = end;
        if (NextInput() != 0) return 0;
    }
}

// ---- records -------------------------------------------------------------------------------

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

// Aligned to a cache line: where its copy loop falls within one changes the time of every
// sort by several percent (measured), and edits elsewhere in this file would move it.
__attribute__((aligned(64))) void WriteRecord(const char* text, rt::Stream* stream) {
    // One pass: bytes go straight into the buffer's free room until the NUL.
    while (*text) {
        if (stream->cnt < 0) {
            int k = 0;
            for (int room = -stream->cnt; k < room && text[k]; ++k) stream->cur[k] = static_cast<unsigned char>(text[k]);
            stream->cur += k;
            stream->cnt += k;
            text += k;
        } else {
            rt::stream_put(static_cast<unsigned char>(*text++), stream);
        }
    }
    rt::putc('\n', stream);
}

SortedRecords SortWorkArea() {
    return {work.text, SortRecords(work.text, work.offsets, work.count), work.count};
}

void EmptyWorkArea() {
    work.count = 0;
    work.top = 0;
}

// ---- output and temporary files ------------------------------------------------------------

int FinishOutput() {
    if (RunCount() == 0) {
        write_work_area();
    } else {
        if (work.text) FlushRun();  // the sort path's last run; merge mode has no work area
        if (int status = PolyphaseMerge(); status != 0) return status;
    }
    if (rt::fflush(OutputStream) != 0 || (OutputStream->flags & rt::ST_ERR)) {
        rt::diag_print("3696##!write error on file \"%s\"", OutputName);
        return 2;
    }
    return options.output_path ? copy_to_output_file() : 0;
}

rt::Stream* MakeTempFile(const char* mode) {
    char prefix[] = "sort";
    char* path = rt::tempnam(rt::getenv("TMPDIR"), prefix);
    if (!path) {
        rt::diag_print(rt::msg_get(1081, "tempnam() error", "E"));
        sort_exit(2);
    }
    // Listed before it exists, so that an interrupt during the open still removes it.
    int n = std::atomic_ref<int>(TempNameCount).load();
    if (n == TEMP_NAME_SLOTS) fail(rt::msg_get(1082, "tempfile error on \"%s\"", "E filename"), path);
    TempNames[n] = path;
    std::atomic_ref<int>(TempNameCount).store(n + 1);
    rt::Stream* s = rt::fopen(path, mode);
    if (!s) fail(rt::msg_get(1082, "tempfile error on \"%s\"", "E filename"), path);
    give_big_buffer(s);
    return s;
}
