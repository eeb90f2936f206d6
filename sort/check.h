// Check mode (-c) and merge mode (-m): the routines the driver hands each input to.
#pragma once
#include "rt/stdio.h"

// Before a run: the first record of a check has no previous one, and the buffers follow the
// run's maxrec.
void start_check_and_merge();
int CheckInputFile(rt::Stream* stream, const char* name);
int MergeInputFile(rt::Stream* stream, const char* name);
