// The polyphase merge on tapes, and the check and merge modes.
#pragma once
#include <cstdint>

#include "rt/stdio.h"

void FlushRun();
int PolyphaseMerge();
uint64_t RunCount();  // runs written so far (0: everything is still in the work area)

int CheckInputFile(rt::Stream* stream, const char* name);
int MergeInputFile(rt::Stream* stream, const char* name);

// Closes every tape stream (sort_cleanup calls it before removing the temporary files).
void CloseTapes();
