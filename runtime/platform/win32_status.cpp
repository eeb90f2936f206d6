// Windows backend of the file-status services: the find data, attributes and handle
// information of the host, whose attribute bits and file times are those of platform.h.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

namespace {

// This joins the two 32-bit halves into one 64-bit count.
FileTime file_time(const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

// The low half comes first in FILETIME.
FILETIME host_time(FileTime t) { return FILETIME{DWORD(t), DWORD(t >> 32)}; }

uint64_t file_size(DWORD high, DWORD low) { return uint64_t(high) << 32 | low; }

}  // namespace

// On success this returns the length without the NUL. When the buffer is too small it returns the
// size needed with the NUL, the same convention as the POSIX copy_result.
uint32_t full_path(const char* path, char* buffer, uint32_t size) {
    return GetFullPathNameA(path, size, buffer, nullptr);
}

uint32_t current_directory(char* buffer, uint32_t size) { return GetCurrentDirectoryA(size, buffer); }

bool find_file(const char* path, FileInfo* info) {
    WIN32_FIND_DATAA data;
    // A wildcard in path gives the first match. The listing is only needed for this one entry.
    HANDLE listing = FindFirstFileA(path, &data);
    if (listing == INVALID_HANDLE_VALUE) return false;
    FindClose(listing);
    *info = FileInfo{data.dwFileAttributes,
                     file_time(data.ftCreationTime),
                     file_time(data.ftLastAccessTime),
                     file_time(data.ftLastWriteTime),
                     file_size(data.nFileSizeHigh, data.nFileSizeLow),
                     0};
    return true;
}

uint32_t file_attributes(const char* path) { return GetFileAttributesA(path); }

bool directory_info(const char* path, FileInfo* info) {
    // Access 0 with backup semantics lets a directory open only for querying its information.
    HANDLE directory = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (directory == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION data;
    BOOL ok = GetFileInformationByHandle(directory, &data);
    // The error is saved first, because CloseHandle may overwrite it.
    DWORD code = GetLastError();
    CloseHandle(directory);
    if (!ok) {
        SetLastError(code);
        return false;
    }
    *info = FileInfo{data.dwFileAttributes,
                     file_time(data.ftCreationTime),
                     file_time(data.ftLastAccessTime),
                     file_time(data.ftLastWriteTime),
                     file_size(data.nFileSizeHigh, data.nFileSizeLow),
                     data.nNumberOfLinks};
    return true;
}

bool dos_date_time(FileTime time, uint16_t* date, uint16_t* clock) {
    FILETIME t = host_time(time);
    WORD dos_date, dos_clock;
    // This fails for times the DOS format cannot hold, with the host's error left set.
    if (!FileTimeToDosDateTime(&t, &dos_date, &dos_clock)) return false;
    *date = dos_date;
    *clock = dos_clock;
    return true;
}

}  // namespace platform
