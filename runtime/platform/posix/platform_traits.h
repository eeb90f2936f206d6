// Compile-time choices of the POSIX backend.
#pragma once

namespace platform {

// Text files here end lines with LF alone: streams translate only when asked ("t").
inline constexpr bool TEXT_MODE_BY_DEFAULT = false;

// A locale codeset that means UTF-8 besides "UTF-8" and "utf8": none here (no code pages).
inline constexpr const char* UTF8_CODE_PAGE = nullptr;

// NLSPATH elements end at any of these: ":" as POSIX has it, ";" as everywhere.
inline constexpr const char* NLSPATH_SEPARATORS = ";:";

// The variables that name a folder for temporary files, in the order they are tried (before
// ROOTDIR's /tmp and the current folder): TMPDIR alone.
inline constexpr const char* TEMP_DIR_VARIABLES[] = {"TMPDIR"};

}  // namespace platform
