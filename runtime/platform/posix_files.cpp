// Files and handles on POSIX. A handle is the host descriptor plus one, so that no open file
// is ever NULL_HANDLE (0) or INVALID_HANDLE (-1).
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix_error.h"
#include "platform/posix_host_io.h"

namespace platform {
namespace {

int host_fd(Handle handle) { return handle > 0 && handle <= INT32_MAX ? int(handle - 1) : -1; }
Handle handle_of(int fd) { return Handle(fd) + 1; }

bool fail_with_errno() {
    set_last_error_from_errno(errno);
    return false;
}

int host_access(uint32_t access) {
    if ((access & ACCESS_READ) && (access & ACCESS_WRITE)) return O_RDWR;
    return (access & ACCESS_WRITE) ? O_WRONLY : O_RDONLY;
}

int host_disposition(uint32_t disposition) {
    switch (disposition) {
    case DISP_CREATE_NEW: return O_CREAT | O_EXCL | O_NOFOLLOW;
    case DISP_CREATE_ALWAYS: return O_CREAT | O_TRUNC;
    case DISP_OPEN_EXISTING: return 0;
    case DISP_OPEN_ALWAYS: return O_CREAT;
    case DISP_TRUNCATE_EXISTING: return O_TRUNC;
    default: return -1;
    }
}

int host_whence(uint32_t method) {
    switch (method) {
    case MOVE_FROM_BEGIN: return SEEK_SET;
    case MOVE_FROM_CURRENT: return SEEK_CUR;
    case MOVE_FROM_END: return SEEK_END;
    default: return -1;
    }
}

}  // namespace

Handle open_file(const char* path, uint32_t access, uint32_t disposition, uint32_t attributes) {
    int creation = host_disposition(disposition);
    if (creation < 0) {
        set_last_error(ERR_INVALID_PARAMETER);
        return INVALID_HANDLE;
    }
    int flags = host_access(access) | creation | O_CLOEXEC | O_NOCTTY;
    mode_t mode = (attributes & ATTR_READONLY) ? 0444 : 0666;
    if (attributes & CREATE_OWNER_ONLY) mode &= 0600;
    int fd;
    do fd = host_open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail_with_errno();
        return INVALID_HANDLE;
    }
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        set_last_error_from_errno(EISDIR);
        return INVALID_HANDLE;
    }
    return handle_of(fd);
}

// O_NONBLOCK changes nothing for the reads of a regular file.
Handle open_regular_file(const char* path, uint64_t* size) {
    int fd;
    do fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail_with_errno();
        return INVALID_HANDLE;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        set_last_error(ERR_ACCESS_DENIED);
        return INVALID_HANDLE;
    }
    *size = uint64_t(status.st_size);
    return handle_of(fd);
}

bool close_handle(Handle handle) {
    // Linux releases the descriptor even when close reports EINTR.
    if (::close(host_fd(handle)) < 0 && errno != EINTR) return fail_with_errno();
    return true;
}

bool read_file(Handle handle, void* buffer, size_t size, size_t* done) {
    *done = 0;
    ssize_t n;
    do n = host_read(host_fd(handle), buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) return fail_with_errno();
    *done = size_t(n);
    return true;
}

// Writes everything unless the host refuses; *done counts what went out before a failure.
bool write_file(Handle handle, const void* buffer, size_t size, size_t* done) {
    *done = 0;
    const char* p = static_cast<const char*>(buffer);
    while (*done < size) {
        ssize_t n = host_write(host_fd(handle), p + *done, size - *done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail_with_errno();
        if (n == 0) break;
        *done += size_t(n);
    }
    return true;
}

int64_t set_file_pointer(Handle handle, int64_t offset, uint32_t method) {
    int whence = host_whence(method);
    if (whence < 0) {
        set_last_error(ERR_INVALID_PARAMETER);
        return -1;
    }
    off_t position = ::lseek(host_fd(handle), off_t(offset), whence);
    if (position < 0) fail_with_errno();
    return position;
}

bool set_end_of_file(Handle handle) {
    int fd = host_fd(handle);
    off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0) return fail_with_errno();
    // The host reports a read-only descriptor as an invalid argument; Windows denies access.
    if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        set_last_error(ERR_ACCESS_DENIED);
        return false;
    }
    int result;
    do result = ::ftruncate(fd, position);
    while (result < 0 && errno == EINTR);
    return result == 0 || fail_with_errno();
}

bool discard_file_range(Handle handle, int64_t offset, int64_t length) {
    int result;
    do result = ::fallocate(host_fd(handle), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, length);
    while (result < 0 && errno == EINTR);
    return result == 0 || fail_with_errno();
}

uint32_t file_type(Handle handle) {
    struct stat status;
    if (fstat(host_fd(handle), &status) < 0) {
        fail_with_errno();
        return DEVICE_UNKNOWN;
    }
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return DEVICE_PIPE;
    if (S_ISCHR(status.st_mode)) return DEVICE_CHAR;
    return DEVICE_DISK;
}

bool is_console(Handle handle) { return ::isatty(host_fd(handle)) == 1 || fail_with_errno(); }

Handle std_handle(int which) {
    if (which < 0 || which > 2) {
        set_last_error(ERR_INVALID_PARAMETER);
        return INVALID_HANDLE;
    }
    return fcntl(which, F_GETFD) < 0 ? NULL_HANDLE : handle_of(which);
}

bool duplicate_handle(Handle handle, bool inheritable, Handle* copy) {
    int fd = fcntl(host_fd(handle), inheritable ? F_DUPFD : F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return fail_with_errno();
    *copy = handle_of(fd);
    return true;
}

// Read-only means that the owner cannot write, as stat reads it back.
bool set_file_attributes(const char* path, uint32_t attributes) {
    struct stat status;
    if (lstat(path, &status) < 0) return fail_with_errno();
    if (S_ISLNK(status.st_mode)) return true;
    mode_t mode = status.st_mode & 07777;
    mode_t wanted = (attributes & ATTR_READONLY) ? mode & ~mode_t(0222) : mode | S_IWUSR;
    if (wanted != mode && chmod(path, wanted) < 0) return fail_with_errno();
    return true;
}

bool delete_file(const char* path) { return host_unlink(path) == 0 || fail_with_errno(); }

bool flush_file(Handle handle) {
    int result;
    do result = host_fsync(host_fd(handle));
    while (result < 0 && errno == EINTR);
    return result == 0 || fail_with_errno();
}

namespace {

constexpr mode_t SET_ID_BITS = S_ISUID | S_ISGID;

// The folder that holds path: "." for a bare name, "/" for a name in the root. False when
// it does not fit.
bool folder_of(const char* path, char (&folder)[PATH_MAX]) {
    const char* slash = std::strrchr(path, '/');
    size_t length = !slash ? 0 : slash == path ? 1 : size_t(slash - path);
    if (length >= sizeof folder) return false;
    if (length == 0) {
        folder[length++] = '.';
    } else {
        std::memcpy(folder, path, length);
    }
    folder[length] = '\0';
    return true;
}

// No other user can rename names in the folder: nobody but its owner (the user, or the
// administrator) can write it, or it is sticky.
bool folder_kept_by_user(const char* path) {
    char folder[PATH_MAX];
    struct stat status;
    if (!folder_of(path, folder) || ::stat(folder, &status) < 0) return false;
    const bool owner = status.st_uid == ::geteuid() || status.st_uid == 0;
    return owner && (!(status.st_mode & (S_IWGRP | S_IWOTH)) || (status.st_mode & S_ISVTX));
}

// The effective user's access, as the open itself would judge it.
bool may_access(const char* path, int mode) {
    return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0 || fail_with_errno();
}

// The folder that holds path: a new file there must be made, a file renamed there.
bool folder_writable(const char* path) {
    char folder[PATH_MAX];
    if (!folder_of(path, folder)) return true;  // the open will tell
    return may_access(folder, W_OK | X_OK);
}

// Extended attributes, access lists among them (system.posix_acl_access), that a new file
// would not carry. A file system without them has none.
bool has_extended_attributes(int fd) {
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno != ENOTSUP;
    return size > 0;
}

bool replaceable(int fd) {
    struct stat status;
    if (::fstat(fd, &status) < 0) return false;
    return S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_uid == ::geteuid() &&
           !has_extended_attributes(fd);
}

}  // namespace

// O_NONBLOCK: a FIFO planted at the name does not hold the open up.
Handle open_replaceable(const char* path) {
    int fd = host_open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) {
        fail_with_errno();
        return INVALID_HANDLE;
    }
    if (!replaceable(fd) || !folder_kept_by_user(path)) {
        ::close(fd);
        set_last_error(ERR_ACCESS_DENIED);
        return INVALID_HANDLE;
    }
    return handle_of(fd);
}

// The group first: changing it may drop bits that the mode then sets.
bool take_access(Handle file, Handle model) {
    struct stat target, made;
    int fd = host_fd(file);
    if (::fstat(host_fd(model), &target) < 0 || ::fstat(fd, &made) < 0) return fail_with_errno();
    if (made.st_gid != target.st_gid && ::fchown(fd, uid_t(-1), target.st_gid) < 0) return fail_with_errno();
    return ::fchmod(fd, target.st_mode & 07777 & ~SET_ID_BITS) == 0 || fail_with_errno();
}

bool rename_file(const char* from, const char* to) { return host_rename(from, to) == 0 || fail_with_errno(); }

bool writable_path(const char* path) {
    struct stat status;
    if (::stat(path, &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            set_last_error(ERR_ACCESS_DENIED);
            return false;
        }
        if (::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0) return true;
        const int denied = errno;
        Handle replaceable = open_replaceable(path);
        if (replaceable == INVALID_HANDLE) {
            errno = denied;
            return fail_with_errno();
        }
        close_handle(replaceable);
        return folder_writable(path);
    }
    if (errno != ENOENT || *path == '\0') return fail_with_errno();
    if (::lstat(path, &status) == 0) return true;  // a link to nowhere: the open will tell
    return folder_writable(path);
}

}  // namespace platform
