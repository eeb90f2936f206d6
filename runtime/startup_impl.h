// Start-up internals: the command-line splitter and the start-up's own failure exit.
#pragma once
#include "rt/glob.h"
#include "rt/startup.h"

namespace rt {

// Splits a command line into words with blanks, tabs, quotes and the backslash rule inside
// double quotes; words with an unquoted *, ? or [ are expanded with glob (GL_NOCHECK).
// Appends to list, which the caller has set up; 0, or GL_NOSPACE when memory runs out.
int split_command_line(const char* line, GlobList* list);  // cmdline.cpp

// Writes message and a line end to descriptor 2 and ends the process with status 127.
[[noreturn]] void startup_fail(const char* message);  // startup.cpp

}  // namespace rt
