// The bottom of sort: the options, and the services that succeed or end the run (the exit
// with its cleanup, allocation, temporary files, the usage text), and the messages that more
// than one place reports. Everything else in sort/ may use it; it uses nothing of sort.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>

#include "rt/ctype.h"
#include "rt/stdio.h"

// A digit of the character tables (the bytes 0 to 9 in every table).
inline bool is_digit(unsigned char c) { return rt::char_class(c) & rt::CC_DIGIT; }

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
    const char* temp_folder;  // -T: the folder for temporary files, before TMPDIR; or null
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

// ---- the end of a run ---------------------------------------------------------------------
[[noreturn]] void sort_exit(int status);
// Closes the streams of the layers above (close_hook), then removes the temporary files (but a
// kept one, which it names).
void sort_cleanup();
// Set at start-up: closes what must be closed before the temporary files can go.
extern void (*close_hook)();
// The usage text; usage() writes it on standard error and ends the run with status 2.
void print_usage(rt::Stream* stream);
[[noreturn]] void usage();
// Removes the temporary files (but a kept one) and ends the process by the signal (SIGINT,
// SIGPIPE), following the interrupt protocol written in support.cpp.
void on_interrupt(int signo);

// ---- allocation and temporary files -------------------------------------------------------
void* MustAlloc(size_t count, size_t size);
void* MustRealloc(void* block, size_t count, size_t size);
rt::Stream* MakeTempFile(const char* mode);
// A temporary file in the folder of path, for a file that is to be renamed over path; null
// when none can be made there. Its name is the last of TempNames.
rt::Stream* make_temp_file_beside(const char* path, const char* mode);
// Renames the last temporary file over to, and then no longer lists it; false when the
// rename fails. After an interrupt has begun it never returns: nothing is renamed then.
bool rename_last_temp_file(const char* to);

// path, one of TempNames, outlives the run: it is not removed at the end but named on
// standard error. Null takes that back. Keeping it is the decision to write onto the -o file:
// after an interrupt has begun it never returns.
void keep_temp_file(const char* path);

// Before a run: no temporary file listed or kept (an earlier run's end removed its own).
void start_temp_files();

inline constexpr int TEMP_NAME_SLOTS = 16;
extern char* TempNames[TEMP_NAME_SLOTS];
extern int TempNameCount;

// A large buffer for a stream that is no terminal and has none chosen yet.
void give_big_buffer(rt::Stream* s);

// ---- messages reported from more than one place -------------------------------------------
inline constexpr const char* MSG_READ_ERROR = "3706##!read error on file \"%s\"";
inline constexpr const char* MSG_WRITE_ERROR = "3696##!write error on file \"%s\"";
inline constexpr const char* MSG_TEMPFILE_ERROR = "1082##tempfile error on \"%s\"";
inline constexpr const char* MSG_UNKNOWN_OPTION = "241##Unknown option \"-%c\"";

// ---- traces -------------------------------------------------------------------------------
// A byte count or file position for a trace's %lu: what this platform's long holds. Lengths and
// positions are 64-bit everywhere; where long has 32 bits, a larger value (the unbounded length
// of a whole input, a position past 2 GiB) prints LONG_MAX rather than its low 32 bits.
inline unsigned long trace_long(int64_t value) {
    constexpr int64_t most = LONG_MAX;
    constexpr int64_t least = LONG_MIN;
    return static_cast<unsigned long>(static_cast<long>(value > most ? most : value < least ? least : value));
}
