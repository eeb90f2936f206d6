// Private to the POSIX backend: the host calls that a test copy of a program replaces to
// fail or to act in between (tests/sort/faulty_io.cpp), kept alone in posix_host_io.cpp so
// that it can link its own in their place: reads and writes, the creating opens, the flush
// to the disk, the rename of a replaced file, the removal of a file and the wait of a thread
// that is parked for good.
#pragma once
#include <sys/types.h>

#include <cstddef>

namespace platform {

ssize_t host_read(int fd, void* buffer, size_t size);
ssize_t host_write(int fd, const void* buffer, size_t size);
int host_open(const char* path, int flags, mode_t mode);
int host_fsync(int fd);
int host_rename(const char* from, const char* to);
int host_unlink(const char* path);
void host_pause();

}  // namespace platform
