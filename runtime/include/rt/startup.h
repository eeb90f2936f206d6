// Start-up pieces other than the process entry itself (rt/process.h has _main).
#pragma once
#include "rt/glob.h"

namespace rt {

// Splits a command line into words with blanks, tabs, quotes and the backslash rule inside
// double quotes; words with an unquoted *, ? or [ are expanded with glob (GL_NOCHECK).
// Appends to list, which the caller has set up; 0, or GL_NOSPACE when memory runs out.
int split_command_line(const char* line, GlobList* list);

// Writes message and a line end to descriptor 2 and ends the process with status 127.
[[noreturn]] void startup_fail(const char* message);

}  // namespace rt
