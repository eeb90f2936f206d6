// Error codes on POSIX: host errno values become Windows codes through one table; the texts
// come back from the host through the errno behind a code.
#include "platform/posix_error.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace platform {
namespace {

struct ErrnoRow {
    int host_errno;
    uint32_t code;
};

// The first row of a code is the errno whose text stands for that code.
constexpr ErrnoRow ERRNO_TABLE[] = {
    {ENOSYS, ERR_INVALID_FUNCTION},
    {ENOTTY, ERR_INVALID_FUNCTION},
    {ENOENT, ERR_FILE_NOT_FOUND},
    {ENXIO, ERR_FILE_NOT_FOUND},
    {ENODEV, ERR_FILE_NOT_FOUND},
    {ENOTDIR, ERR_PATH_NOT_FOUND},
    {EMFILE, ERR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERR_TOO_MANY_OPEN_FILES},
    {EACCES, ERR_ACCESS_DENIED},
    {EPERM, ERR_ACCESS_DENIED},
    {EISDIR, ERR_ACCESS_DENIED},
    {EBADF, ERR_INVALID_HANDLE},
    {ENOMEM, ERR_NOT_ENOUGH_MEMORY},
    {EXDEV, ERR_NOT_SAME_DEVICE},
    {EROFS, ERR_WRITE_PROTECT},
    {ESPIPE, ERR_SEEK},
    {EIO, ERR_GEN_FAILURE},
    {EBUSY, ERR_SHARING_VIOLATION},
    {ETXTBSY, ERR_SHARING_VIOLATION},
    {EEXIST, ERR_FILE_EXISTS},
    {EINVAL, ERR_INVALID_PARAMETER},
    {EOVERFLOW, ERR_INVALID_PARAMETER},
    {EPIPE, ERR_BROKEN_PIPE},
    {ENOSPC, ERR_DISK_FULL},
    {EDQUOT, ERR_DISK_FULL},
    {ERANGE, ERR_INSUFFICIENT_BUFFER},
    {ENOTEMPTY, ERR_DIR_NOT_EMPTY},
    {ENAMETOOLONG, ERR_FILENAME_EXCED_RANGE},
    {EFBIG, ERR_FILE_TOO_LARGE},
    {ENOTCONN, ERR_PIPE_NOT_CONNECTED},
    {EINTR, ERR_OPERATION_ABORTED},
    {ELOOP, ERR_CANT_RESOLVE_FILENAME},
};

thread_local uint32_t last_code = ERR_SUCCESS;
thread_local int last_errno = 0;  // the errno behind last_code, 0 when it was set directly

int errno_from_error(uint32_t code) {
    if (code == last_code && last_errno != 0) return last_errno;
    for (const ErrnoRow& row : ERRNO_TABLE)
        if (row.code == code) return row.host_errno;
    return 0;
}

// strerror_r comes in a GNU form (returns the text) and an XSI form (fills the buffer).
[[maybe_unused]] const char* chosen_text(char* text, const char*) { return text; }
[[maybe_unused]] const char* chosen_text(int result, const char* buffer) {
    return result == 0 ? buffer : "";
}

}  // namespace

uint32_t error_from_errno(int host_errno) {
    if (host_errno == 0) return ERR_SUCCESS;
    for (const ErrnoRow& row : ERRNO_TABLE)
        if (row.host_errno == host_errno) return row.code;
    return ERR_GEN_FAILURE;
}

uint32_t set_last_error_from_errno(int host_errno) {
    last_code = error_from_errno(host_errno);
    last_errno = host_errno;
    return last_code;
}

uint32_t last_error() { return last_code; }

void set_last_error(uint32_t code) {
    last_code = code;
    last_errno = 0;
}

void system_message(uint32_t code, char* buffer, size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    int host_errno = errno_from_error(code);
    if (host_errno == 0) return;
    char scratch[256];
    const char* text = chosen_text(strerror_r(host_errno, scratch, sizeof scratch), scratch);
    size_t length = strnlen(text, size - 1);
    memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}  // namespace platform
