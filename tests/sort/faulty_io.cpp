// Test-only host calls for sort_faulty: linked ahead of rt, they take the place of
// runtime/platform/posix_host_io.cpp. ZEQ_FAULT="OP:AT:EFFECT:PATH" picks one moment:
// - read, write: every OP of a regular file whose path contains PATH stops at byte AT: the
//   call that would pass it is cut there, and the effect strikes at the next one;
// - open, fsync, rename: the call numbered AT (0 the first) among those whose path contains
//   PATH (for rename, the old or the new name).
// Effects:
// - EIO, ENOSPC: the call fails so (read and write: every call from there on);
// - SIGINT, SIGKILL: the process sends itself the signal and waits for it to end the
//   process; a process that outlives it reports that and ends with status 99;
// - INTR: the process sends itself SIGINT and waits until the event thread has taken it;
//   then the call goes on, so the interrupt meets the main thread inside its step. At a call
//   on a descriptor it waits instead until the handler has come to its first removal, which
//   waits in turn until the main thread has parked or renamed or opened a file: so the
//   interrupt has begun before the main thread takes its next step;
// - LINK: the name the call acts on is moved aside (to NAME.moved) and a symbolic link to
//   $ZEQ_VICTIM put in its place; then the call goes on;
// - LINKOUT: the same for the name $ZEQ_OUTPUT.
// INTR, LINK and LINKOUT strike once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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
    long long at;
    char effect[8];
    const char* path;
};

const Fault& fault() {
    static Fault parsed = [] {
        Fault f{};
        const char* spec = std::getenv("ZEQ_FAULT");
        int path_at = 0;
        if (spec && std::sscanf(spec, "%7[^:]:%lld:%7[^:]:%n", f.op, &f.at, f.effect, &path_at) == 3 &&
            path_at > 0) {
            f.path = spec + path_at;
            f.active = true;
        }
        return f;
    }();
    return parsed;
}

bool is(const char* effect) { return std::strcmp(fault().effect, effect) == 0; }
bool once() { return is("INTR") || is("LINK") || is("LINKOUT"); }
bool struck = false;  // a once-only effect has struck

// INTR at a descriptor: the handler is removing files; the main thread has parked or gone on.
std::atomic<bool> handler_removing{false};
std::atomic<bool> hold_removal{false};
std::atomic<bool> main_moved{false};

bool on_main_thread() { return gettid() == getpid(); }

// The main thread's call of a step: it lets a held removal go on.
void note_main_step() {
    if (on_main_thread() && hold_removal) main_moved = true;
}

bool path_of(int fd, char* path, size_t size) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, size - 1);
    if (length < 0) return false;
    path[length] = '\0';
    return true;
}

// Whether the fault applies to OP on a file named so (read and write: regular files alone).
bool applies(const char* op, const char* name) {
    const Fault& f = fault();
    return f.active && !(once() && struck) && std::strcmp(f.op, op) == 0 && name && std::strstr(name, f.path);
}

// The open, fsync or rename call numbered AT among the matching ones.
bool strikes_now(const char* op, const char* name, const char* other = nullptr) {
    static long long calls = 0;
    if (!applies(op, name) && !applies(op, other)) return false;
    return calls++ == fault().at;
}

// How many bytes of size a read or write may move at fd's position: size when the fault
// does not apply, else what is left before the offset; -1 when nothing is.
long long allowed(const char* op, int fd, size_t size) {
    struct stat status;
    char path[4096];
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !path_of(fd, path, sizeof path) ||
        !applies(op, path))
        return static_cast<long long>(size);
    off_t position = lseek(fd, 0, SEEK_CUR);
    if (position < fault().at) {
        long long room = fault().at - position;
        return room < static_cast<long long>(size) ? room : static_cast<long long>(size);
    }
    return -1;
}

bool sigint_pending() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return false;
    char line[256];
    unsigned long long pending = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "ShdPnd: %llx", &pending) == 1) break;
    }
    std::fclose(status);
    return pending & (1ULL << (SIGINT - 1));
}

// Polls cond for at most 10 s.
template <typename Cond>
void wait_until(Cond cond) {
    for (int i = 0; i < 10000 && !cond(); ++i) usleep(1000);
}

void swap_for_link(const char* name) {
    char aside[4200];
    std::snprintf(aside, sizeof aside, "%s.moved", name);
    std::rename(name, aside);
    const char* victim = std::getenv("ZEQ_VICTIM");
    if (!victim || symlink(victim, name) != 0) std::perror("faulty: symlink");
}

// The effect at the chosen moment, on the call's name and descriptor (-1 for none): -1 with
// errno when the call fails, 0 when it goes on.
int strike(const char* name, int fd) {
    if (once()) struck = true;
    if (is("SIGINT") || is("SIGKILL")) {
        kill(getpid(), is("SIGINT") ? SIGINT : SIGKILL);
        wait_until([] { return false; });
        std::fputs("faulty: the process outlived its signal\n", stderr);
        _exit(99);
    }
    if (is("INTR")) {
        hold_removal = fd >= 0;
        kill(getpid(), SIGINT);
        if (fd >= 0)
            wait_until([] { return handler_removing.load(); });
        else
            wait_until([] { return !sigint_pending(); });
        return 0;
    }
    if (is("LINK") || is("LINKOUT")) {
        swap_for_link(is("LINK") ? name : std::getenv("ZEQ_OUTPUT"));
        return 0;
    }
    errno = is("ENOSPC") ? ENOSPC : EIO;
    return -1;
}

// A read or write that reached the offset.
ssize_t strike_transfer(int fd) {
    char path[4096];
    if (!path_of(fd, path, sizeof path)) path[0] = '\0';
    return strike(path, fd);
}

}  // namespace

namespace platform {

ssize_t host_read(int fd, void* buffer, size_t size) {
    long long n = allowed("read", fd, size);
    if (n < 0 && strike_transfer(fd) < 0) return -1;
    return ::read(fd, buffer, n < 0 ? size : static_cast<size_t>(n));
}

ssize_t host_write(int fd, const void* buffer, size_t size) {
    long long n = allowed("write", fd, size);
    if (n < 0 && strike_transfer(fd) < 0) return -1;
    return ::write(fd, buffer, n < 0 ? size : static_cast<size_t>(n));
}

int host_open(const char* path, int flags, mode_t mode) {
    note_main_step();
    if (strikes_now("open", path) && strike(path, -1) < 0) return -1;
    return ::open(path, flags, mode);
}

int host_fsync(int fd) {
    char path[4096];
    if (path_of(fd, path, sizeof path) && strikes_now("fsync", path) && strike(path, fd) < 0) return -1;
    return ::fsync(fd);
}

int host_rename(const char* from, const char* to) {
    note_main_step();
    if (strikes_now("rename", from, to) && strike(from, -1) < 0) return -1;
    return std::rename(from, to);
}

int host_unlink(const char* path) {
    if (hold_removal && !on_main_thread()) {
        handler_removing = true;
        wait_until([] { return main_moved.load(); });
    }
    return ::unlink(path);
}

void host_pause() {
    note_main_step();
    ::pause();
}

}  // namespace platform
