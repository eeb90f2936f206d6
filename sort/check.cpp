// Check mode (-c) and merge mode (-m): the per-file routines the driver hands each input to.
#include "check.h"

#include "merge.h"
#include "records.h"
#include "rt/diag.h"
#include "rt/process.h"
#include "sortcmp.h"
#include "support.h"

namespace {

// Check mode: the previous and the current record, traded after every comparison. The
// previous record carries over from one file to the next: the inputs are one sequence.
char* record_block;  // both records, sized by this run's maxrec
char* previous_record;
char* current_record;
bool first_record = true;
char* merge_block;  // merge mode's MergeBuffers, sized by this run's maxrec

[[noreturn]] void report_disorder(const char* format, const char* name) {
    rt::diag_print(format, name, static_cast<unsigned long>(LineCount), current_record);
    sort_exit(1);
}

void allocate_merge_buffers() {
    merge_block = static_cast<char*>(MustAlloc(TAPE_INPUTS, size_t{options.maxrec} + 1));
    set_merge_buffers(merge_block);
}

// Copy merge: the input becomes one run on a tape, whose length is known only at its end.
void copy_as_run(rt::Stream* input, const char* name) {
    Tape* tape = ChooseTape();
    const int64_t start = begin_unsized_run(tape);
    while (ReadRecord(MergeBuffers[0], input, name, 0) != 0) WriteRecord(MergeBuffers[0], tape->stream);
    end_unsized_run(tape, start);
}

}  // namespace

void start_check_and_merge() {
    // The records' block, sized by an earlier run's maxrec (either record may stand first).
    if (record_block) rt::free(record_block);
    record_block = previous_record = current_record = nullptr;
    first_record = true;
    if (merge_block) rt::free(merge_block);
    merge_block = nullptr;
}

int CheckInputFile(rt::Stream* stream, const char* name) {
    if (!record_block) {
        const size_t size = options.maxrec + 1;
        record_block = static_cast<char*>(MustAlloc(2, size));
        previous_record = record_block;
        current_record = record_block + size;
    }
    if (first_record) {
        if (ReadRecord(previous_record, stream, name, 0) == 0) {
            close_input(stream);
            return 0;
        }
        first_record = false;
    }
    while (ReadRecord(current_record, stream, name, 0) != 0) {
        int order = RecordCompare(previous_record, current_record);
        if (order == 0 && options.unique)
            report_disorder("3707##file \"%s\": line %lu: non-unique key in record:\n%S", name);
        if (order > 0) report_disorder("3708##file \"%s\": line %lu: not ordered properly at:\n%S", name);
        char* swap = previous_record;
        previous_record = current_record;
        current_record = swap;
    }
    close_input(stream);
    return 0;
}

int MergeInputFile(rt::Stream* stream, const char* name) {
    if (!merge_block) allocate_merge_buffers();
    if (options.merge == MERGE_DIRECT) {
        register_input_tape(stream, name);  // stays open for the merge
        return 0;
    }
    copy_as_run(stream, name);
    close_input(stream);
    return 0;
}
