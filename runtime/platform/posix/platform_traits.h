// Compile-time choices of the POSIX backend.
#pragma once

namespace platform {

// Text files here end lines with LF alone: streams translate only when asked ("t").
inline constexpr bool TEXT_MODE_BY_DEFAULT = false;

}  // namespace platform
