// Wildcard expansion for the start-up: glob over the directory listing, fnmatch for one
// name, and the listing itself. Flag names carry GL_/FM_ because the host spells them as macros.
#pragma once
#include <cstddef>

namespace rt {

// ---- fnmatch ------------------------------------------------------------------------------
inline constexpr int FM_PATHNAME = 1;  // a slash is matched only by a slash
inline constexpr int FM_NOESCAPE = 2;  // backslash is an ordinary character
inline constexpr int FM_PERIOD = 4;    // a leading period is matched only by a period
inline constexpr int FM_MATCH = 0;
inline constexpr int FM_NOMATCH = 1;
inline constexpr int FM_BADPATTERN = 2;

// Case-folding (upper case to its partner) unless DUALCASE is set.
int fnmatch(const char* pattern, const char* name, int flags);

// ---- glob ---------------------------------------------------------------------------------
inline constexpr int GL_ERR = 0x01;       // stop at a directory that cannot be listed
inline constexpr int GL_NOSORT = 0x04;    // keep the listing order
inline constexpr int GL_NOCHECK = 0x08;   // no match: the pattern itself is the result
inline constexpr int GL_APPEND = 0x20;    // append to the list the caller set up
inline constexpr int GL_NOESCAPE = 0x40;  // backslashes are ordinary in fnmatch
inline constexpr int GL_ABORTED = -1;
inline constexpr int GL_NOSPACE = -2;
inline constexpr int GL_NOMATCH = -3;

// A growing list of heap strings, always with room for its terminating null.
struct GlobList {
    size_t count;     // entries in use
    char** base;      // the pointer array
    size_t reserved;  // leading null slots (0 here)
    char** entries;   // base + reserved
    size_t capacity;  // pointers the array holds
};

using GlobErrorRoutine = int (*)(const char* path, int error);

int glob(const char* pattern, int flags, GlobErrorRoutine on_error, GlobList* list);
void globfree(GlobList* list);

// ---- directory listing --------------------------------------------------------------------
inline constexpr size_t DIR_PATH_MAX = 256;
inline constexpr size_t DIR_NAME_MAX = 260;

struct DirEntry {
    char d_name[DIR_NAME_MAX];
};
struct Dir;

Dir* opendir(const char* path);
DirEntry* readdir(Dir* listing);  // null at the end
int closedir(Dir* listing);

}  // namespace rt
