// Record input and output: the inputs named by the operands, the record reader and writer,
// and the output stream with its copy to the -o file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "rt/stdio.h"
#include "rt/string.h"

extern const char* current_input_name;  // display name of the input being read
extern uint64_t LineCount;              // records read from the current file

// Opens an operand ("-" is standard input) and tests a file for emptiness; the operand's
// display name becomes the current name and LineCount starts again.
// INPUT_OPEN: *stream is open at its first character (rewound, or for a pipe that character
// pushed back). INPUT_EMPTY: closed again. INPUT_FAILED: reported (a read or rewind failed).
inline constexpr int INPUT_OPEN = 0;
inline constexpr int INPUT_EMPTY = 1;
inline constexpr int INPUT_FAILED = 2;
int OpenInput(const char* operand, rt::Stream** stream);
// Closes an input that OpenInput gave, standard input excepted.
void close_input(rt::Stream* stream);

// Reads one record into buffer (maxrec + 1 bytes); 0 at end of input, else the bytes taken.
long ReadRecord(char* buffer, rt::Stream* stream, const char* name, int raw);
// Raw mode: a record that lies whole in the stream's buffer is taken where it lies, its
// newline replaced by a NUL; the caller puts the newline back before the stream is used
// again (a rewind may deliver the buffered bytes once more). Null when the record is not
// whole there, and nothing is taken.
// Inline: the merge takes every record of its tapes here.
inline char* take_whole_record(rt::Stream* s, size_t* length) {
    if (s->cnt <= 0) return nullptr;
    char* p = reinterpret_cast<char*>(s->cur);
    char* lf = static_cast<char*>(rt::memchr(p, '\n', size_t(s->cnt)));
    if (!lf) return nullptr;
    *length = size_t(lf - p);
    *lf = '\0';
    s->cur += *length + 1;
    s->cnt -= static_cast<int>(*length + 1);
    return p;
}
void WriteRecord(const char* text, rt::Stream* stream);
// Input faults that end the run.
[[noreturn]] void read_error(const char* name);
[[noreturn]] void binary_input(const char* name);
void warn_too_long(const char* name);
void warn_no_newline(const char* name);

// Records in order: record i is text + offsets[i].
struct SortedRecords {
    const char* text;
    const uint32_t* offsets;
    size_t count;
    uint64_t bytes;  // the records' characters and a newline each
};

extern rt::Stream* OutputStream;
extern const char* OutputName;
// Ends the run (message 219, status 2) when the -o file could not be opened for writing at
// the end; nothing is created or cut.
void check_output_file();
// Flushes the OutputStream and, under -o, copies it to the output file; the exit status.
int finish_output_file();
