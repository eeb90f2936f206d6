// Compile-time choices of the Windows backend.
#pragma once

namespace platform {

// Text files end lines with CR LF: streams translate unless asked not to ("b").
inline constexpr bool TEXT_MODE_BY_DEFAULT = true;

}  // namespace platform
