// Test-only host read and write for sort_faulty: linked ahead of rt, they take the place of
// runtime/platform/posix_host_io.cpp. ZEQ_FAULT="OP:OFFSET:EFFECT:PATH" makes every OP (read
// or write) of a regular file whose path contains PATH stop at byte OFFSET: the call that
// would pass it is cut there, and the next one fails with EIO or ENOSPC, or, for SIGINT or
// SIGKILL, sends the process that signal and waits for it to end the process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix_host_io.h"

namespace {

struct Fault {
    bool active;
    char op[8];
    long long offset;
    char effect[8];
    const char* path;
};

const Fault& fault() {
    static Fault parsed = [] {
        Fault f{};
        const char* spec = std::getenv("ZEQ_FAULT");
        int path_at = 0;
        if (spec && std::sscanf(spec, "%7[^:]:%lld:%7[^:]:%n", f.op, &f.offset, f.effect, &path_at) == 3 &&
            path_at > 0) {
            f.path = spec + path_at;
            f.active = true;
        }
        return f;
    }();
    return parsed;
}

// How many bytes of size the call may move at fd's position: size when the fault does not
// apply, else what is left before the offset; -1 when nothing is.
long long allowed(const char* op, int fd, size_t size) {
    const Fault& f = fault();
    if (!f.active || std::strcmp(f.op, op) != 0) return static_cast<long long>(size);
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return static_cast<long long>(size);
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) return static_cast<long long>(size);
    path[length] = '\0';
    if (!std::strstr(path, f.path)) return static_cast<long long>(size);
    off_t position = lseek(fd, 0, SEEK_CUR);
    if (position < f.offset) {
        long long room = f.offset - position;
        return room < static_cast<long long>(size) ? room : static_cast<long long>(size);
    }
    return -1;
}

// The failure of a call at or past the offset.
ssize_t fail() {
    const char* effect = fault().effect;
    if (std::strcmp(effect, "SIGINT") == 0 || std::strcmp(effect, "SIGKILL") == 0) {
        kill(getpid(), std::strcmp(effect, "SIGINT") == 0 ? SIGINT : SIGKILL);
        for (int i = 0; i < 100; ++i) usleep(100000);  // the event thread ends the process
    }
    errno = std::strcmp(effect, "ENOSPC") == 0 ? ENOSPC : EIO;
    return -1;
}

}  // namespace

namespace platform {

ssize_t host_read(int fd, void* buffer, size_t size) {
    long long n = allowed("read", fd, size);
    return n < 0 ? fail() : ::read(fd, buffer, static_cast<size_t>(n));
}

ssize_t host_write(int fd, const void* buffer, size_t size) {
    long long n = allowed("write", fd, size);
    return n < 0 ? fail() : ::write(fd, buffer, static_cast<size_t>(n));
}

}  // namespace platform
