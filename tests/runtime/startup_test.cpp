#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "portable.h"
#include "process_child.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32

using Strings = std::vector<std::string>;

const std::string kShow = std::string(TEST_PROG_DIR) + "/show_startup";

enum class Block { None, Ours, Other, Truncated };

// An argument block: process id at 8, count at 16, the strings from 20. Truncated drops the
// last string's NUL, so that string runs off the end of the block.
std::string make_block(uint32_t pid, const Strings& args, Block kind) {
    std::string block(20, '\0');
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) block[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(8, pid);
    put(16, static_cast<uint32_t>(args.size()));
    for (const auto& a : args) block.append(a.c_str(), a.size() + 1);
    if (kind == Block::Truncated) block.pop_back();
    return block;
}

// Runs show_startup with args after the program name and env, in which an "@" stands for the
// hex descriptor of a file holding the block (written with the child's own process id unless
// the kind is Other). Returns what it printed.
std::string run(const Strings& args, Strings env, Block kind, const Strings& block_args) {
    int pipefd[2];
    EXPECT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        if (kind != Block::None) {
            FILE* f = std::tmpfile();
            std::string block = make_block(kind == Block::Other ? getppid() : getpid(), block_args, kind);
            std::fwrite(block.data(), 1, block.size(), f);
            std::fflush(f);
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", fileno(f));
            for (auto& e : env) {
                if (auto at = e.find('@'); at != std::string::npos) e.replace(at, 1, hex);
            }
        }
        std::vector<std::string> words = program_words(kShow);
        std::vector<char*> argv, envp;
        for (auto& w : words) argv.push_back(w.data());
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        argv.push_back(nullptr), envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(99);
    }
    close(pipefd[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return out;
}

// What show_startup prints for main's arguments and environment ("@PROG": its own path).
std::string shown(const Strings& argv, const Strings& env) {
    std::string out = "argc=" + std::to_string(argv.size()) + "\n";
    for (const auto& a : argv) out += "arg=" + (a == "@PROG" ? kShow : a) + "\n";
    std::string path = "(none)";
    for (const auto& e : env) {
        out += "env=" + e + "\n";
        if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
    }
    return out + "getenv(PATH)=" + path + "\n";
}

struct Row {
    const char* name;
    Strings args, env;
    Block block;
    Strings block_args;
    Strings want_argv, want_env;
};

const Row rows[] = {
    {"drops = ~ and path entries, last PATH= comes back last",
     {"a"}, {"PATH=/early", "=C:=C:\\work", "Path=C:\\bin", "HOME=/h", "PATH=D:\\x", "~ignored", "path=lower", "X=1"},
     Block::None, {}, {"@PROG", "a"}, {"HOME=/h", "X=1", "PATH=D:\\x"}},
    {"Path= alone comes back spelt PATH, and getenv finds it",
     {}, {"Path=C:\\bin", "A=b"}, Block::None, {}, {"@PROG"}, {"A=b", "PATH=C:\\bin"}},
    {"an all-lower-case path variable is lost",
     {}, {"path=C:\\bin", "A=b"}, Block::None, {}, {"@PROG"}, {"A=b"}},
    {"a block for this process replaces the arguments",
     {"ignored"}, {"ZEQARGS=0x@", "A=1"}, Block::Ours, {"sort", "a b", "*.c"}, {"sort", "a b", "*.c"}, {"A=1"}},
    {"a block with no strings gives an empty vector",
     {"ignored"}, {"ZEQARGS=@"}, Block::Ours, {}, {}, {}},
    {"a block of another process is ignored",
     {"mine"}, {"A=1", "ZEQARGS=@"}, Block::Other, {"sort", "x"}, {"@PROG", "mine"}, {"A=1"}},
    {"a later ZEQARGS that fails discards the block",
     {"mine"}, {"ZEQARGS=@", "ZEQARGS=zz", "A=1"}, Block::Ours, {"sort", "x"}, {"@PROG", "mine"}, {"A=1"}},
    {"a value that is not a descriptor is ignored",
     {"mine"}, {"ZEQARGS=zz", "A=1"}, Block::None, {}, {"@PROG", "mine"}, {"A=1"}},
    {"a block whose strings run past its end is ignored",
     {"mine"}, {"ZEQARGS=@"}, Block::Truncated, {"sort", "x"}, {"@PROG", "mine"}, {}},
};

#endif

TEST(Startup, EnvironmentAndArgumentSources) {
#ifdef _WIN32
    GTEST_SKIP() << "show_startup is started with a POSIX environment and an argument block file";
#else
    // qemu-user hands a program its environment in an order of its own: the order of the
    // entries the start-up keeps cannot be seen through it.
    const bool emulated = program_words(kShow).size() > 1;
    for (const Row& r : rows) {
        if (emulated && r.want_env.size() > 2) continue;
        EXPECT_EQ(run(r.args, r.env, r.block, r.block_args), shown(r.want_argv, r.want_env)) << r.name;
    }
#endif
}

TEST(Startup, FailureWritesTheMessageAndEnds127) {
    ProgramEnd end = run_process_child({"startup-fail"});
    EXPECT_EQ(end.errors, "_main: environment allocation error.\n");
    EXPECT_TRUE(end.exited_with(127));
}

}  // namespace
