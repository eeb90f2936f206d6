// Check mode (-c) and merge mode (-m): the routines the driver hands each input to.
#pragma once
#include "rt/stdio.h"

int CheckInputFile(rt::Stream* stream, const char* name);
int MergeInputFile(rt::Stream* stream, const char* name);
