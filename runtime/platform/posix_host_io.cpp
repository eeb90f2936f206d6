// The host's read and write, in a file of their own: a program linked with another object
// that defines both (tests/sort/faulty_io.cpp) never pulls this one from the library.
#include <unistd.h>

#include "platform/posix_host_io.h"

namespace platform {

ssize_t host_read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }

ssize_t host_write(int fd, const void* buffer, size_t size) { return ::write(fd, buffer, size); }

}  // namespace platform
