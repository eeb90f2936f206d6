// Process services: zero-filled heap, environment, exit sequence, signals carrying console
// interrupts and broken pipes, temporary names.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rt {

// ---- heap (every block is zero-filled) ----------------------------------------------------
void* malloc(size_t size);
void* realloc(void* block, size_t size);
void free(void* block);

// ---- environment --------------------------------------------------------------------------
char* getenv(const char* name);

// ---- exit ---------------------------------------------------------------------------------
int atexit(void (*function)());
[[noreturn]] void exit(int status);
[[noreturn]] void _exit(int status);  // 256 + n ends the process by host signal n
[[noreturn]] void abort();
[[noreturn]] void signal_exit(int signo);
// Blocks the calling thread for good, while another thread ends the process.
[[noreturn]] void park_thread();

// ---- signals (host names are macros: ours carry the SIGNO_/HANDLER_ prefixes) -----------
// SIGTERM keeps its Windows number; the host's other terminating signals, which Windows lacks,
// keep the numbers POSIX hosts give them, so 256 + n ends the process by the signal it caught.
inline constexpr int SIGNO_HUP = 1;
inline constexpr int SIGNO_INT = 2;
inline constexpr int SIGNO_USR1 = 10;
inline constexpr int SIGNO_USR2 = 12;
inline constexpr int SIGNO_PIPE = 13;
inline constexpr int SIGNO_ALRM = 14;
inline constexpr int SIGNO_TERM = 15;
inline constexpr int SIGNAL_COUNT = 33;  // actions for numbers 0..32

using SignalHandler = void (*)(int);
inline const SignalHandler HANDLER_DFL = nullptr;
inline const SignalHandler HANDLER_IGN = reinterpret_cast<SignalHandler>(1);

using SigSet = uint32_t;
struct SigAction {
    SignalHandler handler;  // HANDLER_DFL, HANDLER_IGN or a function
    SigSet mask;            // signals held back while the handler runs
    uint32_t flags;         // stored, never consulted
};

int sigaction(int signo, const SigAction* action, SigAction* old);
SignalHandler signal(int signo, SignalHandler handler);  // old handler, or SIGNAL_ERROR
inline const SignalHandler SIGNAL_ERROR = reinterpret_cast<SignalHandler>(-1);
int sigemptyset(SigSet* set);
int sigfillset(SigSet* set);
int sigaddset(SigSet* set, int signo);
int raise(int signo);
// Installs handler for signo with every signal held back while it runs, unless signo is
// ignored: a run started with a signal ignored keeps it ignored.
void catch_signal(int signo, SignalHandler handler);
// catch_signal for SIGINT and the signals that end a run from outside (SIGTERM, SIGHUP,
// SIGALRM, SIGUSR1, SIGUSR2).
void catch_interrupt(SignalHandler handler);

// ---- temporary names ----------------------------------------------------------------------
char* tempnam(const char* directory, char* prefix);  // malloc'd name or null
// The names tempnam makes for one process and prefix ("aaa" to "zzz"), a cycle it tries once.
inline constexpr uint32_t TEMP_NAMES = 26 * 26 * 26;

}  // namespace rt
