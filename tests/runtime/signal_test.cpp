#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "child_process.h"
#include "../../runtime/platform/platform.h"
#include "rt/error.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "process_impl.h"
#include "stdio_impl.h"

// Every case runs in a child: the signal state, like the event thread, is process-wide.
namespace {

void say(const char* text) { write(2, text, strlen(text)); }

void say_signal(int signo) {
    char text[16];
    std::snprintf(text, sizeof text, "<%d>", signo);
    say(text);
}

TEST(Signal, DefaultActionsEndTheProcessByTheHostSignal) {
    struct Case {
        const char* name;
        void (*body)();
        int signo;
    } cases[] = {
        {"raise SIGINT", [] { rt::raise(rt::SIGNO_INT); }, SIGINT},
        {"raise SIGPIPE", [] { rt::raise(rt::SIGNO_PIPE); }, SIGPIPE},
        {"signal back to default", [] {
             rt::signal(rt::SIGNO_INT, say_signal);
             rt::signal(rt::SIGNO_INT, rt::HANDLER_DFL);
             rt::raise(rt::SIGNO_INT);
         }, SIGINT},
    };
    for (const Case& c : cases) {
        ChildEnd end = run_child(c.body);
        EXPECT_TRUE(end.killed_by(c.signo)) << c.name << " status " << end.status;
    }
}

TEST(Signal, DefaultActionRunsNoExitFunction) {
    ChildEnd end = run_child([] {
        rt::atexit([] { say("atexit ran"); });
        rt::raise(rt::SIGNO_PIPE);
    });
    EXPECT_TRUE(end.killed_by(SIGPIPE));
    EXPECT_EQ(end.errors, "");
}

TEST(Signal, IgnoredSignalIsDropped) {
    ChildEnd end = run_child([] {
        if (rt::signal(rt::SIGNO_INT, rt::HANDLER_IGN) != rt::HANDLER_DFL) _exit(1);
        if (rt::raise(rt::SIGNO_INT) != 0) _exit(2);
        rt::exit(0);
    });
    EXPECT_TRUE(end.exited_with(0)) << end.status;
}

TEST(Signal, HandlerGetsTheNumberAndStaysInstalled) {
    ChildEnd end = run_child([] {
        rt::signal(15, say_signal);
        rt::raise(15);
        rt::raise(15);
        if (rt::signal(15, rt::HANDLER_DFL) != say_signal) _exit(1);
        rt::exit(0);
    });
    EXPECT_TRUE(end.exited_with(0)) << end.errors;
    EXPECT_EQ(end.errors, "<15><15>");
}

// A handler whose mask holds 11 and 12 raises 12 and then 11: both wait until it returns,
// then the next pass delivers the lower number first.
TEST(Signal, MaskedSignalsWaitAndGoLowestFirst) {
    ChildEnd end = run_child([] {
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
    });
    EXPECT_EQ(end.errors, "<10>|<11><12>");
}

TEST(Signal, NumbersOutsideTheTableFailWithErrorOne) {
    ChildEnd end = run_child([] {
        rt::SigSet set = 0;
        rt::SigAction action{};
        for (int signo : {-1, 33, 1000}) {
            rt::errnum = 0;
            if (rt::sigaction(signo, &action, nullptr) != -1 || rt::errnum != 1) _exit(1);
            rt::errnum = 0;
            if (rt::signal(signo, rt::HANDLER_IGN) != rt::SIGNAL_ERROR || rt::errnum != 1) _exit(2);
            rt::errnum = 0;
            if (rt::sigaddset(&set, signo) != -1 || rt::errnum != 1) _exit(3);
            rt::errnum = 0;
            if (rt::raise(signo) != -1 || rt::errnum != 1) _exit(4);
        }
        if (set != 0) _exit(5);
        // 32 has an action but no bit of its own.
        if (rt::sigaction(32, &action, nullptr) != 0 || rt::sigaddset(&set, 32) != 0 || set != 0) _exit(6);
        rt::exit(0);
    });
    EXPECT_TRUE(end.exited_with(0)) << end.status;
}

TEST(Signal, SigactionReturnsThePreviousAction) {
    ChildEnd end = run_child([] {
        rt::SigAction first{say_signal, 0x30, 7};
        rt::SigAction old{};
        rt::sigaction(5, &first, nullptr);
        rt::sigaction(5, nullptr, &old);
        if (old.handler != say_signal || old.mask != 0x30 || old.flags != 7) _exit(1);
        rt::SigSet all = 0;
        rt::sigfillset(&all);
        if (all != 0xFFFFFFFF) _exit(2);
        rt::exit(0);
    });
    EXPECT_TRUE(end.exited_with(0)) << end.status;
}

TEST(Signal, CatchInterruptKeepsAnIgnoredInterrupt) {
    ChildEnd end = run_child([] {
        rt::signal(rt::SIGNO_INT, rt::HANDLER_IGN);
        rt::catch_interrupt(say_signal);
        rt::raise(rt::SIGNO_INT);
        rt::SigAction now{};
        rt::sigaction(rt::SIGNO_INT, nullptr, &now);
        rt::exit(now.handler == rt::HANDLER_IGN ? 0 : 1);
    });
    EXPECT_TRUE(end.exited_with(0));
    EXPECT_EQ(end.errors, "");
}

TEST(Signal, CatchInterruptHoldsEverySignalWhileItsHandlerRuns) {
    ChildEnd end = run_child([] {
        rt::signal(3, say_signal);
        rt::catch_interrupt([](int signo) {
            say_signal(signo);
            rt::raise(3);
            say("|");
        });
        rt::raise(rt::SIGNO_INT);
        rt::exit(0);
    });
    EXPECT_EQ(end.errors, "<2>|<3>");
}

TEST(ConsoleEvents, ControlHandlerTable) {
    struct Case {
        uint32_t event;
        bool handled;
    } cases[] = {{0, true}, {1, true}, {2, false}, {5, false}, {6, false}};
    for (const Case& c : cases) {
        ChildEnd end = run_child([&] {
            rt::signal(rt::SIGNO_INT, say_signal);
            rt::read_interrupted = 0;
            bool handled = rt::console_ctrl_handler(c.event);
            rt::exit((handled ? 1 : 0) | (rt::read_interrupted ? 2 : 0));
        });
        EXPECT_TRUE(end.exited_with(c.handled ? 3 : 0)) << c.event;
        EXPECT_EQ(end.errors, c.handled ? "<2>" : "") << c.event;
    }
}

TEST(ConsoleEvents, IgnoredInterruptStillSetsTheFlag) {
    ChildEnd end = run_child([] {
        rt::signal(rt::SIGNO_INT, rt::HANDLER_IGN);
        bool handled = rt::console_ctrl_handler(0);
        rt::exit(handled && rt::read_interrupted ? 0 : 1);
    });
    EXPECT_TRUE(end.exited_with(0));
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

}  // namespace
