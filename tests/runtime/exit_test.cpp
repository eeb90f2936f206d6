// The ends of a process, each in a fresh process_child.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "portable.h"
#include "process_child.h"
#include "rt/process.h"

namespace {

// How a process ended as its parent sees it: a status, or the signal that ended it.
struct Ending {
    unsigned long status;  // 0 when a signal ended it
    int signal;
};
Ending exited(unsigned long status) { return {status, 0}; }
#ifndef _WIN32
Ending killed(int signo) { return {0, signo}; }
#endif

// A Windows process ends with the full status; only 8 bits reach a POSIX parent, and a
// status from 256 on ends the process by a signal there.
TEST(Exit, StatusTable) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Ending expected;
    } cases[] = {
        {"exit keeps the low 8 bits", {"exit", "258"}, exited(2)},
        {"exit 0", {"exit", "0"}, exited(0)},
#ifdef _WIN32
        {"_exit 258 is the status of an interrupt", {"_exit", "258"}, exited(258)},
        {"signal_exit of SIGPIPE", {"signal-exit", std::to_string(rt::SIGNO_PIPE)}, exited(256 + rt::SIGNO_PIPE)},
        {"abort", {"abort"}, exited(0xFFFFFFFF)},
        {"signal 0", {"signal-exit", "0"}, exited(256)},
        {"high status", {"_exit", "0x1234"}, exited(0x1234)},
        {"high status with zero low bits", {"_exit", "0x12300"}, exited(0x12300)},
#else
        {"_exit 258 ends by SIGINT", {"_exit", "258"}, killed(SIGINT)},
        {"signal_exit of SIGPIPE", {"signal-exit", std::to_string(rt::SIGNO_PIPE)}, killed(SIGPIPE)},
        {"abort", {"abort"}, exited(255)},
        {"signal 0 has no host signal", {"signal-exit", "0"}, exited(128)},
        {"a stop signal must not stop", {"signal-exit", std::to_string(SIGTSTP)}, exited(128 + SIGTSTP)},
        {"an ignoring default must not go on", {"signal-exit", std::to_string(SIGCHLD)}, exited(128 + SIGCHLD)},
        {"high status keeps its low bits", {"_exit", "0x1234"}, exited(0x34)},
        {"high status never reads as success", {"_exit", "0x12300"}, exited(255)},
#endif
    };
    for (const Case& c : cases) {
        ProgramEnd end = run_process_child(c.args);
        EXPECT_EQ(end.signal, c.expected.signal) << c.name;
        EXPECT_EQ(end.status, c.expected.status) << c.name;
    }
}

TEST(Exit, AbortWritesItsMessage) { EXPECT_EQ(run_process_child({"abort"}).errors, "ABORT\r\n"); }

TEST(Exit, AtexitFunctionsRunLastRegisteredFirst) {
    ProgramEnd end = run_process_child({"atexit-order"});
    EXPECT_TRUE(end.exited_with(3));
    EXPECT_EQ(end.errors, "hgf");
}

TEST(Exit, TheThirtyThirdRegistrationFails) {
    ProgramEnd end = run_process_child({"atexit-limit"});
    EXPECT_TRUE(end.exited_with(0));
    EXPECT_EQ(end.errors, std::string(32, '.'));
}

TEST(Exit, AnEntryThatCallsExitDoesNotRunAgain) {
    ProgramEnd end = run_process_child({"atexit-calls-exit"});
    EXPECT_TRUE(end.exited_with(4));
    EXPECT_EQ(end.errors, "gf");
}

TEST(Exit, UnderscoreExitRunsNoAtexitFunction) {
    ProgramEnd end = run_process_child({"atexit-then-_exit"});
    EXPECT_TRUE(end.exited_with(6));
    EXPECT_EQ(end.errors, "");
}

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Output still in a stream's buffer reaches the file only through exit.
TEST(Exit, ExitClosesStreamsAndOtherEndsDoNot) {
    struct Case {
        const char* name;
        const char* end;
        const char* expected;
    } cases[] = {
        {"exit", "exit", "first\nsecond"},
        {"exit from an atexit function", "exit-in-atexit", "first\nsecond"},
        {"_exit", "_exit", ""},
        {"SIGPIPE at its default", "raise-pipe", ""},
        {"abort", "abort", ""},
    };
    const std::string folder = make_scratch_folder("rt_exit_");
    const std::string first = folder + "/first";
    const std::string second = folder + "/second";
    for (const Case& c : cases) {
        run_process_child({"streams", first, second, c.end});
        EXPECT_EQ(contents(first) + contents(second), c.expected) << c.name;
    }
    std::filesystem::remove_all(folder);
}

// The process entry hands over the environment and ends with the routine's status.
TEST(Exit, MainRoutineStatusEndsTheProcess) {
    struct Case {
        const char* status;
        unsigned long code;
    } cases[] = {{"0", 0}, {"3", 3}, {"258", 2}};
    for (const Case& c : cases) {
        ProgramEnd end = run_process_child({"main", c.status}, {"CHILD_VALUE==x="});
        EXPECT_TRUE(end.exited_with(c.code)) << c.status << " " << end.status;
    }
}

}  // namespace
