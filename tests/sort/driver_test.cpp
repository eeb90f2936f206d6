// The sort program as a process: a console interrupt while it waits for more input, or a
// broken output pipe, removes its temporary files and ends it by that signal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "portable.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const std::string SORT = std::string(TEST_PROG_DIR) + "/../sort/sort";

struct Folder {
    fs::path path;
    Folder() : path(make_scratch_folder("sort_driver_test.")) { fs::create_directory(path / "tmp"); }
    ~Folder() { fs::remove_all(path); }
    size_t temp_files() const {
        return size_t(std::distance(fs::directory_iterator(path / "tmp"), fs::directory_iterator()));
    }
};

#ifndef _WIN32
// Starts sort in folder with standard input from in and standard output to out (-1: none).
pid_t start_sort(const Folder& folder, const std::vector<std::string>& args, int in, int out) {
    pid_t pid = fork();
    if (pid == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(out >= 0 ? out : quiet, 1);
        dup2(quiet, 2);
        if (chdir(folder.path.c_str()) != 0) _exit(126);
        setenv("TMPDIR", (folder.path / "tmp").c_str(), 1);
        std::vector<std::string> words = program_words(SORT);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Starts sort reading a pipe that stays open; returns the pipe's write end in *input.
pid_t start_sort_on_pipe(const Folder& folder, const std::vector<std::string>& args, int* input) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    pid_t pid = start_sort(folder, args, fds[0], -1);
    close(fds[0]);
    *input = fds[1];
    return pid;
}

// Waits (at most ten seconds) until the folder holds count temporary files.
bool wait_for_temp_files(const Folder& folder, size_t count) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (folder.temp_files() < count) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::yield();
    }
    return true;
}

int interrupt_and_wait(pid_t pid) {
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(Interrupt, RemovesTheOutputFileOfMinusOAndEndsBySigint) {
    Folder folder;
    int input;
    pid_t pid = start_sort_on_pipe(folder, {"-o", "out"}, &input);
    ASSERT_TRUE(wait_for_temp_files(folder, 1));
    ASSERT_EQ(write(input, "b\na\n", 4), 4);
    int status = interrupt_and_wait(pid);
    close(input);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(folder.temp_files(), 0u);
    EXPECT_FALSE(fs::exists(folder.path / "out"));
}

TEST(Interrupt, RemovesTheTapesOfRunsAlreadyWritten) {
    Folder folder;
    int input;
    pid_t pid = start_sort_on_pipe(folder, {"-y2", "-z100", "-o", "out"}, &input);
    std::string block;
    for (int j = 0; j < 600; ++j) block += std::to_string(100000 + j) + "\n";  // 4200 bytes
    ASSERT_EQ(write(input, block.data(), block.size()), ssize_t(block.size()));
    ASSERT_TRUE(wait_for_temp_files(folder, 3));  // -o output, tapes 0 and 1 (2048 bytes each)
    int status = interrupt_and_wait(pid);
    close(input);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(folder.temp_files(), 0u);
}

TEST(Interrupt, VerbosityThreeKeepsTheTemporaryFiles) {
    Folder folder;
    int input;
    pid_t pid = start_sort_on_pipe(folder, {"-VVV", "-o", "out"}, &input);
    ASSERT_TRUE(wait_for_temp_files(folder, 1));
    int status = interrupt_and_wait(pid);
    close(input);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(folder.temp_files(), 1u);
}

#else
// The console interrupt of a Windows program is sent by tests/windows/interrupt_cleanup.sh.
TEST(Interrupt, IsSentToWindowsProgramsByTheWineScript) {
    GTEST_SKIP() << "a console interrupt reaches a Windows program under wine only from the shell";
}
#endif

TEST(BrokenPipe, RemovesTheTemporaryFilesAndEndsBySigpipe) {
    // The system gives ERROR_NO_DATA for a pipe whose reader has gone, which is no broken
    // pipe to the layer: the program reports a write error instead.
    if (ON_WINDOWS) GTEST_SKIP() << "a Windows pipe without reader fails a write with ERROR_NO_DATA";
    Folder folder;
    std::string text;
    for (int j = 0; j < 600; ++j) text += std::to_string(100999 - j) + "\n";  // runs on tapes
    std::ofstream(folder.path / "in", std::ios::binary) << text;
    ProgramStart start{{"-y2", "-z100", "in"}, {"TMPDIR=" + (folder.path / "tmp").string()}, folder.path.string(), ""};
    start.output_unread = true;
    ProgramEnd end = run_program(SORT, start);
#ifndef _WIN32
    EXPECT_TRUE(end.killed_by(SIGPIPE)) << end.status;
#endif
    EXPECT_EQ(folder.temp_files(), 0u);
}

}  // namespace
