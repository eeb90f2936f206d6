// Message catalogs: "<gencat>" files, found through the NLSPATH template and read by set
// and message number.
#pragma once
#include <cstdint>

namespace rt {

struct Catalog;  // an open catalog file with its set index
using nl_catd = Catalog*;
inline const nl_catd CATD_FAILED = reinterpret_cast<nl_catd>(static_cast<intptr_t>(-1));

// catopen and cat_find_path flags: where the locale parts of the template come from.
inline constexpr int CAT_FROM_LANG = 0;      // the LANG variable
inline constexpr int CAT_FROM_MESSAGES = 1;  // the message locale's name (setlocale)

// CATD_FAILED when the catalog cannot be found, opened or read.
nl_catd catopen(const char* name, int flag);
// The text of message number of set, valid until the next lookup; default_text when there
// is none. The error number is left as it was.
const char* catgets(nl_catd catalog, int set, int number, const char* default_text);
int catclose(nl_catd catalog);  // -1 for a null or failed handle

}  // namespace rt
