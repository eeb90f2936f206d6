// The sort command's shared state: options, the record contract, the work area and the
// output, and the driver's entry and exit.
#pragma once
#include <cstddef>
#include <cstdint>

#include "rt/stdio.h"

// ---- options ------------------------------------------------------------------------------
inline constexpr uint8_t MERGE_OFF = 0;
inline constexpr uint8_t MERGE_COPY = 1;
inline constexpr uint8_t MERGE_DIRECT = 255;

struct SortOptions {
    bool check;               // -c
    uint8_t merge;            // MERGE_OFF, MERGE_COPY (-m) or MERGE_DIRECT (at most five inputs)
    bool unique;              // -u
    int verbosity;            // each -V adds one
    const char* output_path;  // -o, or null
    int separator;            // -t byte, or -1 for none (blank-separated fields)
    uint8_t global_flags;     // key flag bits of -d -f -i -M -n -r -b
    unsigned kmem;            // work area in 1024-byte units (2..1024)
    uint32_t maxrec;          // longest record in characters (-z, at most MAXREC_LIMIT)
    char decimal_point;       // from the locale
    char thousands_sep;       // from the locale; NUL = none
};
extern SortOptions options;

// Largest -z: five record buffers (5 x (maxrec + 1) bytes) stay below 2^31, so every size,
// line length and key span of a record fits a signed 32-bit int.
inline constexpr uint32_t MAXREC_LIMIT = 400000000;

// ---- record order -------------------------------------------------------------------------
// Two records (NUL-terminated lines) in, negative / zero / positive out. RecordCompare is
// the order of sort, merge and check; KeyCompare decides key equality for -u.
using RecordCompareFn = int (*)(const char* a, const char* b);
extern RecordCompareFn RecordCompare;
extern RecordCompareFn KeyCompare;

// ---- driver -------------------------------------------------------------------------------
int sort_main(int argc, char** argv, char** envp);
[[noreturn]] void sort_exit(int status);
void sort_cleanup();
[[noreturn]] void usage();
// Removes the temporary files and ends the process by the signal (SIGINT, SIGPIPE).
void on_interrupt(int signo);

extern const char* current_input_name;  // display name of the input being read
extern uint64_t LineCount;              // records read from the current file

// ---- record input and output --------------------------------------------------------------
int CollectRecords(char** operands);
int NextInput();
// Standard input as the current input, with a fresh "[standard input]" as its name.
rt::Stream* OpenStandardInput();
// Opens an input operand and tests it for emptiness; the operand becomes the current name.
// INPUT_OPEN: *stream is open and rewound. INPUT_EMPTY: closed again. INPUT_FAILED: reported.
inline constexpr int INPUT_OPEN = 0;
inline constexpr int INPUT_EMPTY = 1;
inline constexpr int INPUT_FAILED = 2;
int OpenInput(const char* operand, rt::Stream** stream);
// Reads one record into buffer (maxrec + 1 bytes); 0 at end of input, else the bytes taken.
long ReadRecord(char* buffer, rt::Stream* stream, const char* name, int raw);
void WriteRecord(const char* text, rt::Stream* stream);
int FinishOutput();
rt::Stream* MakeTempFile(const char* mode);
void* MustAlloc(size_t count, size_t size);
void* MustRealloc(void* block, size_t count, size_t size);

extern rt::Stream* OutputStream;
extern const char* OutputName;

inline constexpr int TEMP_NAME_SLOTS = 16;
extern char* TempNames[TEMP_NAME_SLOTS];
extern int TempNameCount;

// Five record buffers of maxrec + 1 bytes for the merge (inside the work area's text buffer
// in the sort path, allocated on their own in merge mode).
extern char* MergeBuffers[5];

// The records collected so far, sorted by RecordCompare: record i is text + offsets[i].
// Valid until the work area changes; EmptyWorkArea then drops them all.
struct SortedRecords {
    const char* text;
    const uint32_t* offsets;
    size_t count;
};
SortedRecords SortWorkArea();
void EmptyWorkArea();

// Sorts the count records text + offsets[i], given in input order (ascending offsets), by
// RecordCompare, into the order rt::qsort gives on them newest first (the order the binding
// in-memory sort starts from), also for records that compare equal. Returns the sorted
// offsets: offsets itself or scratch that stays valid until the next call. Only offsets move.
uint32_t* SortRecords(const char* text, uint32_t* offsets, size_t count);
