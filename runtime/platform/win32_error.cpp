// Error codes on Windows: the host's own codes are already the numbering of platform.h, and
// the texts come from the system's message table in the OEM code page of the console.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

namespace {

// From the system table, with no line breaks (maximum-width mask 0xff).
constexpr DWORD MESSAGE_FLAGS = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_MAX_WIDTH_MASK;

}  // namespace

uint32_t last_error() { return GetLastError(); }

void set_last_error(uint32_t code) { SetLastError(code); }

void system_message(uint32_t code, char* buffer, size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    char text[256];
    DWORD length = FormatMessageA(MESSAGE_FLAGS, nullptr, code, 0, text, 255, nullptr);
    if (length == 0) return;
    text[length < 255 ? length : 255] = '\0';
    CharToOemA(text, text);
    size_t n = 0;
    for (; n + 1 < size && text[n] != '\0'; ++n) buffer[n] = text[n];
    buffer[n] = '\0';
}

}  // namespace platform
