#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "child_process.h"
#include "rt/process.h"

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

}  // namespace
