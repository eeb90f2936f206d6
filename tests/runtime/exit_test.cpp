#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "child_process.h"
#include "rt/process.h"
#include "rt/stdio.h"

namespace {

void say(const char* text) { write(2, text, strlen(text)); }

TEST(Exit, StatusTable) {
    struct Case {
        const char* name;
        void (*body)();
        int exit_code;  // -1: ended by signal
        int signo;
    } cases[] = {
        {"exit keeps the low 8 bits", [] { rt::exit(258); }, 2, 0},
        {"exit 0", [] { rt::exit(0); }, 0, 0},
        {"_exit 258 ends by SIGINT", [] { rt::_exit(258); }, -1, SIGINT},
        {"signal_exit of SIGPIPE", [] { rt::signal_exit(rt::SIGNO_PIPE); }, -1, SIGPIPE},
        {"abort", [] { rt::abort(); }, 255, 0},
        // Only 8 bits reach the parent here.
        {"signal 0 has no host signal", [] { rt::signal_exit(0); }, 128, 0},
        {"a stop signal must not stop", [] { rt::signal_exit(SIGTSTP); }, 128 + SIGTSTP, 0},
        {"an ignoring default must not go on", [] { rt::signal_exit(SIGCHLD); }, 128 + SIGCHLD, 0},
        {"high status keeps its low bits", [] { rt::_exit(0x1234); }, 0x34, 0},
        {"high status never reads as success", [] { rt::_exit(0x12300); }, 255, 0},
    };
    for (const Case& c : cases) {
        ChildEnd end = run_child(c.body);
        if (c.exit_code >= 0)
            EXPECT_TRUE(end.exited_with(c.exit_code)) << c.name << " status " << end.status;
        else
            EXPECT_TRUE(end.killed_by(c.signo)) << c.name << " status " << end.status;
    }
}

TEST(Exit, AbortWritesItsMessage) {
    EXPECT_EQ(run_child([] { rt::abort(); }).errors, "ABORT\r\n");
}

TEST(Exit, AtexitFunctionsRunLastRegisteredFirst) {
    ChildEnd end = run_child([] {
        rt::atexit([] { say("f"); });
        rt::atexit([] { say("g"); });
        rt::atexit([] { say("h"); });
        rt::exit(3);
    });
    EXPECT_TRUE(end.exited_with(3));
    EXPECT_EQ(end.errors, "hgf");
}

TEST(Exit, TheThirtyThirdRegistrationFails) {
    ChildEnd end = run_child([] {
        for (int i = 0; i < 32; ++i)
            if (rt::atexit([] { say("."); }) != 0) _exit(1);
        if (rt::atexit([] { say("x"); }) != -1) _exit(2);
        rt::exit(0);
    });
    EXPECT_TRUE(end.exited_with(0));
    EXPECT_EQ(end.errors, std::string(32, '.'));
}

TEST(Exit, AnEntryThatCallsExitDoesNotRunAgain) {
    ChildEnd end = run_child([] {
        rt::atexit([] { say("f"); });
        rt::atexit([] {
            say("g");
            rt::exit(4);
        });
        rt::exit(5);
    });
    EXPECT_TRUE(end.exited_with(4));
    EXPECT_EQ(end.errors, "gf");
}

TEST(Exit, UnderscoreExitRunsNoAtexitFunction) {
    ChildEnd end = run_child([] {
        rt::atexit([] { say("f"); });
        rt::_exit(6);
    });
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
        void (*end)();
        const char* expected;
    } cases[] = {
        {"exit", [] { rt::exit(0); }, "first\nsecond"},
        {"exit from an atexit function", [] {
             rt::atexit([] { rt::exit(1); });
             rt::exit(0);
         }, "first\nsecond"},
        {"_exit", [] { rt::_exit(0); }, ""},
        {"SIGPIPE at its default", [] { rt::raise(rt::SIGNO_PIPE); }, ""},
        {"abort", [] { rt::abort(); }, ""},
    };
    std::string first = testing::TempDir() + "rt_exit_first";
    std::string second = testing::TempDir() + "rt_exit_second";
    for (const Case& c : cases) {
        run_child([&] {
            rt::Stream* one = rt::fopen(first.c_str(), "w");
            rt::Stream* two = rt::fopen(second.c_str(), "w");
            if (one == nullptr || two == nullptr) _exit(1);
            rt::fputs("first\n", one);
            rt::fputs("second", two);
            c.end();
        });
        EXPECT_EQ(contents(first) + contents(second), c.expected) << c.name;
    }
    std::remove(first.c_str());
    std::remove(second.c_str());
}

// The process entry hands over the environment and ends with the routine's status.
TEST(Exit, MainRoutineStatusEndsTheProcess) {
    struct Case {
        const char* status;
        int code;
    } cases[] = {{"0", 0}, {"3", 3}, {"258", 2}};
    for (const Case& c : cases) {
        ChildEnd end = run_child([&] {
            char value[] = "CHILD_VALUE==x=";
            char* env[] = {value, nullptr};
            execle(TEST_PROG_DIR "/process_child", "process_child", "main", c.status, nullptr, env);
        });
        EXPECT_TRUE(end.exited_with(c.code)) << c.status << " " << end.status;
    }
}

}  // namespace
