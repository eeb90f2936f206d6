#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../runtime/platform/platform.h"
#include "child_process.h"
#include "rt/error.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "scratch_files.h"
#include "stdio_impl.h"

namespace {

constexpr int UNTOUCHED = 4242;  // an errnum value no call of these tests produces

class Descriptor : public ::testing::Test {
protected:
    void SetUp() override { rt::fd_table_init(); }
    void TearDown() override {
        for (int fd : opened) rt::close(fd);
    }
    int open_kept(const std::string& path, int oflag) {
        int fd = rt::open(path.c_str(), oflag);
        if (fd >= 0) opened.push_back(fd);
        return fd;
    }
    std::string read_all(int fd) {
        std::string text;
        char buffer[64];
        for (long n; (n = rt::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
        return text;
    }
    // A descriptor of this layer over the host descriptor host_fd (another open of the same
    // pipe or file, through the host's descriptor directory).
    int open_host_fd(int host_fd, int oflag) {
        return open_kept("/dev/fd/" + std::to_string(host_fd), oflag);
    }

    ScratchDir dir;
    std::vector<int> opened;
};

// In a program of its own: the table of this process may have grown in an earlier test.
TEST(DescriptorTable, StartsWithTenSlotsAndTheStandardHandles) {
    FILE* child = popen(TEST_PROG_DIR "/fresh_descriptors", "r");
    ASSERT_NE(child, nullptr);
    char line[128] = "";
    EXPECT_NE(fgets(line, sizeof line, child), nullptr);
    EXPECT_EQ(pclose(child), 0);
    EXPECT_STREQ(line, "slots=10 0=handle 1=handle 2=handle\n");
}

struct OpenCase {
    const char* name;
    bool exists;  // the file holds "old" before the call
    int oflag;
    int errnum;             // 0: the call succeeds
    const char* content;    // the file afterwards; null when it must not exist
};

TEST_F(Descriptor, OpenMapsFlagsOntoDispositions) {
    const OpenCase cases[] = {
        {"read existing", true, rt::OF_RDONLY, 0, "old"},
        {"read missing", false, rt::OF_RDONLY, 2, nullptr},
        {"create missing", false, rt::OF_WRONLY | rt::OF_CREAT, 0, ""},
        {"create keeps existing", true, rt::OF_WRONLY | rt::OF_CREAT, 0, "old"},
        {"truncate existing", true, rt::OF_WRONLY | rt::OF_TRUNC, 0, ""},
        {"truncate missing", false, rt::OF_WRONLY | rt::OF_TRUNC, 2, nullptr},
        {"create and truncate", true, rt::OF_RDWR | rt::OF_CREAT | rt::OF_TRUNC, 0, ""},
        {"exclusive on existing", true, rt::OF_WRONLY | rt::OF_CREAT | rt::OF_EXCL, 183, "old"},
        {"exclusive on missing", false, rt::OF_WRONLY | rt::OF_CREAT | rt::OF_EXCL, 0, ""},
        {"exclusive without create", true, rt::OF_RDONLY | rt::OF_EXCL, 0, "old"},
    };
    for (const OpenCase& c : cases) {
        std::string path = dir.path(c.name);
        if (c.exists) write_host_file(path, "old");
        rt::errnum = UNTOUCHED;
        int fd = rt::open(path.c_str(), c.oflag);
        if (c.errnum == 0) {
            EXPECT_GE(fd, 0) << c.name;
            EXPECT_EQ(rt::errnum, UNTOUCHED) << c.name;
            EXPECT_EQ(rt::close(fd), 0) << c.name;
        } else {
            EXPECT_EQ(fd, -1) << c.name;
            EXPECT_EQ(rt::errnum, c.errnum) << c.name;
        }
        if (c.content)
            EXPECT_EQ(read_host_file(path), c.content) << c.name;
        else
            EXPECT_FALSE(host_file_exists(path)) << c.name;
    }
}

TEST_F(Descriptor, DeviceNamesAreOpenedNeverCreated) {
    // "//./" on this host is the root, so the second name would be an ordinary new file.
    for (std::string path : {dir.path("drive:"), "//." + dir.path("namespace")}) {
        rt::errnum = UNTOUCHED;
        EXPECT_EQ(rt::open(path.c_str(), rt::OF_WRONLY | rt::OF_CREAT | rt::OF_TRUNC), -1) << path;
        EXPECT_EQ(rt::errnum, 2) << path;
        EXPECT_FALSE(host_file_exists(path)) << path;
    }
}

TEST_F(Descriptor, OpenFailuresGiveRewrittenErrorNumbers) {
    write_host_file(dir.path("file"), "x");
    struct {
        std::string path;
        int oflag;
        int errnum;
    } const cases[] = {
        {dir.path(""), rt::OF_RDONLY, 5},                          // a directory
        {dir.path(std::string(300, 'n')), rt::OF_RDONLY, -2},      // 206: name too long
        {dir.path("file/below"), rt::OF_RDONLY, 3},                // a file used as a directory
        {dir.path("none/below"), rt::OF_WRONLY | rt::OF_CREAT, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rt::open(c.path.c_str(), c.oflag), -1) << c.path;
        EXPECT_EQ(rt::errnum, c.errnum) << c.path;
    }
}

TEST_F(Descriptor, AppendSeeksToTheEndOnceAtOpen) {
    std::string path = dir.path("log");
    write_host_file(path, "abc");
    int fd = open_kept(path, rt::OF_WRONLY | rt::OF_APPEND);
    EXPECT_EQ(rt::write(fd, "de", 2), 2);
    EXPECT_EQ(rt::lseek(fd, 0, rt::SEEK_FROM_START), 0);
    EXPECT_EQ(rt::write(fd, "X", 1), 1);  // not moved to the end again
    EXPECT_EQ(read_host_file(path), "Xbcde");
}

TEST_F(Descriptor, ReadWriteAndSeekOnAFile) {
    int fd = open_kept(dir.path("data"), rt::OF_RDWR | rt::OF_CREAT);
    EXPECT_EQ(rt::write(fd, "hello", 5), 5);
    EXPECT_EQ(rt::lseek(fd, 0, rt::SEEK_FROM_END), 5);
    EXPECT_EQ(rt::lseek(fd, -4, rt::SEEK_FROM_CURRENT), 1);
    EXPECT_EQ(read_all(fd), "ello");
    char byte;
    EXPECT_EQ(rt::read(fd, &byte, 1), 0);  // end of file
    EXPECT_EQ(rt::lseek(fd, 0, 7), -1);
    EXPECT_EQ(rt::errnum, 87);
    EXPECT_EQ(rt::lseek(fd, -1, rt::SEEK_FROM_START), -1);
    EXPECT_EQ(rt::errnum, 87);
}

TEST_F(Descriptor, BadDescriptorsGiveSixEverywhere) {
    int closed = rt::open(dir.path("gone").c_str(), rt::OF_WRONLY | rt::OF_CREAT);
    ASSERT_GE(closed, 0);
    ASSERT_EQ(rt::close(closed), 0);
    char byte = 0;
    const std::function<long(int)> calls[] = {
        [&](int fd) { return rt::read(fd, &byte, 1); },
        [&](int fd) { return rt::write(fd, &byte, 1); },
        [](int fd) { return long(rt::lseek(fd, 0, rt::SEEK_FROM_CURRENT)); },
        [](int fd) { return long(rt::close(fd)); },
        [](int fd) { return long(rt::dup2(fd, 30)); },
        [](int fd) { return long(rt::fcntl(fd, rt::FC_GETFD)); },
        [](int fd) { return long(rt::isatty(fd)); },
    };
    for (int fd : {-1, closed, rt::fd_count, rt::fd_count + 100}) {
        for (size_t i = 0; i < std::size(calls); ++i) {
            rt::errnum = UNTOUCHED;
            EXPECT_EQ(calls[i](fd), -1) << "call " << i << " fd " << fd;
            EXPECT_EQ(rt::errnum, 6) << "call " << i << " fd " << fd;
        }
    }
}

TEST_F(Descriptor, TheTableGrowsByOneSlotWhenFullAndNeverShrinks) {
    std::string path = dir.path("many");
    write_host_file(path, "");
    int slots = rt::fd_count;
    int fd;
    do fd = open_kept(path, rt::OF_RDONLY);
    while (fd >= 0 && fd < slots);
    EXPECT_EQ(fd, slots);  // the first open that found no free slot
    EXPECT_EQ(rt::fd_count, slots + 1);
    for (int n : opened) rt::close(n);
    opened.clear();
    EXPECT_EQ(rt::fd_count, slots + 1);
}

TEST_F(Descriptor, ASlotWithoutDeviceFailsQuietlyAndIsCopiedAsIs) {
    int n = rt::fd_alloc(platform::INVALID_HANDLE);
    ASSERT_GE(n, 0);
    char byte = 0;
    rt::errnum = UNTOUCHED;
    EXPECT_EQ(rt::read(n, &byte, 1), -1);
    EXPECT_EQ(rt::write(n, &byte, 1), -1);
    EXPECT_EQ(rt::errnum, UNTOUCHED);
    int copy = rt::fcntl(n, rt::FC_DUPFD, 0);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(rt::fd_table[copy], platform::INVALID_HANDLE);
    EXPECT_EQ(rt::close(n), 0);
    EXPECT_EQ(rt::close(copy), 0);
    EXPECT_EQ(rt::fd_table[n], 0);
}

TEST_F(Descriptor, Dup2SharesThePositionAndReplacesWhatTheTargetHeld) {
    std::string first = dir.path("first"), second = dir.path("second");
    write_host_file(first, "abcdef");
    write_host_file(second, "xyz");
    int fd = rt::open(first.c_str(), rt::OF_RDONLY);
    int target = open_kept(second, rt::OF_RDONLY);
    char two[2];
    ASSERT_EQ(rt::read(fd, two, 2), 2);
    EXPECT_EQ(rt::dup2(fd, target), target);
    EXPECT_EQ(rt::close(fd), 0);
    EXPECT_EQ(read_all(target), "cdef");  // the old file is gone from the slot

    int high = rt::fd_count + 5;
    EXPECT_EQ(rt::dup2(target, high), high);
    EXPECT_EQ(rt::fd_count, high + 1);
    EXPECT_EQ(rt::close(high), 0);
    EXPECT_EQ(rt::dup2(target, -1), -1);
    EXPECT_EQ(rt::errnum, 6);
}

TEST_F(Descriptor, FcntlDuplicatesAndSetsCloseOnExec) {
    std::string path = dir.path("shared");
    write_host_file(path, "abc");
    int fd = open_kept(path, rt::OF_RDONLY);
    int expected = 10;
    while (expected < rt::fd_count && rt::fd_table[expected] != 0) ++expected;
    int copy = rt::fcntl(fd, rt::FC_DUPFD, 10);
    EXPECT_EQ(copy, expected);
    opened.push_back(copy);
    EXPECT_EQ(read_all(copy), "abc");
    EXPECT_EQ(rt::fcntl(copy, rt::FC_GETFD), 0);

    // Handles on this host are the host descriptor plus one.
    auto host_close_on_exec = [](int n) {
        return (::fcntl(int(rt::fd_table[n] - 1), F_GETFD) & FD_CLOEXEC) != 0;
    };
    EXPECT_EQ(rt::fcntl(fd, rt::FC_SETFD, 0), 0);
    EXPECT_FALSE(host_close_on_exec(fd));
    EXPECT_EQ(rt::fcntl(fd, rt::FC_SETFD, rt::FC_CLOEXEC), 0);
    EXPECT_TRUE(host_close_on_exec(fd));
    EXPECT_EQ(rt::lseek(fd, 0, rt::SEEK_FROM_START), 0);
    EXPECT_EQ(read_all(fd), "abc");

    for (auto [cmd, arg] : {std::pair{5, 0}, std::pair{rt::FC_DUPFD, -1}}) {
        EXPECT_EQ(rt::fcntl(fd, cmd, arg), -1);
        EXPECT_EQ(rt::errnum, 1);
    }
}

TEST_F(Descriptor, IsattyTellsConsolesFromFiles) {
    EXPECT_EQ(rt::isatty(open_kept(dir.path("plain"), rt::OF_WRONLY | rt::OF_CREAT)), 0);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    EXPECT_EQ(rt::isatty(open_kept(ptsname(master), rt::OF_RDWR)), 1);
    for (int fd : opened) rt::close(fd);
    opened.clear();
    ::close(master);
}

TEST_F(Descriptor, PipesRefuseSeeksAndEndWhenTheWriterCloses) {
    int host[2];
    ASSERT_EQ(pipe(host), 0);
    int fd = open_host_fd(host[0], rt::OF_RDONLY);
    ::close(host[0]);
    ASSERT_EQ(::write(host[1], "ab", 2), 2);
    EXPECT_EQ(rt::lseek(fd, 0, rt::SEEK_FROM_CURRENT), -1);
    EXPECT_EQ(rt::errnum, rt::E_ILLEGAL_SEEK);
    ::close(host[1]);
    EXPECT_EQ(read_all(fd), "ab");
    char byte;
    EXPECT_EQ(rt::read(fd, &byte, 1), 0);
}

int pipe_signals = 0;
void count_pipe_signal(int) { ++pipe_signals; }

TEST_F(Descriptor, WriteToAPipeWithoutReaderRaisesSigpipeThenFailsWith109) {
    int host[2];
    ASSERT_EQ(pipe(host), 0);
    int fd = open_host_fd(host[1], rt::OF_WRONLY);
    ::close(host[0]);
    ::close(host[1]);
    platform::process_start();  // the host's own SIGPIPE is ignored
    rt::SignalHandler old = rt::signal(rt::SIGNO_PIPE, count_pipe_signal);
    EXPECT_EQ(rt::write(fd, "x", 1), -1);
    rt::signal(rt::SIGNO_PIPE, old);
    EXPECT_EQ(pipe_signals, 1);
    EXPECT_EQ(rt::errnum, 109);
}

TEST_F(Descriptor, WriteToAPipeWithoutReaderEndsTheProcessByDefault) {
    ChildEnd end = run_child([] {
        int host[2];
        if (pipe(host) != 0) return;
        platform::process_start();
        int fd = rt::open(("/dev/fd/" + std::to_string(host[1])).c_str(), rt::OF_WRONLY);
        ::close(host[0]);
        rt::write(fd, "x", 1);
    });
    EXPECT_TRUE(end.killed_by(SIGPIPE)) << end.status;
}

TEST_F(Descriptor, UnlinkRemovesReadOnlyFilesAndReportsWhyNot) {
    std::string path = dir.path("locked");
    write_host_file(path, "x");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(rt::unlink(path.c_str()), 0);
    EXPECT_FALSE(host_file_exists(path));
    EXPECT_EQ(rt::unlink(path.c_str()), -1);
    EXPECT_EQ(rt::errnum, 2);
    EXPECT_EQ(rt::unlink(dir.path("").c_str()), -1);
    EXPECT_EQ(rt::errnum, 5);
}

TEST(ErrorMapping, FiveWindowsCodesAreRewritten) {
    const std::pair<uint32_t, int> cases[] = {
        {123, 2}, {161, 2}, {206, -2}, {267, 3}, {80, 183},  // the rewrites
        {5, 5},   {109, 109}, {1106, 1106},                  // kept as they are
    };
    for (auto [code, number] : cases) {
        platform::set_last_error(code);
        EXPECT_EQ(rt::map_win32_error(), -1);
        EXPECT_EQ(rt::errnum, number) << code;
    }
}

TEST(ErrorMapping, SystemMessageGivesTheTextOfTheErrnoBehindACode) {
    char text[256];
    auto message = [&](uint32_t code) {
        platform::system_message(code, text, sizeof text);
        return std::string(text);
    };
    EXPECT_EQ(message(2), std::strerror(ENOENT));
    EXPECT_EQ(message(6), std::strerror(EBADF));
    EXPECT_EQ(message(0), "");
    EXPECT_EQ(message(99999), "");
    // A code that several errno values share reads as the one that produced it.
    EXPECT_EQ(rt::open("/", rt::OF_RDONLY), -1);
    EXPECT_EQ(rt::errnum, 5);
    EXPECT_EQ(message(5), std::strerror(EISDIR));
    platform::set_last_error(5);
    EXPECT_EQ(message(5), std::strerror(EACCES));

    char small[5];
    platform::system_message(2, small, sizeof small);
    EXPECT_EQ(std::string(small), std::string(std::strerror(ENOENT)).substr(0, 4));
}

}  // namespace
