// Path pieces shared by the file services: both slashes separate directories.
#pragma once

namespace rt {

inline bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace rt
