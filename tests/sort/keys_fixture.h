// Sets up the key table and options from option words, the way the driver hands them over.
#pragma once
#include <cctype>
#include <sstream>
#include <string>

#include "keys.h"
#include "rt/ctype.h"
#include "support.h"

inline const SortOptions default_options = options;

// words: "-k 2,3n", "+1", "-3", "-t:", "-u" and flag clusters such as "-nr".
inline void define_keys(const std::string& words) {
    options = default_options;
    key_table.count = 0;
    last_position_kind = PositionKind::NONE;
    std::istringstream in(words);
    for (std::string w; in >> w;) {
        if (w == "-k") {
            in >> w;
            const size_t comma = w.find(',');
            parse_key_position(PositionKind::KEY_START, w.substr(0, comma).c_str());
            if (comma != std::string::npos) parse_key_position(PositionKind::KEY_END, w.substr(comma + 1).c_str());
        } else if (w[0] == '+') {
            parse_key_position(PositionKind::OBSOLETE_START, w.c_str() + 1);
        } else if (w.rfind("-t", 0) == 0) {
            options.separator = static_cast<unsigned char>(w[2]);
        } else if (w == "-u") {
            options.unique = true;
        } else if (std::isdigit(static_cast<unsigned char>(w[1]))) {
            parse_key_position(PositionKind::OBSOLETE_END, w.c_str() + 1);
        } else {
            for (char c : w.substr(1)) options.global_flags |= flag_bit(c, nullptr);
        }
    }
}

// As above, then completes the keys in the given collation locale.
inline void finish(const std::string& words, const char* collation = "POSIX") {
    define_keys(words);
    rt::setlocale(rt::CAT_COLLATE, collation);
    finish_keys();
}
