// The work area: records collected from the inputs, sorted in memory, and written either
// as the whole output or as runs for the merge.
#pragma once
#include "records.h"

// Before a run: no work area yet (the first collection makes one for the run's kmem and
// maxrec) and no input.
void start_work_area();
// Reads every operand's records into the work area, flushing it as a run whenever it fills.
int CollectRecords(char** operands);
// Opens the next operand that is not empty; -1 when none is left.
int NextInput();
// Sorts the work area and writes it as one run, leaving the work area empty.
void FlushRun();
// Writes the sorted records: straight from the work area, or through the merge when runs
// were written. The exit status.
int FinishOutput();
