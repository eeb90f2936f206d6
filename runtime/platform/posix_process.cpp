// POSIX backend of the process services: heap, message box, process end, console events.
//
// Heap blocks carry a small header with their size, so that a grown block's added bytes
// can be zeroed, and a tag that makes a foreign pointer (and most repeated frees) fail
// instead of corrupting the host heap.
//
// Console events: SIGINT (Ctrl-C) and SIGQUIT (standing for Ctrl-Break) are blocked and
// one thread takes them with sigwait and hands them to the handler, as a console-control
// thread would. SIGTERM, SIGHUP, SIGALRM, SIGUSR1 and SIGUSR2 go the same way, unless the
// process started with one ignored (as under nohup), which then stays ignored.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix_host_io.h"

extern char** environ;

namespace platform {

namespace {

constexpr Handle HOST_HEAP = 1;
constexpr uint64_t BLOCK_TAG = 0x68656170626C6B21;  // live block
constexpr uint64_t FREED_TAG = 0x667265656421626B;  // returned block

struct alignas(16) BlockHeader {
    size_t size;
    uint64_t tag;
};

BlockHeader* header_of(void* block) { return static_cast<BlockHeader*>(block) - 1; }
void* payload_of(BlockHeader* header) { return header + 1; }

bool size_fits(size_t size) { return size <= SIZE_MAX - sizeof(BlockHeader); }

void* no_memory() {
    set_last_error(ERR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// Host signals whose default action ends the process (others ignore, stop or continue).
bool ends_process_by_default(int signo) {
    switch (signo) {
        case SIGCHLD: case SIGCONT: case SIGSTOP: case SIGTSTP: case SIGTTIN: case SIGTTOU:
        case SIGURG: case SIGWINCH:
            return false;
        default:
            return signo >= 1 && signo < 32;
    }
}

[[noreturn]] void end_by_signal(int signo) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signo, &action, nullptr);
    // Thread-directed, so the event thread's sigwait cannot take it.
    ::raise(signo);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::_exit(128 + signo);  // only if the signal could not end the process
}

void write_text(const char* text) {
    for (size_t n = std::strlen(text); n > 0;) {
        ssize_t done = ::write(2, text, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        text += done;
        n -= static_cast<size_t>(done);
    }
}

constexpr int TERMINATING_SIGNALS[] = {SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2};

bool ignored_on_host(int signo) {
    struct sigaction current {};
    return ::sigaction(signo, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

sigset_t console_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    for (int signo : TERMINATING_SIGNALS) {
        if (!ignored_on_host(signo)) sigaddset(&set, signo);
    }
    return set;
}

uint32_t event_of_signal(int signo) {
    if (signo == SIGINT) return CONSOLE_CTRL_C;
    if (signo == SIGQUIT) return CONSOLE_CTRL_BREAK;
    return CONSOLE_SIGNAL + static_cast<uint32_t>(signo);
}

struct EventThread {
    ConsoleHandler handler;
    sigset_t signals;
};

void* console_event_thread(void* argument) {
    auto* thread = static_cast<EventThread*>(argument);
    for (;;) {
        int signo = 0;
        if (sigwait(&thread->signals, &signo) != 0) continue;
        if (!thread->handler(event_of_signal(signo))) end_by_signal(signo);
    }
}

}  // namespace

Handle process_heap() { return HOST_HEAP; }

void* heap_alloc(Handle, size_t size) {
    if (!size_fits(size)) return no_memory();
    auto* header = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
    if (header == nullptr) return no_memory();
    *header = BlockHeader{size, BLOCK_TAG};
    return payload_of(header);
}

void* heap_realloc(Handle, void* block, size_t size) {
    BlockHeader* header = header_of(block);
    if (header->tag != BLOCK_TAG) {
        set_last_error(ERR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!size_fits(size)) return no_memory();
    size_t old_size = header->size;
    auto* moved = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + size));
    if (moved == nullptr) return no_memory();
    moved->size = size;
    if (size > old_size) std::memset(static_cast<char*>(payload_of(moved)) + old_size, 0, size - old_size);
    return payload_of(moved);
}

bool heap_free(Handle, void* block) {
    BlockHeader* header = header_of(block);
    if (header->tag != BLOCK_TAG) {
        set_last_error(ERR_INVALID_PARAMETER);
        return false;
    }
    header->tag = FREED_TAG;
    std::free(header);
    return true;
}

void message_box(const char* text, const char* caption) {
    if (caption != nullptr && *caption != '\0') {
        write_text(caption);
        write_text(": ");
    }
    write_text(text);
    write_text("\n");
}

uint32_t process_id() { return static_cast<uint32_t>(getpid()); }

// A failed write then reports the broken pipe or the oversized file as an error.
void process_start() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

void park_thread() {
    for (;;) host_pause();  // every signal that could wake it is blocked or ends the process
}

void exit_process(uint32_t status) {
    if (status <= 0xFF) ::_exit(static_cast<int>(status));
    if (status >= 256 && status < 256 + 64) {
        int signo = static_cast<int>(status - 256);
        if (ends_process_by_default(signo)) end_by_signal(signo);
        ::_exit(128 + signo);  // what a shell reports for a signal end
    }
    // Only 8 bits reach the parent: a failure must not read as success.
    ::_exit((status & 0xFF) != 0 ? static_cast<int>(status & 0xFF) : 0xFF);
}

bool console_events(ConsoleHandler handler) {
    // Registered once per process; the thread keeps it for the life of the process.
    static EventThread event_thread;
    event_thread = EventThread{handler, console_signals()};
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &event_thread.signals, &old);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, console_event_thread, &event_thread) != 0) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return false;
    }
    pthread_detach(thread);
    return true;
}

char** host_environment() { return environ; }

}  // namespace platform
