// Runs a piece of a test in a forked child and reports how the child ended, with what it
// wrote to descriptor 2. The child never returns into the test framework.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

struct ChildEnd {
    int status;          // waitpid status
    std::string errors;  // what the child wrote to descriptor 2

    bool exited_with(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
    bool killed_by(int signo) const { return WIFSIGNALED(status) && WTERMSIG(status) == signo; }
};

inline constexpr int CHILD_RETURNED = 0x7D;  // the body returned instead of ending the process

// parent, when given, runs in the test while the child lives, with the child's process id.
inline ChildEnd run_child(const std::function<void()>& body,
                          const std::function<void(pid_t)>& parent = {}) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) std::abort();
    pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], 2);
        close(pipe_fds[1]);
        body();
        _exit(CHILD_RETURNED);
    }
    close(pipe_fds[1]);
    if (parent) parent(pid);
    ChildEnd end{0, {}};
    char buffer[512];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) end.errors.append(buffer, n);
    close(pipe_fds[0]);
    waitpid(pid, &end.status, 0);
    return end;
}
