// Catalog internals: the path search, and the message catalog behind msg_get (diag.h).
#pragma once
#include "rt/nl_types.h"

namespace rt {

// A heap copy of the path of an existing catalog file (at most 259 characters), or null.
char* cat_find_path(const char* name, int flag);

// Closes the message catalog and names the one later lookups open (null: none).
void msg_set_catalog(const char* name);
void msg_close_catalog();  // msg_set_catalog(null); run at exit

// The wording of message number in set 1 of the message catalog, or default_text; a
// catalog text lasts until the next lookup. The error number may change.
const char* msg_catalog_text(int number, const char* default_text);

}  // namespace rt
