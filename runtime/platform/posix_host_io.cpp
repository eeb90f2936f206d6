// The host calls of posix_host_io.h, in a file of their own: a program linked with another
// object that defines them all (tests/sort/faulty_io.cpp) never pulls this one from the
// library.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix_host_io.h"

namespace platform {

ssize_t host_read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }

ssize_t host_write(int fd, const void* buffer, size_t size) { return ::write(fd, buffer, size); }

int host_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int host_fsync(int fd) { return ::fsync(fd); }

int host_rename(const char* from, const char* to) { return std::rename(from, to); }

int host_unlink(const char* path) { return ::unlink(path); }

void host_pause() { ::pause(); }

}  // namespace platform
