// Started by the process tests where a fresh process matters: process_child MODE [ARG...].
// It reports on descriptor 2; the modes are in the table in main.
#include <cstdlib>
#include <cstring>

#include "rt/diag.h"
#include "rt/error.h"
#include "rt/process.h"
#include "rt/startup.h"
#include "rt/stdio.h"
#include "startup_impl.h"

namespace {

char** args;  // after the mode

void say(const char* text) { rt::write(2, text, std::strlen(text)); }

int number(const char* digits) { return static_cast<int>(std::strtol(digits, nullptr, 0)); }

int status_routine(int argc, char** argv, char** envp) {
    if (argc != 3 || envp == nullptr) return 1;
    const char* value = rt::getenv("CHILD_VALUE");
    if (value == nullptr || std::strcmp(value, "=x=") != 0) return 1;
    return number(argv[2]);
}

// Writes to two files through streams, then ends as END says (the mode's third argument).
void write_streams_then_end() {
    rt::Stream* one = rt::fopen(args[0], "w");
    rt::Stream* two = rt::fopen(args[1], "w");
    if (one == nullptr || two == nullptr) rt::_exit(1);
    rt::fputs("first\n", one);
    rt::fputs("second", two);
    const char* end = args[2];
    if (std::strcmp(end, "exit-in-atexit") == 0) rt::atexit([] { rt::exit(1); });
    if (std::strcmp(end, "_exit") == 0) rt::_exit(0);
    if (std::strcmp(end, "raise-pipe") == 0) rt::raise(rt::SIGNO_PIPE);
    if (std::strcmp(end, "abort") == 0) rt::abort();
    rt::exit(0);
}

struct Mode {
    const char* name;
    int arg_count;
    void (*run)();
};

const Mode MODES[] = {
    // the heap: freeing before any allocation (the heap is not yet known), null after one,
    // a block the heap never gave
    {"free-first", 0, [] {
         alignas(16) static char foreign[32];
         rt::free(foreign + 16);
         rt::free(nullptr);
         rt::free(rt::malloc(1));
         rt::free(nullptr);  // the heap is known now: ignored
         rt::exit(0);
     }},
    {"free-null", 0, [] {
         rt::free(rt::malloc(1));
         rt::free(nullptr);
         rt::exit(0);
     }},
    {"free-foreign", 0, [] {
         rt::prog_name = "sort";
         rt::free(rt::malloc(1));
         alignas(16) static char foreign[64];
         rt::errnum = 5;
         rt::free(foreign + 32);
         rt::exit(rt::errnum == 5 ? 0 : 1);
     }},
    // the ends of a process
    {"exit", 1, [] { rt::exit(number(args[0])); }},
    {"_exit", 1, [] { rt::_exit(number(args[0])); }},
    {"signal-exit", 1, [] { rt::signal_exit(number(args[0])); }},
    {"abort", 0, [] { rt::abort(); }},
    {"atexit-order", 0, [] {
         rt::atexit([] { say("f"); });
         rt::atexit([] { say("g"); });
         rt::atexit([] { say("h"); });
         rt::exit(3);
     }},
    {"atexit-limit", 0, [] {
         for (int i = 0; i < 32; ++i)
             if (rt::atexit([] { say("."); }) != 0) rt::_exit(1);
         if (rt::atexit([] { say("x"); }) != -1) rt::_exit(2);
         rt::exit(0);
     }},
    {"atexit-calls-exit", 0, [] {
         rt::atexit([] { say("f"); });
         rt::atexit([] {
             say("g");
             rt::exit(4);
         });
         rt::exit(5);
     }},
    {"atexit-then-_exit", 0, [] {
         rt::atexit([] { say("f"); });
         rt::_exit(6);
     }},
    {"streams", 3, write_streams_then_end},
    {"stream-at-exit", 1, [] {
         rt::fputs("written at exit", rt::fopen(args[0], "w"));
         rt::exit(0);
     }},
    // start-up
    {"startup-fail", 0, [] { rt::startup_fail("_main: environment allocation error."); }},
};

}  // namespace

int main(int argc, char** argv, char** envp) {
    // main STATUS runs a main routine through _main; it checks its arguments and environment.
    if (argc == 3 && std::strcmp(argv[1], "main") == 0) rt::_main(argc, argv, envp, status_routine);
    for (const Mode& mode : MODES) {
        if (argc == mode.arg_count + 2 && std::strcmp(argv[1], mode.name) == 0) {
            args = argv + 2;
            mode.run();
        }
    }
    return 99;
}
