// Private to the POSIX backend: the host's read and write of a descriptor, each kept alone in
// posix_host_io.cpp so that a test copy of a program can link its own in their place.
#pragma once
#include <sys/types.h>

#include <cstddef>

namespace platform {

ssize_t host_read(int fd, void* buffer, size_t size);
ssize_t host_write(int fd, const void* buffer, size_t size);

}  // namespace platform
