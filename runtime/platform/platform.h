// The stand-in for the Windows services that the run-time layer calls: neutral names with
// Windows semantics at the boundary (handles, error codes in the Windows numbering).
// Backends: posix_*.cpp and win32_*.cpp (CMake picks one set). Only backends include host
// headers; each backend folder's platform_traits.h holds its compile-time choices.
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
inline constexpr uint32_t ERR_NOT_SAME_DEVICE = 17;
inline constexpr uint32_t ERR_WRITE_PROTECT = 19;
inline constexpr uint32_t ERR_SEEK = 25;
inline constexpr uint32_t ERR_GEN_FAILURE = 31;
inline constexpr uint32_t ERR_SHARING_VIOLATION = 32;
inline constexpr uint32_t ERR_NOT_SUPPORTED = 50;
inline constexpr uint32_t ERR_FILE_EXISTS = 80;
inline constexpr uint32_t ERR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERR_BROKEN_PIPE = 109;
inline constexpr uint32_t ERR_DISK_FULL = 112;
inline constexpr uint32_t ERR_INSUFFICIENT_BUFFER = 122;
inline constexpr uint32_t ERR_INVALID_NAME = 123;
inline constexpr uint32_t ERR_DIR_NOT_EMPTY = 145;
inline constexpr uint32_t ERR_BAD_PATHNAME = 161;
inline constexpr uint32_t ERR_ALREADY_EXISTS = 183;
inline constexpr uint32_t ERR_FILENAME_EXCED_RANGE = 206;
inline constexpr uint32_t ERR_FILE_TOO_LARGE = 223;
inline constexpr uint32_t ERR_PIPE_NOT_CONNECTED = 233;
inline constexpr uint32_t ERR_DIRECTORY = 267;
inline constexpr uint32_t ERR_OPERATION_ABORTED = 995;
inline constexpr uint32_t ERR_INVALID_BLOCK_LENGTH = 1106;
inline constexpr uint32_t ERR_CANT_RESOLVE_FILENAME = 1921;

// The error code of the calling thread's last failed platform call.
uint32_t last_error();
void set_last_error(uint32_t code);
// The host's own text for the error behind code, or "" (at most size - 1 characters).
void system_message(uint32_t code, char* buffer, size_t size);

// ---- files and handles (descriptors, streams) ---------------------------------------------
// Failures return false, INVALID_HANDLE or -1 and leave the code in last_error().

inline constexpr uint32_t ACCESS_READ = 0x80000000;
inline constexpr uint32_t ACCESS_WRITE = 0x40000000;

inline constexpr uint32_t DISP_CREATE_NEW = 1;         // fails when the name exists, a link too
inline constexpr uint32_t DISP_CREATE_ALWAYS = 2;      // creates or truncates
inline constexpr uint32_t DISP_OPEN_EXISTING = 3;
inline constexpr uint32_t DISP_OPEN_ALWAYS = 4;        // creates when missing
inline constexpr uint32_t DISP_TRUNCATE_EXISTING = 5;

inline constexpr uint32_t MOVE_FROM_BEGIN = 0;
inline constexpr uint32_t MOVE_FROM_CURRENT = 1;
inline constexpr uint32_t MOVE_FROM_END = 2;

inline constexpr uint32_t DEVICE_UNKNOWN = 0;
inline constexpr uint32_t DEVICE_DISK = 1;
inline constexpr uint32_t DEVICE_CHAR = 2;
inline constexpr uint32_t DEVICE_PIPE = 3;

// attributes: the ATTR_* bits under file status, and for a new file CREATE_OWNER_ONLY.
// Opens a file that is not inherited by child processes. The backend applies the host's own
// naming and sharing rules (on Windows: share mode, console device names, full-path form);
// a directory cannot be opened (ERR_ACCESS_DENIED).
Handle open_file(const char* path, uint32_t access, uint32_t disposition, uint32_t attributes);
// Opens an existing regular file for reading and gives its size; anything else (a pipe, a
// FIFO, a device, a folder) fails with ERR_ACCESS_DENIED, and the open never waits (on
// POSIX, opening a FIFO waits for a writer).
Handle open_regular_file(const char* path, uint64_t* size);
// The handle is released even when the host reports an error while closing it.
bool close_handle(Handle handle);
// Transfers up to size bytes; *done gets the count, also on failure.
bool read_file(Handle handle, void* buffer, size_t size, size_t* done);
bool write_file(Handle handle, const void* buffer, size_t size, size_t* done);
// The new position, or -1.
int64_t set_file_pointer(Handle handle, int64_t offset, uint32_t method);
// Makes the handle's position the end of its file, cutting or extending it (with zero
// bytes); the position stays.
bool set_end_of_file(Handle handle);
// Gives the disk back the space of length bytes from offset; they then read as zeros and
// the file keeps its size. False where the file system cannot (nothing changes then).
bool discard_file_range(Handle handle, int64_t offset, int64_t length);
uint32_t file_type(Handle handle);
bool is_console(Handle handle);
// Standard handle 0 (input), 1 (output) or 2 (error); NULL_HANDLE when the process has none.
Handle std_handle(int which);
bool duplicate_handle(Handle handle, bool inheritable, Handle* copy);
bool set_file_attributes(const char* path, uint32_t attributes);
bool delete_file(const char* path);
// Writes the file's data through to the disk.
bool flush_file(Handle handle);

// Replacing a file by a new one renamed over it, so that a crash or a power loss leaves the
// old or the new content, never a part. open_replaceable opens path for reading, never
// through a link, where that changes nothing but the content: a regular file with one link
// that the process's user owns, with no extended attribute (an access list is one), in a
// folder where no other user can rename names (its owner is the user or the administrator,
// and group and others cannot write it, or it is sticky). ERR_ACCESS_DENIED where it is not;
// ERR_NOT_SUPPORTED where the host replaces no file that way (Windows).
Handle open_replaceable(const char* path);
// file (the new one) takes the permissions and the group of model's file, all but the
// set-user and set-group bits, which new content never carries.
bool take_access(Handle file, Handle model);
// Renames from over to, which it replaces.
bool rename_file(const char* from, const char* to);
// Whether path could be opened for writing or replaced, found without creating, cutting or
// waiting for anything (opening a FIFO waits): an existing file that may be written or is
// replaceable in a folder that may be written, or a missing name in a folder that may be
// written and searched. A folder is never writable as a file. False with the code in
// last_error(); true where the host cannot tell beforehand.
bool writable_path(const char* path);


// ---- process: heap, exit, console events, ids ---------------------------------------------

// The process heap. Blocks come zero-filled; a resized block's added bytes are zero.
// Failures return null / false and leave the code in last_error().
Handle process_heap();
void* heap_alloc(Handle heap, size_t size);
void* heap_realloc(Handle heap, void* block, size_t size);
bool heap_free(Handle heap, void* block);

// Shows text to the user; a null caption shows the text alone.
void message_box(const char* text, const char* caption);

uint32_t process_id();

// Settings the whole process needs before the program runs (start-up calls it).
void process_start();

// Blocks the calling thread for good: another thread is ending the process.
[[noreturn]] void park_thread();

// Ends the process at once. 256 + n ends it as host signal n's default action would.
[[noreturn]] void exit_process(uint32_t status);

// Console events: Ctrl-C and Ctrl-Break. The handler runs on a thread of its own and answers
// true for "handled"; false leaves the event to the system's default, which ends the process.
// A host signal n that ends a process and that no console event stands for (a terminate, a
// hang-up, an alarm, a user signal) arrives there too, as CONSOLE_SIGNAL + n: the same n that
// exit_process takes back as 256 + n.
inline constexpr uint32_t CONSOLE_CTRL_C = 0;
inline constexpr uint32_t CONSOLE_CTRL_BREAK = 1;
inline constexpr uint32_t CONSOLE_SIGNAL = 0x100;
using ConsoleHandler = bool (*)(uint32_t event);
bool console_events(ConsoleHandler handler);

// The environment the process was started with ("NAME=value" entries, null-terminated).
char** host_environment();


// ---- file status and directory listing ----------------------------------------------------

// Longest full path, terminating NUL included.
inline constexpr uint32_t MAX_PATH_LENGTH = 260;

// Attribute bits of a file.
inline constexpr uint32_t ATTR_READONLY = 0x01;
inline constexpr uint32_t ATTR_HIDDEN = 0x02;
inline constexpr uint32_t ATTR_SYSTEM = 0x04;
inline constexpr uint32_t ATTR_DIRECTORY = 0x10;
inline constexpr uint32_t ATTR_ARCHIVE = 0x20;
inline constexpr uint32_t ATTR_NORMAL = 0x80;
inline constexpr uint32_t INVALID_ATTRIBUTES = 0xFFFFFFFF;
// Not a file attribute: a new file that only its owner may read and write (mode 0600 on
// POSIX; on Windows a new file takes the access its folder passes on).
inline constexpr uint32_t CREATE_OWNER_ONLY = 0x10000;

// File times count 100-nanosecond steps since 1601-01-01 00:00 UTC; 0 means unknown.
using FileTime = uint64_t;

struct FileInfo {
    uint32_t attributes;  // ATTR_* bits
    FileTime creation_time;
    FileTime access_time;
    FileTime write_time;
    uint64_t size;
    uint32_t links;  // 0 when the query does not report it
};

// The full form of path in buffer. Returns its length without the NUL, or, when size is too
// small, the size it needs; 0 on failure.
uint32_t full_path(const char* path, char* buffer, uint32_t size);
// The current directory, with the same result convention as full_path.
uint32_t current_directory(char* buffer, uint32_t size);
// Status of one existing name (no wildcards).
bool find_file(const char* path, FileInfo* info);
// INVALID_ATTRIBUTES on failure.
uint32_t file_attributes(const char* path);
// The full information of a directory, through a handle opened on it.
bool directory_info(const char* path, FileInfo* info);
// The DOS date and time (two-second resolution) of a file time; false outside 1980..2107.
bool dos_date_time(FileTime time, uint16_t* date, uint16_t* clock);


// ---- start-up: command line, environment, argument hand-over ------------------------------

// The command line the process was started with, program name included, or null where the
// host hands over a ready argument vector (split and expanded by whoever started it).
const char* command_line();
// No system fault dialog from here on (a program started by the companion shell).
void suppress_fault_dialog();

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
