// The polyphase merge on tapes, and the tape format, which the merge owns.
#pragma once
#include <array>
#include <cstdint>

#include "records.h"
#include "rt/stdio.h"

// ---- tapes --------------------------------------------------------------------------------
inline constexpr int TAPE_INPUTS = 5;          // merge order: input tapes 0 to 4
inline constexpr int TAPE_OUTPUT = TAPE_INPUTS; // the output tape follows them
inline constexpr int TAPE_COUNT = TAPE_INPUTS + 1;

// len of an input file registered as a tape: read it to its end.
inline constexpr int64_t TAPE_WHOLE_FILE = INT64_MAX;

struct Tape {
    int64_t len;        // input: bytes of the next unread run; output: bytes of its first run
    uint64_t dummy;     // dummy runs among runs (they come after the real ones)
    uint64_t runs;      // runs not yet merged, dummies included
    rt::Stream* stream; // open stream, or null
    const char* name;   // display name: the temporary path, the input's or the output's name
    bool raw;           // a temporary file written by us, read back without line checks
    int64_t released;   // bytes at the file's start already read and given back to the disk
};
extern Tape Tapes[TAPE_COUNT];

// Perfect distributions of an order-five polyphase merge: row r holds the target run count
// of each input tape and their total. Rows continue past the classic 16 by the same rule,
// with 64-bit counts, so any run count the disk can hold has a row.
inline constexpr int RUN_TABLE_ROWS = 64;
struct RunRow {
    uint64_t target[TAPE_INPUTS];
    uint64_t total;
};
constexpr std::array<RunRow, RUN_TABLE_ROWS> build_run_table() {
    std::array<RunRow, RUN_TABLE_ROWS> table{};
    table[1] = {{1, 0, 0, 0, 0}, 1};
    for (int r = 1; r + 1 < RUN_TABLE_ROWS; ++r) {
        const uint64_t* t = table[r].target;
        table[r + 1] = {{t[0] + t[1], t[0] + t[2], t[0] + t[3], t[0] + t[4], t[0]},
                        table[r].total + (TAPE_INPUTS - 1) * t[0]};
    }
    return table;
}
inline constexpr std::array<RunRow, RUN_TABLE_ROWS> RunTable = build_run_table();
static_assert(RunTable[16].total == 56417 && RunTable[16].target[4] == 6930);
static_assert(RunTable[RUN_TABLE_ROWS - 1].total > RunTable[RUN_TABLE_ROWS - 2].total,
              "the last row must not overflow");

int run_table_row(uint64_t runs);  // the smallest row from 1 on whose total is at least runs

// ---- the merge ----------------------------------------------------------------------------
Tape* ChooseTape();  // counts one more run and returns the tape that receives it
// Direct merge: the input itself becomes the next free input tape, holding one run.
void register_input_tape(rt::Stream* stream, const char* name);
// A run begins at the tape stream's position, and the tape's run count already holds it. The
// first run of a tape carries no length (the Tape's len holds it); each later run is preceded
// by its byte length. A run whose length is known is begun with it; one whose length is known
// only after its records are written is begun unsized and ended with the position
// begin_unsized_run returned.
void begin_run(Tape* tape, int64_t length);
int64_t begin_unsized_run(Tape* tape);
void end_unsized_run(Tape* tape, int64_t start);
void write_run(const SortedRecords& run);  // onto the tape that receives the next run
int PolyphaseMerge();
uint64_t runs_written();  // runs written so far (0: everything is still in the work area)
[[noreturn]] void TapeError(const Tape* tape);

// Before a run: closes what an earlier run left open and sets every tape, the run count and
// the -u record back to their first state.
void start_tapes();

// Closes every tape stream except the output's (the driver makes it sort_cleanup's close_hook,
// which runs before the temporary files are removed).
void CloseTapes();

// Five record buffers of maxrec + 1 bytes for the merge (inside the work area's text buffer
// in the sort path, allocated on their own in merge mode), cut from block by set_merge_buffers.
extern char* MergeBuffers[TAPE_INPUTS];
void set_merge_buffers(char* block);
