// The layer's error number: positive values are Windows error codes, negative values are
// the layer's own conditions (texts in diag.h's strerror).
#pragma once

namespace rt {

extern int errnum;

inline constexpr int E_UNKNOWN = -1;
inline constexpr int E_NAME_TOO_LONG = -2;
inline constexpr int E_ILLEGAL_SEEK = -3;
inline constexpr int E_ARG_TOO_LARGE = -4;
inline constexpr int E_RESULT_TOO_LARGE = -5;
inline constexpr int E_NO_PROCESS = -6;
inline constexpr int E_NO_SPACE = -7;
inline constexpr int E_NOT_EMPTY = -8;
inline constexpr int E_INTERRUPT = -9;

// Windows codes that callers test.
inline constexpr int E_ALREADY_EXISTS = 183;  // a name to be created exclusively is taken

}  // namespace rt
