// Started by the signal tests, one fresh process a case: the signal state is process-wide.
// signal_child MODE [ARG]; reports on descriptor 2, and a failed check ends it with a
// status from 1 on. The modes are in the table in main.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "process_impl.h"
#include "rt/error.h"
#include "rt/process.h"
#include "rt/stdio.h"

namespace {

// main sets this to argv[2] before a mode runs, so for modes that take no argument it is the null
// pointer that ends argv.
const char* arg;  // the mode's argument, if any

// Writes go straight to descriptor 2 through rt::write with no stream between, so the tests read
// the marks in the order they were made.
void say(const char* text) { rt::write(2, text, std::strlen(text)); }

// Writes the number as "<N>", for example "<15>" for signal 15, which the tests match in the error
// output.
void say_signal(int signo) {
    char text[16];
    std::snprintf(text, sizeof text, "<%d>", signo);
    say(text);
}

// Ends at once through _exit, so no exit routine runs; the status tells which check failed.
void check(bool holds, int status) {
    if (!holds) rt::_exit(status);
}

void outside_the_table() {
    rt::SigSet set = 0;
    rt::SigAction action{};
    // Each call must fail with errnum 1 for every number outside the table, and errnum is cleared
    // before each so an earlier value cannot pass the check.
    for (int signo : {-1, 33, 1000}) {
        rt::errnum = 0;
        check(rt::sigaction(signo, &action, nullptr) == -1 && rt::errnum == 1, 1);
        rt::errnum = 0;
        check(rt::signal(signo, rt::HANDLER_IGN) == rt::SIGNAL_ERROR && rt::errnum == 1, 2);
        rt::errnum = 0;
        check(rt::sigaddset(&set, signo) == -1 && rt::errnum == 1, 3);
        rt::errnum = 0;
        check(rt::raise(signo) == -1 && rt::errnum == 1, 4);
    }
    // The failed sigaddset calls must have left the set empty.
    check(set == 0, 5);
    // 32 has an action but no bit of its own.
    check(rt::sigaction(32, &action, nullptr) == 0 && rt::sigaddset(&set, 32) == 0 && set == 0, 6);
    rt::exit(0);
}

// A handler whose mask holds 11 and 12 raises 12 and then 11.
void masked_signals() {
    // The handler for 10 raises 12 and 11 while its mask holds both, so they wait and come after
    // "|": the test expects "<10>|<11><12>".
    rt::signal(11, say_signal);
    rt::signal(12, say_signal);
    rt::SigAction action{[](int signo) {
                             say_signal(signo);
                             rt::raise(12);
                             rt::raise(11);
                             say("|");
                         },
                         0, 0};
    rt::sigemptyset(&action.mask);
    rt::sigaddset(&action.mask, 11);
    rt::sigaddset(&action.mask, 12);
    rt::sigaction(10, &action, nullptr);
    rt::raise(10);
    rt::exit(0);
}

// With the broken pipe at ARG ("default" or "ignore") before.
void catch_broken_pipe() {
    // The argument picks the disposition before catch_signal; with "ignore" the pipe stays ignored
    // and the raise prints nothing.
    rt::signal(rt::SIGNO_PIPE, std::strcmp(arg, "ignore") == 0 ? rt::HANDLER_IGN : rt::HANDLER_DFL);
    rt::catch_signal(rt::SIGNO_PIPE, say_signal);
    rt::SigAction now{};
    rt::sigaction(rt::SIGNO_PIPE, nullptr, &now);
    // Passes when the handler was not installed, or when it was installed with all 32 mask bits
    // set.
    check(now.handler != say_signal || now.mask == 0xFFFFFFFF, 1);
    rt::raise(rt::SIGNO_PIPE);
    rt::exit(0);
}

struct Mode {
    const char* name;
    bool takes_arg;
    void (*run)();
};

const Mode MODES[] = {
    {"raise", true, [] { rt::raise(std::atoi(arg)); }},
    {"raise-after-handler", false, [] {
         // Putting the default back after a handler means the raise ends the process instead of
         // printing.
         rt::signal(rt::SIGNO_INT, say_signal);
         rt::signal(rt::SIGNO_INT, rt::HANDLER_DFL);
         rt::raise(rt::SIGNO_INT);
     }},
    {"default-runs-no-atexit", false, [] {
         rt::atexit([] { say("atexit ran"); });
         rt::raise(rt::SIGNO_PIPE);
     }},
    {"ignored", false, [] {
         // signal returns the previous disposition, the default at start, and raising an ignored
         // signal returns 0.
         check(rt::signal(rt::SIGNO_INT, rt::HANDLER_IGN) == rt::HANDLER_DFL, 1);
         check(rt::raise(rt::SIGNO_INT) == 0, 2);
         rt::exit(0);
     }},
    {"handler-stays", false, [] {
         // After delivery the handler stays installed: two raises print "<15><15>" and signal
         // hands back say_signal.
         rt::signal(15, say_signal);
         rt::raise(15);
         rt::raise(15);
         check(rt::signal(15, rt::HANDLER_DFL) == say_signal, 1);
         rt::exit(0);
     }},
    {"masked", false, masked_signals},
    {"outside-the-table", false, outside_the_table},
    {"sigaction-previous", false, [] {
         // Fields are handler, mask and flags; sigaction with no new action only reads the current
         // one back.
         rt::SigAction first{say_signal, 0x30, 7};
         rt::SigAction old{};
         rt::sigaction(5, &first, nullptr);
         rt::sigaction(5, nullptr, &old);
         check(old.handler == say_signal && old.mask == 0x30 && old.flags == 7, 1);
         rt::SigSet all = 0;
         rt::sigfillset(&all);
         check(all == 0xFFFFFFFF, 2);
         rt::exit(0);
     }},
    {"catch-ignored-interrupt", false, [] {
         rt::signal(rt::SIGNO_INT, rt::HANDLER_IGN);
         // The ignored interrupt stays ignored, so the raise prints nothing and IGN reads back.
         rt::catch_interrupt(say_signal);
         rt::raise(rt::SIGNO_INT);
         rt::SigAction now{};
         rt::sigaction(rt::SIGNO_INT, nullptr, &now);
         rt::exit(now.handler == rt::HANDLER_IGN ? 0 : 1);
     }},
    {"catch-broken-pipe", true, catch_broken_pipe},
    {"catch-interrupt-holds", false, [] {
         rt::signal(3, say_signal);
         // The interrupt's handler runs with every signal held, so the raise of 3 inside it waits
         // until after "|".
         rt::catch_interrupt([](int signo) {
             say_signal(signo);
             rt::raise(3);
             say("|");
         });
         rt::raise(rt::SIGNO_INT);
         rt::exit(0);
     }},
    // console events: ARG is the event; the status says whether it was handled (1) and
    // whether it marked a read as interrupted (2)
    {"console-event", true, [] {
         rt::signal(rt::SIGNO_INT, say_signal);
         // Cleared first so only this event can set it; the status is 1 if handled plus 2 if a
         // read was marked interrupted.
         rt::read_interrupted = 0;
         bool handled = rt::console_ctrl_handler(static_cast<uint32_t>(std::atoi(arg)));
         rt::exit((handled ? 1 : 0) | (rt::read_interrupted ? 2 : 0));
     }},
    {"console-event-ignored", false, [] {
         rt::signal(rt::SIGNO_INT, rt::HANDLER_IGN);
         // Even with the interrupt ignored, event 0 must count as handled and set the flag.
         bool handled = rt::console_ctrl_handler(0);
         rt::exit(handled && rt::read_interrupted ? 0 : 1);
     }},
};

}  // namespace

int main(int argc, char** argv) {
    for (const Mode& mode : MODES) {
        if (argc == (mode.takes_arg ? 3 : 2) && std::strcmp(argv[1], mode.name) == 0) {
            arg = argv[2];
            mode.run();
        }
    }
    // Reached when no mode matched, or when a mode came back without ending the process.
    return 99;
}
