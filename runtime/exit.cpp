// The orderly and the immediate end of the process, and POSIX-style signals that carry
// console interrupts and broken pipes to handlers.
//
// Signals are raised into sig_pending and delivered by passes over the pending, unblocked
// set: lowest number first within a pass; what a handler raises is seen by the next pass.
// Console events arrive on the platform's event thread and are delivered there. Nothing is
// locked: the words shared with that thread change by single atomic operations.
#include "platform/platform.h"
#include "rt/error.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "process_impl.h"
#include "stdio_impl.h"

namespace rt {

volatile int read_interrupted = 0;

namespace {

constexpr int ATEXIT_SLOTS = 32;
constexpr int SIGNAL_STATUS_BASE = 256;  // exit status of a signal's default action: 256 + n
constexpr int SIGNO_MAX = SIGNAL_COUNT - 1;

// Filled from the top down; atexit_top is the index of the most recent entry.
void (*atexit_list[ATEXIT_SLOTS])();
int atexit_top = ATEXIT_SLOTS;

bool exit_hook_atexit = false;   // armed by the first atexit
bool exit_hook_streams = false;  // armed by the first setvbuf

SigAction sig_actions[SIGNAL_COUNT];
SigSet sig_pending = 0;
SigSet sig_blocked = 0;
bool console_registered = false;

// What catch_interrupt takes: SIGINT and every host signal that would end the run from outside.
constexpr int INTERRUPTING_SIGNALS[] = {SIGNO_INT, SIGNO_TERM, SIGNO_HUP, SIGNO_ALRM, SIGNO_USR1, SIGNO_USR2};

bool valid_signo(int signo) { return signo >= 0 && signo <= SIGNO_MAX; }

bool interrupting(int signo) {
    for (int s : INTERRUPTING_SIGNALS) {
        if (s == signo) return true;
    }
    return false;
}

// The signal a console event stands for, or -1 for an event left to the system.
int signal_of_event(uint32_t event) {
    if (event == platform::CONSOLE_CTRL_C || event == platform::CONSOLE_CTRL_BREAK) return SIGNO_INT;
    if (event < platform::CONSOLE_SIGNAL) return -1;
    uint32_t signo = event - platform::CONSOLE_SIGNAL;
    return signo < SIGNAL_COUNT && interrupting(static_cast<int>(signo)) ? static_cast<int>(signo) : -1;
}

// Signal 32 has an action but no bit of its own in a 32-bit set.
SigSet signal_bit(int signo) { return signo < 32 ? SigSet{1} << signo : 0; }

void add_pending(int signo) { __atomic_or_fetch(&sig_pending, signal_bit(signo), __ATOMIC_SEQ_CST); }
void clear_pending(int signo) { __atomic_and_fetch(&sig_pending, ~signal_bit(signo), __ATOMIC_SEQ_CST); }
SigSet due_signals() {
    return __atomic_load_n(&sig_pending, __ATOMIC_SEQ_CST) & ~__atomic_load_n(&sig_blocked, __ATOMIC_SEQ_CST);
}
void set_blocked(SigSet set) { __atomic_store_n(&sig_blocked, set, __ATOMIC_SEQ_CST); }

void run_atexit_list() {
    while (atexit_top < ATEXIT_SLOTS) {
        void (*function)() = atexit_list[atexit_top];
        atexit_list[atexit_top++] = nullptr;  // removed first: a function that exits is not rerun
        function();
    }
}

// Once per process, and only for a process whose standard input slot holds a handle.
void register_console_handler() {
    if (console_registered) return;
    console_registered = true;
    fd_table_init();
    if (fd_table != nullptr && fd_table[0] == platform::INVALID_HANDLE) return;
    platform::console_events(console_ctrl_handler);
}

}  // namespace

// ---- exit ---------------------------------------------------------------------------------

int atexit(void (*function)()) {
    exit_hook_atexit = true;
    if (atexit_top == 0) return -1;
    atexit_list[--atexit_top] = function;
    return 0;
}

void arm_stream_exit_hook() { exit_hook_streams = true; }

void exit(int status) {
    if (exit_hook_atexit) run_atexit_list();
    if (exit_hook_streams) close_all_streams();
    _exit(status & 0xFF);
}

void _exit(int status) { platform::exit_process(static_cast<uint32_t>(status)); }

void abort() {
    write(2, "ABORT\r\n", 7);
    _exit(-1);
}

void signal_exit(int signo) { _exit(SIGNAL_STATUS_BASE + signo); }

void park_thread() { platform::park_thread(); }

// ---- signals ------------------------------------------------------------------------------

int sigaction(int signo, const SigAction* action, SigAction* old) {
    register_console_handler();
    if (!valid_signo(signo)) {
        errnum = 1;
        return -1;
    }
    if (old != nullptr) *old = sig_actions[signo];
    if (action != nullptr) sig_actions[signo] = *action;
    return 0;
}

SignalHandler signal(int signo, SignalHandler handler) {
    SigAction action{handler, 0, 0};
    SigAction old{};
    if (sigaction(signo, &action, &old) != 0) return SIGNAL_ERROR;
    return old.handler;
}

int sigemptyset(SigSet* set) {
    *set = 0;
    return 0;
}

int sigfillset(SigSet* set) {
    *set = ~SigSet{0};
    return 0;
}

int sigaddset(SigSet* set, int signo) {
    if (!valid_signo(signo)) {
        errnum = 1;
        return -1;
    }
    *set |= signal_bit(signo);
    return 0;
}

int raise(int signo) {
    if (!valid_signo(signo)) {
        errnum = 1;
        return -1;
    }
    add_pending(signo);
    deliver_signals();
    return 0;
}

void deliver_signals() {
    for (SigSet due; (due = due_signals()) != 0;) {
        for (int signo = 0; signo < 32; ++signo) {
            if ((due & signal_bit(signo)) == 0) continue;
            clear_pending(signo);
            SigAction action = sig_actions[signo];
            if (action.handler == HANDLER_IGN) continue;
            if (action.handler == HANDLER_DFL) _exit(SIGNAL_STATUS_BASE + signo);
            SigSet saved = __atomic_load_n(&sig_blocked, __ATOMIC_SEQ_CST);
            set_blocked(action.mask);
            action.handler(signo);
            set_blocked(saved);
        }
    }
}

void catch_signal(int signo, SignalHandler handler) {
    if (signal(signo, HANDLER_IGN) == HANDLER_IGN) return;
    SigAction action{handler, 0, 0};
    sigfillset(&action.mask);
    sigaction(signo, &action, nullptr);
}

void catch_interrupt(SignalHandler handler) {
    for (int signo : INTERRUPTING_SIGNALS) catch_signal(signo, handler);
}

bool console_ctrl_handler(uint32_t event) {
    int signo = signal_of_event(event);
    if (signo < 0) return false;
    if (signo == SIGNO_INT) read_interrupted = 1;
    if (sig_actions[signo].handler != HANDLER_IGN) add_pending(signo);
    deliver_signals();
    return true;
}

}  // namespace rt
