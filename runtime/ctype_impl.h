// Locale internals: the bracket classes behind fnmatch, and whether a category was changed.
#pragma once
#include "rt/ctype.h"

namespace rt {

bool locale_changed(int category);  // the category's name has been replaced since start

// Class numbers 1..12 of the bracket names "alnum" ... "xdigit"; 0 for any other name.
int class_by_name(const char* name);
int char_in_class(int c, int number);  // c: -1..255

}  // namespace rt
