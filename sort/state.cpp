// Program-wide state of sort, shared by the driver, the input, the keys and the merge.
#include "sort.h"

SortOptions options = {
    .check = false,
    .merge = MERGE_OFF,
    .unique = false,
    .verbosity = 0,
    .output_path = nullptr,
    .separator = -1,
    .global_flags = 0,
    .kmem = 250,
    .maxrec = 2048,
    .decimal_point = '.',
    .thousands_sep = '\0',
};

RecordCompareFn RecordCompare = nullptr;
RecordCompareFn KeyCompare = nullptr;

const char* current_input_name = nullptr;
uint64_t LineCount = 0;

rt::Stream* OutputStream = nullptr;
const char* OutputName = nullptr;

char* TempNames[TEMP_NAME_SLOTS];
int TempNameCount = 0;

char* MergeBuffers[5];
