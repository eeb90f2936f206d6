#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "portable.h"
#include "rt/process.h"

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>

#include "child_process.h"
#include "../../runtime/platform/platform.h"
#include "rt/error.h"
#include "rt/stdio.h"
#include "process_impl.h"
#include "stdio_impl.h"
#endif

// Every case runs in a child: the signal state, like the event thread, is process-wide.
namespace {

ProgramEnd run_signal_child(std::vector<std::string> args) {
    return run_program(std::string(TEST_PROG_DIR) + "/signal_child", {std::move(args), {}, "", ""});
}

// The end by a signal's default action: by the host signal on POSIX, with 256 + its number
// on Windows.
bool ended_by(const ProgramEnd& end, int signo) {
    return ON_WINDOWS ? end.exited_with(256 + static_cast<unsigned long>(signo)) : end.killed_by(signo);
}

TEST(Signal, DefaultActionsEndTheProcessByTheHostSignal) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int signo;
    } cases[] = {
        {"raise SIGINT", {"raise", std::to_string(rt::SIGNO_INT)}, rt::SIGNO_INT},
        {"raise SIGPIPE", {"raise", std::to_string(rt::SIGNO_PIPE)}, rt::SIGNO_PIPE},
        {"signal back to default", {"raise-after-handler"}, rt::SIGNO_INT},
    };
    for (const Case& c : cases) {
        ProgramEnd end = run_signal_child(c.args);
        EXPECT_TRUE(ended_by(end, c.signo)) << c.name << " status " << end.status << " signal " << end.signal;
    }
}

TEST(Signal, DefaultActionRunsNoExitFunction) {
    ProgramEnd end = run_signal_child({"default-runs-no-atexit"});
    EXPECT_TRUE(ended_by(end, rt::SIGNO_PIPE));
    EXPECT_EQ(end.errors, "");
}

TEST(Signal, IgnoredSignalIsDropped) {
    ProgramEnd end = run_signal_child({"ignored"});
    EXPECT_TRUE(end.exited_with(0)) << end.status;
}

TEST(Signal, HandlerGetsTheNumberAndStaysInstalled) {
    ProgramEnd end = run_signal_child({"handler-stays"});
    EXPECT_TRUE(end.exited_with(0)) << end.errors;
    EXPECT_EQ(end.errors, "<15><15>");
}

// A handler whose mask holds 11 and 12 raises 12 and then 11: both wait until it returns,
// then the next pass delivers the lower number first.
TEST(Signal, MaskedSignalsWaitAndGoLowestFirst) {
    EXPECT_EQ(run_signal_child({"masked"}).errors, "<10>|<11><12>");
}

TEST(Signal, NumbersOutsideTheTableFailWithErrorOne) {
    ProgramEnd end = run_signal_child({"outside-the-table"});
    EXPECT_TRUE(end.exited_with(0)) << end.status;
}

TEST(Signal, SigactionReturnsThePreviousAction) {
    ProgramEnd end = run_signal_child({"sigaction-previous"});
    EXPECT_TRUE(end.exited_with(0)) << end.status;
}

TEST(Signal, CatchInterruptKeepsAnIgnoredInterrupt) {
    ProgramEnd end = run_signal_child({"catch-ignored-interrupt"});
    EXPECT_TRUE(end.exited_with(0));
    EXPECT_EQ(end.errors, "");
}

TEST(Signal, CatchSignalTakesABrokenPipeUnlessItIsIgnored) {
    for (const char* before : {"default", "ignore"}) {
        ProgramEnd end = run_signal_child({"catch-broken-pipe", before});
        EXPECT_TRUE(end.exited_with(0)) << end.status;
        EXPECT_EQ(end.errors, std::string(before) == "ignore" ? "" : "<13>");
    }
}

TEST(Signal, CatchInterruptHoldsEverySignalWhileItsHandlerRuns) {
    EXPECT_EQ(run_signal_child({"catch-interrupt-holds"}).errors, "<2>|<3>");
}

TEST(ConsoleEvents, ControlHandlerTable) {
    struct Case {
        uint32_t event;
        bool handled;
    } cases[] = {{0, true}, {1, true}, {2, false}, {5, false}, {6, false}};
    for (const Case& c : cases) {
        ProgramEnd end = run_signal_child({"console-event", std::to_string(c.event)});
        EXPECT_TRUE(end.exited_with(c.handled ? 3 : 0)) << c.event;
        EXPECT_EQ(end.errors, c.handled ? "<2>" : "") << c.event;
    }
}

TEST(ConsoleEvents, IgnoredInterruptStillSetsTheFlag) {
    EXPECT_TRUE(run_signal_child({"console-event-ignored"}).exited_with(0));
}

#ifdef _WIN32
// Real host signals come from outside: tests/windows/interrupt_cleanup.sh sends one.
TEST(HostSignals, ComeFromOutsideTheProcess) { GTEST_SKIP() << "POSIX signals sent by the test itself"; }
#else

void say(const char* text) { write(2, text, strlen(text)); }

void say_signal(int signo) {
    char text[16];
    std::snprintf(text, sizeof text, "<%d>", signo);
    say(text);
}

// ---- real host signals, taken by the event thread ------------------------------------------

struct Handshake {
    int fds[2];
    Handshake() {
        if (pipe(fds) != 0) std::abort();
    }
    void ready() { (void)!write(fds[1], "r", 1); }
    void wait_ready() {
        char c;
        (void)!read(fds[0], &c, 1);
    }
};

pthread_t main_thread;
char* doomed_file;

// What sort's handler does: remove its files and end with the interrupt's status.
void remove_and_end(int signo) {
    if (!pthread_equal(pthread_self(), main_thread)) say("event thread;");
    unlink(doomed_file);
    rt::signal_exit(signo);
}

class HostSignals : public testing::TestWithParam<int> {};

TEST_P(HostSignals, InterruptRunsTheCaughtHandlerOnTheEventThread) {
    std::string path = testing::TempDir() + "rt_signal_doomed";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    doomed_file = path.data();
    Handshake handshake;
    ChildEnd end = run_child(
        [&] {
            alarm(5);  // a lost signal fails the test instead of hanging it
            main_thread = pthread_self();
            rt::catch_interrupt(remove_and_end);
            handshake.ready();
            for (;;) pause();
        },
        [&](pid_t pid) {
            handshake.wait_ready();
            kill(pid, GetParam());
        });
    EXPECT_TRUE(end.killed_by(SIGINT)) << end.status;
    EXPECT_EQ(end.errors, "event thread;");
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_P(HostSignals, DefaultInterruptEndsByInterrupt) {
    Handshake handshake;
    ChildEnd end = run_child(
        [&] {
            alarm(5);
            rt::signal(15, rt::HANDLER_DFL);  // registers the event thread
            handshake.ready();
            for (;;) pause();
        },
        [&](pid_t pid) {
            handshake.wait_ready();
            kill(pid, GetParam());
        });
    EXPECT_TRUE(end.killed_by(SIGINT)) << end.status;
}

TEST_P(HostSignals, IgnoredInterruptLetsTheProcessGoOn) {
    Handshake handshake;
    ChildEnd end = run_child(
        [&] {
            alarm(5);
            rt::signal(rt::SIGNO_INT, rt::HANDLER_IGN);
            handshake.ready();
            while (rt::read_interrupted == 0) {
            }
            rt::exit(7);
        },
        [&](pid_t pid) {
            handshake.wait_ready();
            kill(pid, GetParam());
        });
    EXPECT_TRUE(end.exited_with(7)) << end.status;
}

// Without a standard input handle the layer leaves console events to the host.
TEST(ConsoleEvents, NoHandlerWithoutStandardInput) {
    Handshake handshake;
    ChildEnd end = run_child(
        [&] {
            alarm(5);
            rt::fd_table_init();
            rt::fd_table[0] = -1;
            rt::catch_interrupt([](int) { rt::exit(3); });
            handshake.ready();
            for (;;) pause();
        },
        [&](pid_t pid) {
            handshake.wait_ready();
            kill(pid, SIGINT);
        });
    EXPECT_TRUE(end.killed_by(SIGINT)) << end.status;
}

// Signals that end a run from outside go through the interrupt's handler and end the process
// as they would have.
class TerminatingSignals : public testing::TestWithParam<int> {
protected:
    // A lost signal fails the test instead of hanging it; the alarm case has no such guard.
    void guard() const {
        if (GetParam() != SIGALRM) alarm(5);
    }
};

TEST_P(TerminatingSignals, CaughtHandlerRunsOnTheEventThreadThenTheSignalEnds) {
    std::string path = testing::TempDir() + "rt_signal_doomed_" + std::to_string(GetParam());
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    doomed_file = path.data();
    Handshake handshake;
    ChildEnd end = run_child(
        [&] {
            guard();
            main_thread = pthread_self();
            rt::catch_interrupt(remove_and_end);
            handshake.ready();
            for (;;) pause();
        },
        [&](pid_t pid) {
            handshake.wait_ready();
            kill(pid, GetParam());
        });
    EXPECT_TRUE(end.killed_by(GetParam())) << end.status;
    EXPECT_EQ(end.errors, "event thread;");
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_P(TerminatingSignals, WithoutAHandlerTheSignalEnds) {
    Handshake handshake;
    ChildEnd end = run_child(
        [&] {
            guard();
            rt::signal(rt::SIGNO_INT, say_signal);  // registers the event thread
            handshake.ready();
            for (;;) pause();
        },
        [&](pid_t pid) {
            handshake.wait_ready();
            kill(pid, GetParam());
        });
    EXPECT_TRUE(end.killed_by(GetParam())) << end.status;
    EXPECT_EQ(end.errors, "");
}

INSTANTIATE_TEST_SUITE_P(FromOutside, TerminatingSignals,
                         testing::Values(SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2));

// A hang-up ignored when the process started (as under nohup) stays ignored.
TEST(ConsoleEvents, SignalIgnoredAtStartStaysIgnored) {
    Handshake handshake;
    ChildEnd end = run_child(
        [&] {
            alarm(5);
            signal(SIGHUP, SIG_IGN);
            rt::catch_interrupt([](int signo) {
                say_signal(signo);
                rt::signal_exit(signo);
            });
            handshake.ready();
            for (;;) pause();
        },
        [&](pid_t pid) {
            handshake.wait_ready();
            kill(pid, SIGHUP);
            kill(pid, SIGUSR1);
        });
    EXPECT_TRUE(end.killed_by(SIGUSR1)) << end.status;
    EXPECT_EQ(end.errors, "<10>");
}

// An oversized write fails with an error the caller reports; no signal ends the process.
TEST(HostSignals, FileSizeLimitFailsTheWrite) {
    std::string path = testing::TempDir() + "rt_signal_oversized";
    ChildEnd end = run_child([&] {
        platform::process_start();
        rlimit limit{16, 16};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(1);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) _exit(2);
        int rt_fd = rt::fd_alloc(platform::Handle(fd) + 1);  // handles are host descriptors plus one
        char block[64] = {};
        long written = rt::write(rt_fd, block, sizeof block);
        long more = rt::write(rt_fd, block, sizeof block);
        rt::exit(written == 16 && more < 0 ? 0 : 3);
    });
    unlink(path.c_str());
    EXPECT_TRUE(end.exited_with(0)) << end.status;
}

// SIGQUIT stands for Ctrl-Break; both become SIGINT.
INSTANTIATE_TEST_SUITE_P(CtrlCAndBreak, HostSignals, testing::Values(SIGINT, SIGQUIT));

#endif

}  // namespace
