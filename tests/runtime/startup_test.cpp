#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string kShow = std::string(TEST_PROG_DIR) + "/show_startup";

struct Child {
    std::string out;
    int status;
};

// Writes an argument block naming pid (0: the child's own) to a file and hands its
// descriptor over in ZEQARGS.
std::vector<char> make_block(uint32_t pid, const std::vector<std::string>& args) {
    std::vector<char> block(20, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) block[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(8, pid);
    put(16, static_cast<uint32_t>(args.size()));
    for (const auto& a : args) block.insert(block.end(), a.c_str(), a.c_str() + a.size() + 1);
    return block;
}

// Runs show_startup with args and env; with a block, the child's pid is written into it
// (unless other_pid is set) and its descriptor handed over as ZEQARGS.
Child run(const std::vector<std::string>& args, std::vector<std::string> env,
          const std::vector<std::string>* block_args = nullptr, bool other_pid = false) {
    int pipefd[2];
    EXPECT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        if (block_args) {
            FILE* f = std::tmpfile();
            auto block = make_block(other_pid ? getppid() : getpid(), *block_args);
            std::fwrite(block.data(), 1, block.size(), f);
            std::fflush(f);
            int fd = dup(fileno(f));
            char value[32];
            std::snprintf(value, sizeof value, "ZEQARGS=%x", fd);
            env.push_back(value);
        }
        std::vector<char*> argv{const_cast<char*>(kShow.c_str())}, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        argv.push_back(nullptr), envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(99);
    }
    close(pipefd[1]);
    Child c;
    char buf[4096];
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) c.out.append(buf, n);
    close(pipefd[0]);
    waitpid(pid, &c.status, 0);
    return c;
}

TEST(Startup, EnvironmentLosesHandOverEntriesAndKeepsOnePathLast) {
    Child c = run({"a"}, {"=C:=C:\\work", "Path=C:\\bin", "HOME=/h", "PATH=D:\\x", "~ignored", "path=lower", "X=1"});
    EXPECT_EQ(c.out, "argc=2\narg=" + kShow + "\narg=a\nenv=HOME=/h\nenv=X=1\nenv=PATH=D:\\x\n");
    EXPECT_TRUE(WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0);
}

TEST(Startup, MixedCasePathComesBackSpeltPath) {
    EXPECT_EQ(run({}, {"Path=C:\\bin", "A=b"}).out, "argc=1\narg=" + kShow + "\nenv=A=b\nenv=PATH=C:\\bin\n");
    EXPECT_EQ(run({}, {"path=C:\\bin", "A=b"}).out, "argc=1\narg=" + kShow + "\nenv=A=b\n");
}

TEST(Startup, ArgumentBlockForThisProcessReplacesTheArguments) {
    std::vector<std::string> handed{"sort", "a b", "*.c"};
    Child c = run({"ignored"}, {"A=1"}, &handed);
    EXPECT_EQ(c.out, "argc=3\narg=sort\narg=a b\narg=*.c\nenv=A=1\n");
}

TEST(Startup, ArgumentBlockOfAnotherProcessIsIgnored) {
    std::vector<std::string> handed{"sort", "x"};
    Child c = run({"mine"}, {"A=1"}, &handed, true);
    EXPECT_EQ(c.out, "argc=2\narg=" + kShow + "\narg=mine\nenv=A=1\n");
}

TEST(Startup, BadHandOverValueIsIgnored) {
    Child c = run({"mine"}, {"ZEQARGS=zz", "A=1"});
    EXPECT_EQ(c.out, "argc=2\narg=" + kShow + "\narg=mine\nenv=A=1\n");
}

}  // namespace
