// Files and handles on Windows: a handle is the host's HANDLE. Opening applies the host's
// rules: the share mode (delete sharing on NT, since temporary files are deleted while still
// open), the console device names and the full-path form of paths with separators.
#include <windows.h>
#include <winioctl.h>

#include <cstring>

#include "platform/platform.h"

namespace platform {
namespace {

HANDLE host(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle handle_of(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

// The high bit of the version is set on Windows 95 and its kin.
bool is_windows_nt() { return (GetVersion() & 0x80000000u) == 0; }

DWORD share_mode() {
    static const DWORD mode =
        FILE_SHARE_READ | FILE_SHARE_WRITE | (is_windows_nt() ? FILE_SHARE_DELETE : 0);
    return mode;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool names_console(const char* path, bool nt) {
    if (lstrcmpiA(path, "con") == 0 || lstrcmpiA(path, "/dev/con") == 0) return true;
    return nt && (lstrcmpiA(path, "CONIN$") == 0 || lstrcmpiA(path, "CONOUT$") == 0);
}

// The console opens existing, for reading and writing on NT and for reading alone on 95.
void console_rules(const char* path, uint32_t* access, uint32_t* disposition) {
    bool nt = is_windows_nt();
    if (!names_console(path, nt)) return;
    *disposition = DISP_OPEN_EXISTING;
    if (nt) *access = ACCESS_READ | ACCESS_WRITE;
    else if (*access & ACCESS_READ) *access = ACCESS_READ;
}

bool has_separator(const char* path) {
    for (; *path; ++path)
        if (is_separator(*path)) return true;
    return false;
}

// Transfer sizes go to the host in DWORD pieces.
DWORD chunk(size_t size) { return size > MAXDWORD ? MAXDWORD : DWORD(size); }

}  // namespace

Handle open_file(const char* path, uint32_t access, uint32_t disposition, uint32_t attributes) {
    console_rules(path, &access, &disposition);
    char full[MAX_PATH];
    const char* name = path;
    if (has_separator(path)) {
        DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
        if (length > 0 && length < sizeof full) name = full;
    }
    HANDLE handle = CreateFileA(name, access, share_mode(), nullptr, disposition,
                                attributes & ~CREATE_OWNER_ONLY, nullptr);
    return handle == INVALID_HANDLE_VALUE ? INVALID_HANDLE : handle_of(handle);
}

// No open waits here; a console, a pipe or a device shows in the handle's type.
Handle open_regular_file(const char* path, uint64_t* size) {
    Handle handle = open_file(path, ACCESS_READ, DISP_OPEN_EXISTING, ATTR_NORMAL);
    if (handle == INVALID_HANDLE) return INVALID_HANDLE;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(host(handle)) != FILE_TYPE_DISK || !GetFileInformationByHandle(host(handle), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(host(handle));
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE;
    }
    *size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    return handle;
}

bool close_handle(Handle handle) { return CloseHandle(host(handle)) != 0; }

bool read_file(Handle handle, void* buffer, size_t size, size_t* done) {
    DWORD got = 0;
    BOOL ok = ReadFile(host(handle), buffer, chunk(size), &got, nullptr);
    *done = got;
    return ok != 0;
}

// Writes everything unless the host refuses; *done counts what went out before a failure.
bool write_file(Handle handle, const void* buffer, size_t size, size_t* done) {
    *done = 0;
    const char* p = static_cast<const char*>(buffer);
    while (*done < size) {
        DWORD put = 0;
        if (!WriteFile(host(handle), p + *done, chunk(size - *done), &put, nullptr)) return false;
        if (put == 0) break;
        *done += put;
    }
    return true;
}

int64_t set_file_pointer(Handle handle, int64_t offset, uint32_t method) {
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(host(handle), distance, &position, method)) return -1;
    return position.QuadPart;
}

bool set_end_of_file(Handle handle) { return SetEndOfFile(host(handle)) != 0; }

bool discard_file_range(Handle handle, int64_t offset, int64_t length) {
    DWORD returned;
    // Only a sparse file gives space back; marking one that already is changes nothing.
    if (!DeviceIoControl(host(handle), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr))
        return false;
    FILE_ZERO_DATA_INFORMATION range;
    range.FileOffset.QuadPart = offset;
    range.BeyondFinalZero.QuadPart = offset + length;
    return DeviceIoControl(host(handle), FSCTL_SET_ZERO_DATA, &range, sizeof range, nullptr, 0,
                           &returned, nullptr) != 0;
}

uint32_t file_type(Handle handle) { return GetFileType(host(handle)) & ~FILE_TYPE_REMOTE; }

bool is_console(Handle handle) {
    DWORD mode;
    return GetConsoleMode(host(handle), &mode) != 0;
}

Handle std_handle(int which) {
    static const DWORD NAMES[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    if (which < 0 || which > 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE;
    }
    return handle_of(GetStdHandle(NAMES[which]));
}

bool duplicate_handle(Handle handle, bool inheritable, Handle* copy) {
    HANDLE self = GetCurrentProcess();
    HANDLE duplicate;
    if (!DuplicateHandle(self, host(handle), self, &duplicate, 0, inheritable, DUPLICATE_SAME_ACCESS))
        return false;
    *copy = handle_of(duplicate);
    return true;
}

bool set_file_attributes(const char* path, uint32_t attributes) {
    return SetFileAttributesA(path, attributes) != 0;
}

bool delete_file(const char* path) { return DeleteFileA(path) != 0; }

bool flush_file(Handle handle) { return FlushFileBuffers(host(handle)) != 0; }

// Not here: a file renamed over another loses what the old one carries (its access rights,
// its alternate streams), which no rename keeps; callers copy onto the file instead.
Handle open_replaceable(const char*) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE;
}

bool take_access(Handle, Handle) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

bool rename_file(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Opening an existing file changes nothing; a missing one in an existing folder is made at
// the end. A folder does not open (ERR_ACCESS_DENIED).
bool writable_path(const char* path) {
    Handle handle = open_file(path, ACCESS_WRITE, DISP_OPEN_EXISTING, 0);
    if (handle != INVALID_HANDLE) return close_handle(handle);
    return last_error() == ERR_FILE_NOT_FOUND;
}

}  // namespace platform
