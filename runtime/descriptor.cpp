// Descriptors: small integers standing for platform handles, with the POSIX calls over them.
// Failures set errnum here, at the public boundary; the platform layer only reports codes.
#include "platform/platform.h"
#include "rt/error.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "rt/string.h"
#include "path_impl.h"
#include "process_impl.h"
#include "stdio_impl.h"

namespace rt {

// Each slot holds the platform handle of the descriptor that indexes it: NULL_HANDLE marks a free
// slot, and INVALID_HANDLE an open descriptor without a handle, which close and dup2 accept but
// read, write and fsync refuse. fd_count is the number of slots.
intptr_t* fd_table = nullptr;
int fd_count = 0;

namespace {

using platform::Handle;
using platform::INVALID_HANDLE;
using platform::NULL_HANDLE;

constexpr int INITIAL_SLOTS = 10;
// grow_to refuses any count above this, so fd_install or dup2 to a descriptor of 65536 or more
// fails with errnum 4.
constexpr int MAX_SLOTS = 1 << 16;  // bounds the table against absurd dup2 targets
constexpr int ERRNUM_REFUSED = 1;
constexpr int ERRNUM_TABLE_FULL = 4;
constexpr int ERRNUM_BAD_DESCRIPTOR = 6;

constexpr int MODE_WRITE_BITS = 0x92;  // owner, group and other write
constexpr int MODE_GROUP_OTHER = 0x3F;  // every bit for group and other
constexpr int MODE_ARCHIVE = 0x200;
constexpr int MODE_SYSTEM = 0x400;
constexpr int MODE_HIDDEN = 0x800;

// Returns -1 so that callers can end with return fail(n).
int fail(int number) {
    errnum = number;
    return -1;
}

// The slot of an open descriptor, or null after setting errnum 6.
intptr_t* open_slot(int fd) {
    // The table is built on first use; if that allocation fails, fd_count stays 0 and every
    // descriptor is reported bad.
    fd_table_init();
    if (fd < 0 || fd >= fd_count || fd_table[fd] == NULL_HANDLE) {
        fail(ERRNUM_BAD_DESCRIPTOR);
        return nullptr;
    }
    return &fd_table[fd];
}

// realloc zero-fills the added slots, so they come out free.
bool grow_to(int count) {
    // On any failure the old table and fd_count stay as they were.
    if (count > MAX_SLOTS) return false;
    void* grown = realloc(fd_table, size_t(count) * sizeof *fd_table);
    if (!grown) return false;
    fd_table = static_cast<intptr_t*>(grown);
    fd_count = count;
    return true;
}

// Returns fd_count when no slot from n on is free, leaving the caller to grow the table; with
// slots 0 to 2 taken and n = 0 it returns 3.
int lowest_free_from(int n) {
    while (n < fd_count && fd_table[n] != NULL_HANDLE) ++n;
    return n;
}

// Several name and path codes are folded into the codes the program sees; any other code passes
// through unchanged.
int error_number(uint32_t code) {
    switch (code) {
    case platform::ERR_INVALID_NAME:
    case platform::ERR_BAD_PATHNAME: return int(platform::ERR_FILE_NOT_FOUND);
    case platform::ERR_FILENAME_EXCED_RANGE: return E_NAME_TOO_LONG;
    case platform::ERR_DIRECTORY: return int(platform::ERR_PATH_NOT_FOUND);
    case platform::ERR_FILE_EXISTS: return int(platform::ERR_ALREADY_EXISTS);
    default: return int(code);
    }
}

// For example, mode 0x180 has a write bit (0x80) and no group or other bit, so the file is created
// writable but owner-only; mode 0 gives read-only and owner-only.
uint32_t creation_attributes(int mode) {
    uint32_t attributes = (mode & MODE_WRITE_BITS) ? 0 : platform::ATTR_READONLY;
    if (mode & MODE_ARCHIVE) attributes |= platform::ATTR_ARCHIVE;
    if (mode & MODE_HIDDEN) attributes |= platform::ATTR_HIDDEN;
    if (mode & MODE_SYSTEM) attributes |= platform::ATTR_SYSTEM;
    if (!(mode & MODE_GROUP_OTHER)) attributes |= platform::CREATE_OWNER_ONLY;
    return attributes;
}

// A device name ("com1:") or the device namespace ("//./name") is opened, never created.
bool names_device(const char* path) {
    size_t length = strlen(path);
    if (length > 0 && path[length - 1] == ':') return true;
    return is_separator(path[0]) && is_separator(path[1]) && path[2] == '.' &&
           is_separator(path[3]);
}

// O_CREAT with O_EXCL creates only a new file; O_CREAT with O_TRUNC always creates; O_CREAT alone
// opens or creates; O_TRUNC alone truncates an existing file. A device name skips all of these and
// is only opened.
uint32_t disposition(const char* path, int oflag) {
    bool create = oflag & OF_CREAT;
    bool truncate = oflag & OF_TRUNC;
    if (names_device(path)) return platform::DISP_OPEN_EXISTING;
    if (create && (oflag & OF_EXCL)) return platform::DISP_CREATE_NEW;
    if (create) return truncate ? platform::DISP_CREATE_ALWAYS : platform::DISP_OPEN_ALWAYS;
    return truncate ? platform::DISP_TRUNCATE_EXISTING : platform::DISP_OPEN_EXISTING;
}

// Any low two bits other than OF_RDONLY and OF_WRONLY give both read and write access.
uint32_t access(int oflag) {
    switch (oflag & 3) {
    case OF_RDONLY: return platform::ACCESS_READ;
    case OF_WRONLY: return platform::ACCESS_WRITE;
    default: return platform::ACCESS_READ | platform::ACCESS_WRITE;
    }
}

// Inheritance is changed by duplicating the handle with the wanted flag and installing the copy at
// fd, where fd_install closes the original. A slot without a handle has nothing to change.
int set_inheritance(int fd, bool inheritable) {
    Handle handle = fd_table[fd];
    if (handle == INVALID_HANDLE) return 0;
    Handle copy;
    if (!platform::duplicate_handle(handle, inheritable, &copy)) return map_win32_error();
    fd_install(fd, copy);
    return 0;
}

}  // namespace

// Slots 0 to 2 take the process's standard handles. If the allocation fails, fd_table stays null
// and the next call tries again.
void fd_table_init() {
    if (fd_table) return;
    fd_table = static_cast<intptr_t*>(malloc(INITIAL_SLOTS * sizeof *fd_table));
    if (!fd_table) return;
    fd_count = INITIAL_SLOTS;
    for (int i = 0; i < 3; ++i) fd_table[i] = platform::std_handle(i);
}

// A full table grows by exactly one slot for the new descriptor.
int fd_alloc(intptr_t handle) {
    fd_table_init();
    int n = lowest_free_from(0);
    if (n == fd_count && !grow_to(n + 1)) return fail(ERRNUM_TABLE_FULL);
    fd_table[n] = handle;
    return n;
}

// Whatever n held is replaced: a real handle there is closed first, and a table too short for n is
// grown to n + 1 slots.
int fd_install(int n, intptr_t handle) {
    fd_table_init();
    if (n < 0) return fail(ERRNUM_BAD_DESCRIPTOR);
    if (n >= fd_count && !grow_to(n + 1)) return fail(ERRNUM_TABLE_FULL);
    Handle old = fd_table[n];
    if (old != NULL_HANDLE && old != INVALID_HANDLE) platform::close_handle(old);
    fd_table[n] = handle;
    return n;
}

int map_win32_error() { return fail(error_number(platform::last_error())); }

// Creation attributes come from mode only when the call may create the file.
int open(const char* path, int oflag, int mode) {
    uint32_t attributes = (oflag & OF_CREAT) ? creation_attributes(mode) : platform::ATTR_NORMAL;
    Handle handle = platform::open_file(path, access(oflag), disposition(path, oflag), attributes);
    if (handle == INVALID_HANDLE) return map_win32_error();
    int fd = fd_alloc(handle);
    if (fd < 0) {
        platform::close_handle(handle);
        return -1;
    }
    // Once only: later writes are not moved to the end again.
    if (oflag & OF_APPEND) lseek(fd, 0, SEEK_FROM_END);
    return fd;
}

// The slot is freed even when closing reports an error: the handle is gone either way.
int close(int fd) {
    // The slot is cleared before the handle is closed, so a failed close still leaves fd free.
    intptr_t* slot = open_slot(fd);
    if (!slot) return -1;
    Handle handle = *slot;
    *slot = NULL_HANDLE;
    if (handle != INVALID_HANDLE && !platform::close_handle(handle)) return map_win32_error();
    return 0;
}

long read(int fd, void* buffer, size_t n) {
    intptr_t* slot = open_slot(fd);
    if (!slot || *slot == INVALID_HANDLE) return -1;
    // Cleared before each read so that only an interruption during this read turns its failure
    // into E_INTERRUPT.
    read_interrupted = 0;
    size_t done;
    if (platform::read_file(*slot, buffer, n, &done)) return long(done);
    if (read_interrupted) return fail(E_INTERRUPT);
    // Bytes read before a failure are still returned; a broken pipe then reads as end of file.
    if (done > 0) return long(done);
    if (platform::last_error() == platform::ERR_BROKEN_PIPE) return 0;  // writer went away
    return map_win32_error();
}

// Bytes that went out before a failure are reported, with errnum telling why it stopped.
long write(int fd, const void* buffer, size_t n) {
    intptr_t* slot = open_slot(fd);
    if (!slot || *slot == INVALID_HANDLE) return -1;
    size_t done;
    if (platform::write_file(*slot, buffer, n, &done)) return long(done);
    uint32_t code = platform::last_error();
    // A broken or unconnected pipe raises SIGNO_PIPE before errnum is set; if that returns, the
    // caller still gets the partial count or -1.
    if (code == platform::ERR_BROKEN_PIPE || code == platform::ERR_PIPE_NOT_CONNECTED)
        raise(SIGNO_PIPE);
    fail(error_number(code));
    return done > 0 ? long(done) : -1;
}

int64_t lseek(int fd, int64_t offset, int whence) {
    intptr_t* slot = open_slot(fd);
    if (!slot) return -1;
    // Pipes refuse seeking; whence is passed on unchanged as the platform's move method.
    if (platform::file_type(*slot) == platform::DEVICE_PIPE) return fail(E_ILLEGAL_SEEK);
    int64_t position = platform::set_file_pointer(*slot, offset, uint32_t(whence));
    return position < 0 ? map_win32_error() : position;
}

int chsize(int fd, int64_t size) {
    intptr_t* slot = open_slot(fd);
    if (!slot) return -1;
    if (size < 0) return fail(int(platform::ERR_INVALID_PARAMETER));
    // The current position is saved, the pointer is moved to size, the end of file is set there,
    // and the position is put back: at position 100, chsize(fd, 40) leaves the file 40 bytes long
    // with the position at 100.
    int64_t position = platform::set_file_pointer(*slot, 0, platform::MOVE_FROM_CURRENT);
    if (position < 0 || platform::set_file_pointer(*slot, size, platform::MOVE_FROM_BEGIN) < 0)
        return map_win32_error();
    bool cut = platform::set_end_of_file(*slot);
    // The position comes back even when the cut failed; the cut's error is the one told.
    uint32_t cut_error = platform::last_error();
    bool restored = platform::set_file_pointer(*slot, position, platform::MOVE_FROM_BEGIN) >= 0;
    if (!cut) platform::set_last_error(cut_error);
    return cut && restored ? 0 : map_win32_error();
}

int discard_range(int fd, int64_t offset, int64_t length) {
    intptr_t* slot = open_slot(fd);
    if (!slot) return -1;
    if (offset < 0 || length < 0) return fail(int(platform::ERR_INVALID_PARAMETER));
    return platform::discard_file_range(*slot, offset, length) ? 0 : map_win32_error();
}

int dup2(int fd, int fd2) {
    intptr_t* slot = open_slot(fd);
    if (!slot) return -1;
    if (fd2 < 0) return fail(ERRNUM_BAD_DESCRIPTOR);
    // The copy is made inheritable and is closed again when it cannot be installed at fd2.
    Handle copy = INVALID_HANDLE;
    if (*slot != INVALID_HANDLE && !platform::duplicate_handle(*slot, true, &copy))
        return map_win32_error();
    if (fd_install(fd2, copy) < 0) {
        if (copy != INVALID_HANDLE) platform::close_handle(copy);
        return -1;
    }
    return fd2;
}

int fcntl(int fd, int cmd, int arg) {
    if (!open_slot(fd)) return -1;
    switch (cmd) {
    // Duplicates onto the lowest free descriptor at or above arg; an arg at or past fd_count is
    // free by definition, and dup2 grows the table to reach it.
    case FC_DUPFD: return arg < 0 ? fail(ERRNUM_REFUSED) : dup2(fd, lowest_free_from(arg));
    case FC_GETFD: return 0;  // close-on-exec is not recorded
    // Close-on-exec is carried out by making the handle non-inheritable; clearing the flag makes
    // it inheritable again.
    case FC_SETFD: return set_inheritance(fd, !(arg & FC_CLOEXEC));
    default: return fail(ERRNUM_REFUSED);
    }
}

int isatty(int fd) {
    intptr_t* slot = open_slot(fd);
    if (!slot) return -1;
    return platform::is_console(*slot) ? 1 : 0;
}

int fsync(int fd) {
    intptr_t* slot = open_slot(fd);
    if (!slot) return -1;
    if (*slot == INVALID_HANDLE) return fail(ERRNUM_BAD_DESCRIPTOR);
    return platform::flush_file(*slot) ? 0 : map_win32_error();
}

int open_replaceable(const char* path) {
    Handle handle = platform::open_replaceable(path);
    if (handle == INVALID_HANDLE) return map_win32_error();
    int fd = fd_alloc(handle);
    // The handle is closed when no descriptor could be allocated for it.
    if (fd < 0) platform::close_handle(handle);
    return fd;
}

bool output_file_possible(const char* path) { return platform::writable_path(path); }

int take_access(int fd, int model) {
    intptr_t* file = open_slot(fd);
    intptr_t* model_file = open_slot(model);
    // Both descriptors are checked before either handle is used.
    if (!file || !model_file) return -1;
    return platform::take_access(*file, *model_file) ? 0 : map_win32_error();
}

int rename(const char* from, const char* to) {
    return platform::rename_file(from, to) ? 0 : map_win32_error();
}

int unlink(const char* path) {
    // The attributes are cleared first and the result of that is ignored, so a delete failure
    // reports the delete's own error.
    platform::set_file_attributes(path, 0);  // a read-only file can be deleted too
    return platform::delete_file(path) ? 0 : map_win32_error();
}

}  // namespace rt
