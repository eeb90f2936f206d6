// The stand-in for the Windows services that the run-time layer calls: neutral names with
// Windows semantics at the boundary (handles, error codes in the Windows numbering).
// Backends: posix_*.cpp here (a win32 one may follow). Only backends include host headers.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

using Handle = intptr_t;
inline constexpr Handle NULL_HANDLE = 0;
inline constexpr Handle INVALID_HANDLE = -1;

// Error codes in the Windows numbering that the layer names.
inline constexpr uint32_t ERR_SUCCESS = 0;
inline constexpr uint32_t ERR_INVALID_FUNCTION = 1;
inline constexpr uint32_t ERR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERR_PATH_NOT_FOUND = 3;
inline constexpr uint32_t ERR_TOO_MANY_OPEN_FILES = 4;
inline constexpr uint32_t ERR_ACCESS_DENIED = 5;
inline constexpr uint32_t ERR_INVALID_HANDLE = 6;
inline constexpr uint32_t ERR_NOT_ENOUGH_MEMORY = 8;
inline constexpr uint32_t ERR_WRITE_PROTECT = 19;
inline constexpr uint32_t ERR_SEEK = 25;
inline constexpr uint32_t ERR_FILE_EXISTS = 80;
inline constexpr uint32_t ERR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERR_BROKEN_PIPE = 109;
inline constexpr uint32_t ERR_DISK_FULL = 112;
inline constexpr uint32_t ERR_INVALID_NAME = 123;
inline constexpr uint32_t ERR_DIR_NOT_EMPTY = 145;
inline constexpr uint32_t ERR_BAD_PATHNAME = 161;
inline constexpr uint32_t ERR_ALREADY_EXISTS = 183;
inline constexpr uint32_t ERR_FILENAME_EXCED_RANGE = 206;
inline constexpr uint32_t ERR_PIPE_NOT_CONNECTED = 233;
inline constexpr uint32_t ERR_DIRECTORY = 267;
inline constexpr uint32_t ERR_INVALID_BLOCK_LENGTH = 1106;

// The error code of the calling thread's last failed platform call.
uint32_t last_error();
void set_last_error(uint32_t code);
// The host's own text for the error behind code, or "" (at most size - 1 characters).
void system_message(uint32_t code, char* buffer, size_t size);

// ---- files and handles (descriptors, streams) ---------------------------------------------


// ---- process: heap, exit, console events, ids ---------------------------------------------


// ---- file status and directory listing ----------------------------------------------------


// ---- start-up: command line, environment, argument hand-over ------------------------------

// Directory listing: every name of the directory that pattern names (its last component is
// "*.*" or "*"), "." and ".." included. find_first gives NULL_HANDLE when nothing can be listed.
struct FoundName {
    char name[260];
};
Handle find_first(const char* pattern, FoundName* found);
bool find_next(Handle listing, FoundName* found);
void find_close(Handle listing);
// Whether the volume holding path keeps the letter case of names.
bool volume_preserves_case(const char* path);

// The argument hand-over block named by an inherited handle: its bytes and size, or null.
const unsigned char* map_handover_block(uint64_t handle, size_t* size);


}  // namespace platform
