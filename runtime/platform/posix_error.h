// Private to the POSIX backend: the one translation of host errno values into the Windows
// numbering of platform.h, shared by every posix_*.cpp file.
#pragma once
#include <cstdint>

namespace platform {

// The Windows code for a host errno value (ERR_GEN_FAILURE for one the table lacks).
uint32_t error_from_errno(int host_errno);

// Stores the translation of host_errno as the calling thread's last error, remembering the
// errno so that system_message can give its exact text, and returns the code.
uint32_t set_last_error_from_errno(int host_errno);

}  // namespace platform
