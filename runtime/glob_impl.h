// Glob list internals, shared with the start-up's command-line splitter.
#pragma once
#include "rt/glob.h"

namespace rt {

// Sets up an empty list with room for 8 pointers; false when memory runs out.
bool glob_start(GlobList* list);
// Appends one heap copy of text; false when memory runs out.
bool glob_append(GlobList* list, const char* text);

}  // namespace rt
