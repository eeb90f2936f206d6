// File status internals: the drive number and the file-time conversion behind stat.
#pragma once
#include <cstdint>

#include "rt/stat.h"

namespace rt {

// For "X:..." the drive letter's number (A = 1 .. Z = 26, 0 for other characters); for any
// other path the current directory's first character, upper-cased, minus 64; -1 when the
// current directory is too long.
int drive_number(const char* full_path);

// A file time (100 ns steps since 1601) in seconds since 1970, through the DOS date and time:
// two-second resolution, no time-zone adjustment.
int64_t dos_time_to_seconds(uint64_t file_time);

}  // namespace rt
