// The work area: block reads fill its text buffer, which is cut into records in place; when
// it is full its records are sorted and flushed as a run, and at the end they are written
// out directly or merged with the runs.
#include "workarea.h"

#include "memsort.h"
#include "merge.h"
#include "rt/diag.h"
#include "rt/format.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "rt/string.h"
#include "sortcmp.h"
#include "support.h"

namespace {

struct WorkArea {
    char* text;       // text buffer: records in input order from its start; null until created
    size_t size;      // larger of kmem x 1024 and five record buffers
    size_t top;       // first byte that belongs to no complete record
    uint32_t* offsets;  // where each record starts in text, in input order
    size_t capacity;    // entries in offsets
    size_t count;       // entries in use
    uint64_t bytes;     // the records' characters and a newline each
};
// Record offsets fit 32 bits: the text buffer holds at most five of the longest records.
static_assert(TAPE_INPUTS * (uint64_t{MAXREC_LIMIT} + 1) <= UINT32_MAX);
WorkArea work;

char** pending_operands;      // operands not yet opened (null-terminated)
rt::Stream* input = nullptr;  // current input, or null

void create_work_area() {
    size_t record = size_t{options.maxrec} + 1;
    size_t size = size_t{options.kmem} * 1024;
    if (size < TAPE_INPUTS * record) size = TAPE_INPUTS * record;
    work.text = static_cast<char*>(MustAlloc(size, 1));
    work.size = size;
    work.capacity = size / 20;
    work.offsets = static_cast<uint32_t*>(MustAlloc(work.capacity, sizeof(uint32_t)));
    set_merge_buffers(work.text);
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
        end = start + options.maxrec;
    }
    work.bytes += end - start + 1;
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

// The records collected so far, sorted by RecordCompare; valid until the work area changes.
SortedRecords sort_work_area() {
    return {work.text, SortRecords(work.text, work.offsets, work.count), work.count, work.bytes};
}

void empty_work_area() {
    work.count = 0;
    work.top = 0;
    work.bytes = 0;
}

void write_work_area() {
    if (options.verbosity > 0)
        rt::fprintf(rt::stderr_stream, rt::msg_get(1786, "In-memory sort took %lu bytes\n", "I num"),
                    trace_long(work.top));
    SortedRecords records = sort_work_area();
    const char* previous = nullptr;
    for (size_t i = 0; i < records.count && !(OutputStream->flags & rt::ST_ERR); ++i) {
        const char* record = records.text + records.offsets[i];
        if (!options.unique || opens_key_group(previous, record))
            WriteRecord(record, OutputStream);
        previous = record;
    }
}

}  // namespace

void start_work_area() {
    if (work.text) rt::free(work.text);  // sized by an earlier run's kmem and maxrec
    if (work.offsets) rt::free(work.offsets);
    work = WorkArea{};
    pending_operands = nullptr;
    input = nullptr;
}

int NextInput() {
    if (input == rt::stdin_stream)
        rt::clearerr(rt::stdin_stream);  // a later "-" reads on from here
    else if (input)
        rt::fclose(input);
    input = nullptr;
    while (pending_operands && *pending_operands) {
        const char* operand = *pending_operands++;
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

void FlushRun() {
    write_run(sort_work_area());
    empty_work_area();
}

int FinishOutput() {
    if (runs_written() == 0) {
        write_work_area();
    } else {
        if (work.text) FlushRun();  // the sort path's last run; merge mode has no work area
        if (int status = PolyphaseMerge(); status != 0) return status;
    }
    return finish_output_file();
}
