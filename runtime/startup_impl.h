// Start-up internals: the command-line splitter, the argument hand-over block and the
// start-up's own failure exit.
#pragma once
#include <cstddef>

#include "rt/glob.h"
#include "rt/startup.h"

namespace rt {

// Splits a command line into words with blanks, tabs, quotes and the backslash rule inside
// double quotes; words with an unquoted *, ? or [ are expanded with glob (GL_NOCHECK).
// Appends to list, which the caller has set up; 0, or GL_NOSPACE when memory runs out.
int split_command_line(const char* line, GlobList* list);  // cmdline.cpp

// An argument hand-over block as mapped: process id at 8, argument count at 16, the
// NUL-terminated strings from 20.
struct ArgBlock {
    const unsigned char* bytes;
    size_t size;
};
// A block for this process whose announced strings all end inside it; any other is not used.
bool block_is_ours(const ArgBlock& block);  // startup.cpp
// The block's strings as a heap argument vector with its null; pre: block_is_ours(block).
char** block_arguments(const ArgBlock& block, int* count);  // startup.cpp

// Writes message and a line end to descriptor 2 and ends the process with status 127.
[[noreturn]] void startup_fail(const char* message);  // startup.cpp

}  // namespace rt
