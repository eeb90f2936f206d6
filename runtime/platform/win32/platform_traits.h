// Compile-time choices of the Windows backend.
#pragma once

namespace platform {

// Text files end lines with CR LF: streams translate unless asked not to ("b").
inline constexpr bool TEXT_MODE_BY_DEFAULT = true;

// A locale codeset that means UTF-8 besides "UTF-8" and "utf8": its code page, as in
// "English_United States.65001".
inline constexpr const char* UTF8_CODE_PAGE = "65001";

// NLSPATH elements end at any of these: ";" alone, since ":" follows drive letters.
inline constexpr const char* NLSPATH_SEPARATORS = ";";

// The variables that name a folder for temporary files, in the order they are tried (before
// ROOTDIR's /tmp and the current folder): TMPDIR, then those that Windows itself sets.
inline constexpr const char* TEMP_DIR_VARIABLES[] = {"TMPDIR", "TEMP", "TMP"};

}  // namespace platform
