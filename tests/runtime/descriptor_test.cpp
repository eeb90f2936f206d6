/*
 * Exercises the runtime's descriptor layer: opening, reading, writing, seeking, resizing,
 * discarding ranges, duplicating, flag changes, terminal checks and unlinking, along with the
 * growable slot table rt::fd_table of size rt::fd_count and the rewriting of platform codes into
 * rt::errnum. The Descriptor fixture prepares the table with rt::fd_table_init before each test,
 * creates files in a scratch folder, and closes at tear-down every descriptor it recorded through
 * open_kept. Many checks first store UNTOUCHED in rt::errnum, so a success can be shown to leave
 * the number alone. Host-specific expectations branch on ON_WINDOWS or _WIN32, and cases that need
 * POSIX pipes, links or terminals are skipped on Windows.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../runtime/platform/platform.h"
#include "portable.h"
#include "rt/error.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "scratch_files.h"
#include "stdio_impl.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child_process.h"
#endif

namespace {

// Stored in rt::errnum before a call, so an unchanged value afterwards proves the call did not set
// it.
constexpr int UNTOUCHED = 4242;  // an errnum value no call of these tests produces

class Descriptor : public ::testing::Test {
protected:
    // The slot count is never assumed after this call; the ten-slot check runs in a separate
    // program for that reason.
    void SetUp() override { rt::fd_table_init(); }
    void TearDown() override {
        // Only descriptors recorded by open_kept are closed here. A test that closes them itself
        // must clear opened, as the growth and terminal tests do, or they would be closed a second
        // time.
        for (int fd : opened) rt::close(fd);
    }
    // Records only successful descriptors for tear-down. The default mode 0x1B6 is the value the
    // creation test pairs with host mode 0666.
    int open_kept(const std::string& path, int oflag, int mode = 0x1B6) {
        int fd = rt::open(path.c_str(), oflag, mode);
        if (fd >= 0) opened.push_back(fd);
        return fd;
    }
    std::string read_all(int fd) {
        std::string text;
        char buffer[64];
        // Reads 64 bytes at a time from the current position until read returns 0 at the end or a
        // negative failure. A failure part-way therefore just ends the text.
        for (long n; (n = rt::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
        return text;
    }
#ifndef _WIN32
    // A descriptor of this layer over the host descriptor host_fd (another open of the same
    // pipe or file, through the host's descriptor directory).
    int open_host_fd(int host_fd, int oflag) {
        // The result is a separate open of whatever host_fd refers to, so the caller may close
        // host_fd afterwards and keep using the returned descriptor.
        return open_kept("/dev/fd/" + std::to_string(host_fd), oflag);
    }
#endif

    // dir.path(name) gives a path inside this test's scratch folder, and dir.path("") gives the
    // folder itself.
    ScratchDir dir;
    std::vector<int> opened;
};

// In a program of its own: the table of this process may have grown in an earlier test.
TEST(DescriptorTable, StartsWithTenSlotsAndTheStandardHandles) {
    // The child program prints the slot count and the kind of each standard descriptor. Only exit
    // code 0 and that exact line are checked.
    ProgramEnd end = run_program(std::string(TEST_PROG_DIR) + "/fresh_descriptors");
    EXPECT_TRUE(end.exited_with(0));
    // The host's C library writes the line, in text mode on Windows.
    EXPECT_EQ(end.output, std::string("slots=10 0=handle 1=handle 2=handle") + (ON_WINDOWS ? "\r\n" : "\n"));
}

// One row of the open table: whether the file exists first, which flags are passed, which errnum
// must result, and what the file holds afterwards.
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
    // Each case has its own file named after it, so earlier cases leave nothing behind for later
    // ones. For example, "truncate missing" fails with 2 and must not create the file, while
    // "exclusive without create" shows OF_EXCL alone has no effect and the read succeeds.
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
        // A null content means no file may exist afterwards, whether the call failed or not.
        if (c.content)
            EXPECT_EQ(read_host_file(path), c.content) << c.name;
        else
            EXPECT_FALSE(host_file_exists(path)) << c.name;
    }
}

// What a temporary file needs in a folder others may write to.
TEST_F(Descriptor, ExclusiveCreationFollowsNoLinkAndMode0600IsTheOwnersAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "no symbolic links or permission bits to look at";
#else
    const std::string link = dir.path("link"), target = dir.path("target");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // The link points at a missing target. Exclusive creation must refuse the link itself rather
    // than follow it, and the next checks confirm that no target was created.
    EXPECT_EQ(rt::open(link.c_str(), rt::OF_RDWR | rt::OF_CREAT | rt::OF_EXCL, 0x180), -1);
    EXPECT_EQ(rt::errnum, rt::E_ALREADY_EXISTS);
    EXPECT_FALSE(host_file_exists(target));
    // With a zero mask, the host mode equals exactly the bits requested, so 0x180 must give 0600.
    // The old mask is restored after the loop.
    const mode_t old_mask = umask(0);
    const struct {
        int mode;
        mode_t host_mode;
    } cases[] = {{0x180, 0600}, {0x100, 0400}, {0x1B6, 0666}, {0x124, 0444}};
    for (const auto& c : cases) {
        // Each mode gets its own name, since OF_EXCL would fail on a file left by an earlier case.
        const std::string path = dir.path("new" + std::to_string(c.mode));
        EXPECT_GE(open_kept(path, rt::OF_RDWR | rt::OF_CREAT | rt::OF_EXCL, c.mode), 0);
        struct stat status;
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, c.host_mode) << std::hex << c.mode;
    }
    umask(old_mask);
#endif
}

TEST_F(Descriptor, DeviceNamesAreOpenedNeverCreated) {
    // A name ending in a colon counts as a device: it may only be opened. With OF_CREAT it
    // therefore fails with 2, and no file appears.
    std::vector<std::string> paths{dir.path("drive:")};
    // "//./" on a POSIX host is the root, so this name would be an ordinary new file.
    if (!ON_WINDOWS) paths.push_back("//." + dir.path("namespace"));
    for (const std::string& path : paths) {
        rt::errnum = UNTOUCHED;
        EXPECT_EQ(rt::open(path.c_str(), rt::OF_WRONLY | rt::OF_CREAT | rt::OF_TRUNC), -1) << path;
        EXPECT_EQ(rt::errnum, 2) << path;
        EXPECT_FALSE(host_file_exists(path)) << path;
    }
}

TEST_F(Descriptor, OpenFailuresGiveRewrittenErrorNumbers) {
    write_host_file(dir.path("file"), "x");
    // Windows itself says "path not found" for a missing folder.
    struct {
        std::string path;
        int oflag;
        int errnum;
        int windows_errnum;
    } const cases[] = {
        {dir.path(""), rt::OF_RDONLY, 5, 5},                          // a directory
        {dir.path(std::string(300, 'n')), rt::OF_RDONLY, -2, -2},     // 206: name too long
        {dir.path("file/below"), rt::OF_RDONLY, 3, 3},                // a file used as a directory
        {dir.path("none/below"), rt::OF_WRONLY | rt::OF_CREAT, 2, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rt::open(c.path.c_str(), c.oflag), -1) << c.path;
        EXPECT_EQ(rt::errnum, ON_WINDOWS ? c.windows_errnum : c.errnum) << c.path;
    }
}

TEST_F(Descriptor, AppendSeeksToTheEndOnceAtOpen) {
    std::string path = dir.path("log");
    write_host_file(path, "abc");
    int fd = open_kept(path, rt::OF_WRONLY | rt::OF_APPEND);
    // The open moved to the end of "abc", so "de" gives "abcde". The later seek to 0 is honoured,
    // so "X" overwrites the first byte and the file reads "Xbcde".
    EXPECT_EQ(rt::write(fd, "de", 2), 2);
    EXPECT_EQ(rt::lseek(fd, 0, rt::SEEK_FROM_START), 0);
    EXPECT_EQ(rt::write(fd, "X", 1), 1);  // not moved to the end again
    EXPECT_EQ(read_host_file(path), "Xbcde");
}

TEST_F(Descriptor, ReadWriteAndSeekOnAFile) {
    int fd = open_kept(dir.path("data"), rt::OF_RDWR | rt::OF_CREAT);
    EXPECT_EQ(rt::write(fd, "hello", 5), 5);
    // The end is at 5, and -4 from there gives 1, so the rest read is "ello".
    EXPECT_EQ(rt::lseek(fd, 0, rt::SEEK_FROM_END), 5);
    EXPECT_EQ(rt::lseek(fd, -4, rt::SEEK_FROM_CURRENT), 1);
    EXPECT_EQ(read_all(fd), "ello");
    char byte;
    EXPECT_EQ(rt::read(fd, &byte, 1), 0);  // end of file
    // 7 names no known origin, so the seek fails with 87. A negative resulting position also
    // fails, with a number that depends on the host.
    EXPECT_EQ(rt::lseek(fd, 0, 7), -1);
    EXPECT_EQ(rt::errnum, 87);
    EXPECT_EQ(rt::lseek(fd, -1, rt::SEEK_FROM_START), -1);
    EXPECT_EQ(rt::errnum, ON_WINDOWS ? 131 : 87);  // Windows: ERROR_NEGATIVE_SEEK
}

TEST_F(Descriptor, ChsizeCutsAndExtendsAndLeavesThePosition) {
    int fd = open_kept(dir.path("data"), rt::OF_RDWR | rt::OF_CREAT);
    ASSERT_EQ(rt::write(fd, "hello world", 11), 11);
    struct Case {
        int64_t size;
        std::string content;
    } cases[] = {{5, "hello"}, {0, ""}, {3, std::string(3, '\0')}};
    for (const Case& c : cases) {
        EXPECT_EQ(rt::chsize(fd, c.size), 0) << c.size;
        // chsize must leave the position at 11, even when that lies past the new end.
        EXPECT_EQ(rt::lseek(fd, 0, rt::SEEK_FROM_CURRENT), 11) << c.size;
        EXPECT_EQ(rt::lseek(fd, 0, rt::SEEK_FROM_START), 0);
        EXPECT_EQ(read_all(fd), c.content) << c.size;
        // read_all moved the position, so it is set back to 11 before the next case checks it
        // again.
        rt::lseek(fd, 11, rt::SEEK_FROM_START);
    }
    rt::errnum = UNTOUCHED;
    // A negative size is refused with 87.
    EXPECT_EQ(rt::chsize(fd, -1), -1);
    EXPECT_EQ(rt::errnum, 87);
}

TEST_F(Descriptor, ChsizeOfAReadOnlyDescriptorFailsWithFive) {
    std::string path = dir.path("kept");
    int writer = open_kept(path, rt::OF_WRONLY | rt::OF_CREAT);
    ASSERT_EQ(rt::write(writer, "abc", 3), 3);
    int reader = open_kept(path, rt::OF_RDONLY);
    // The position is set to 2 so a failing chsize can be shown to leave it there.
    rt::lseek(reader, 2, rt::SEEK_FROM_START);
    EXPECT_EQ(rt::chsize(reader, 0), -1);
    EXPECT_EQ(rt::errnum, ON_WINDOWS ? 87 : 5);  // the system's code, as wine gives it
    EXPECT_EQ(rt::lseek(reader, 0, rt::SEEK_FROM_CURRENT), 2) << "the position came back";
    // The writer's 3 bytes must survive the refused cut.
    EXPECT_EQ(std::filesystem::file_size(path), 3u);
}

TEST_F(Descriptor, DiscardRangeGivesBackTheDiskAndKeepsSizeAndPosition) {
#ifdef _WIN32
    GTEST_SKIP() << "the blocks a file holds on the disk are read from a POSIX file status";
#else
    std::string path = dir.path("holes");
    int fd = open_kept(path, rt::OF_RDWR | rt::OF_CREAT);
    // 3 MiB of 'x' is written, and the first 2 MiB is then given back.
    const std::string data(3 << 20, 'x');
    ASSERT_EQ(rt::write(fd, data.data(), data.size()), long(data.size()));
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // Skipped rather than failed when the file system cannot release the range.
    if (rt::discard_range(fd, 0, 2 << 20) != 0) GTEST_SKIP() << "the file system keeps the bytes";
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    // st_blocks counts 512-byte units, so the file must hold at least 2 MiB less on disk while
    // st_size stays the same.
    EXPECT_LE(after.st_blocks * 512, before.st_blocks * 512 - (2 << 20));
    EXPECT_EQ(rt::lseek(fd, 0, rt::SEEK_FROM_CURRENT), long(data.size()));
    rt::lseek(fd, 0, rt::SEEK_FROM_START);
    // The released range reads back as 2 MiB of zeros, followed by the untouched 1 MiB of 'x'.
    EXPECT_EQ(read_all(fd), std::string(2 << 20, '\0') + std::string(1 << 20, 'x'));
    rt::errnum = UNTOUCHED;
    // A negative offset is refused with 87.
    EXPECT_EQ(rt::discard_range(fd, -1, 1), -1);
    EXPECT_EQ(rt::errnum, 87);
#endif
}

TEST_F(Descriptor, BadDescriptorsGiveSixEverywhere) {
    int closed = rt::open(dir.path("gone").c_str(), rt::OF_WRONLY | rt::OF_CREAT);
    ASSERT_GE(closed, 0);
    ASSERT_EQ(rt::close(closed), 0);
    char byte = 0;
    // Each call is wrapped to return long so all nine fit one function type. read and write use a
    // single byte.
    const std::function<long(int)> calls[] = {
        [&](int fd) { return rt::read(fd, &byte, 1); },
        [&](int fd) { return rt::write(fd, &byte, 1); },
        [](int fd) { return long(rt::lseek(fd, 0, rt::SEEK_FROM_CURRENT)); },
        [](int fd) { return long(rt::chsize(fd, 0)); },
        [](int fd) { return long(rt::discard_range(fd, 0, 1)); },
        [](int fd) { return long(rt::close(fd)); },
        [](int fd) { return long(rt::dup2(fd, 30)); },
        [](int fd) { return long(rt::fcntl(fd, rt::FC_GETFD)); },
        [](int fd) { return long(rt::isatty(fd)); },
    };
    // The bad values are -1, a slot that was opened and closed, the first index past the table,
    // and one far past it. Each call must return -1 with errnum 6.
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
    // slots is the size before this test opens anything. Opening the same file fills free slots
    // below it, and the first descriptor equal to slots shows the table grew by exactly one.
    int slots = rt::fd_count;
    int fd;
    do fd = open_kept(path, rt::OF_RDONLY);
    while (fd >= 0 && fd < slots);
    EXPECT_EQ(fd, slots);  // the first open that found no free slot
    EXPECT_EQ(rt::fd_count, slots + 1);
    // Closing everything frees the slots, but the count must stay at slots + 1.
    for (int n : opened) rt::close(n);
    opened.clear();
    EXPECT_EQ(rt::fd_count, slots + 1);
}

TEST_F(Descriptor, ASlotWithoutDeviceFailsQuietlyAndIsCopiedAsIs) {
    // Takes a slot holding platform::INVALID_HANDLE directly, without opening anything.
    int n = rt::fd_alloc(platform::INVALID_HANDLE);
    ASSERT_GE(n, 0);
    char byte = 0;
    rt::errnum = UNTOUCHED;
    EXPECT_EQ(rt::read(n, &byte, 1), -1);
    EXPECT_EQ(rt::write(n, &byte, 1), -1);
    // read and write on such a slot return -1 but leave errnum unchanged.
    EXPECT_EQ(rt::errnum, UNTOUCHED);
    int copy = rt::fcntl(n, rt::FC_DUPFD, 0);
    ASSERT_GE(copy, 0);
    // FC_DUPFD copies the handle value, as it is, into the new slot.
    EXPECT_EQ(rt::fd_table[copy], platform::INVALID_HANDLE);
    EXPECT_EQ(rt::close(n), 0);
    EXPECT_EQ(rt::close(copy), 0);
    // After close the slot holds 0, the value the FC_DUPFD test treats as free.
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
    // After "ab" is read, fd is copied into target's slot, replacing the "second" file there.
    // Closing fd leaves the copy, which continues at offset 2 and so reads "cdef".
    EXPECT_EQ(rt::dup2(fd, target), target);
    EXPECT_EQ(rt::close(fd), 0);
    EXPECT_EQ(read_all(target), "cdef");  // the old file is gone from the slot

    // A target past the end grows the table to cover it, so fd_count becomes high + 1.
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
    // FC_DUPFD with 10 must take the lowest slot at or above 10 that holds 0. When all are taken,
    // expected stays at fd_count, the slot a growth adds.
    int expected = 10;
    while (expected < rt::fd_count && rt::fd_table[expected] != 0) ++expected;
    int copy = rt::fcntl(fd, rt::FC_DUPFD, 10);
    EXPECT_EQ(copy, expected);
    opened.push_back(copy);
    EXPECT_EQ(read_all(copy), "abc");
    EXPECT_EQ(rt::fcntl(copy, rt::FC_GETFD), 0);

#ifdef _WIN32
    // On Windows, close-on-exec is the absence of the handle's inherit flag.
    auto host_close_on_exec = [](int n) {
        DWORD flags = 0;
        GetHandleInformation(reinterpret_cast<HANDLE>(rt::fd_table[n]), &flags);
        return (flags & HANDLE_FLAG_INHERIT) == 0;
    };
#else
    // Handles on this host are the host descriptor plus one.
    auto host_close_on_exec = [](int n) {
        return (::fcntl(int(rt::fd_table[n] - 1), F_GETFD) & FD_CLOEXEC) != 0;
    };
#endif
    // FC_SETFD with 0 clears the flag and with FC_CLOEXEC sets it. Each change is checked on the
    // host object itself.
    EXPECT_EQ(rt::fcntl(fd, rt::FC_SETFD, 0), 0);
    EXPECT_FALSE(host_close_on_exec(fd));
    EXPECT_EQ(rt::fcntl(fd, rt::FC_SETFD, rt::FC_CLOEXEC), 0);
    EXPECT_TRUE(host_close_on_exec(fd));
    // Changing the flag must not disturb the file: fd, rewound, still reads all three bytes.
    EXPECT_EQ(rt::lseek(fd, 0, rt::SEEK_FROM_START), 0);
    EXPECT_EQ(read_all(fd), "abc");

    // 5 as an unknown command, and FC_DUPFD with a negative lower bound, both fail with errnum 1.
    for (auto [cmd, arg] : {std::pair{5, 0}, std::pair{rt::FC_DUPFD, -1}}) {
        EXPECT_EQ(rt::fcntl(fd, cmd, arg), -1);
        EXPECT_EQ(rt::errnum, 1);
    }
}

TEST_F(Descriptor, IsattyTellsConsolesFromFiles) {
    // A plain new file must give 0 on every host, before the terminal part.
    EXPECT_EQ(rt::isatty(open_kept(dir.path("plain"), rt::OF_WRONLY | rt::OF_CREAT)), 0);
#ifdef _WIN32
    GTEST_SKIP() << "no pseudo-terminal on Windows";
#else
    // A pseudo-terminal pair is made. Opening its other side by the name from ptsname gives a
    // descriptor for which isatty must return 1.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    EXPECT_EQ(rt::isatty(open_kept(ptsname(master), rt::OF_RDWR)), 1);
    // The kept descriptors are closed and forgotten before the master side is closed, so tear-down
    // does not close them again.
    for (int fd : opened) rt::close(fd);
    opened.clear();
    ::close(master);
#endif
}

#ifdef _WIN32
// The pipes of these tests are opened by their /dev/fd names.
TEST_F(Descriptor, PipesAreOpenedByTheirPosixNames) { GTEST_SKIP() << "no /dev/fd on Windows"; }
#else
TEST_F(Descriptor, PipesRefuseSeeksAndEndWhenTheWriterCloses) {
    int host[2];
    ASSERT_EQ(pipe(host), 0);
    // The layer gets its own open of the read end, so the host's read end can be closed and the
    // pipe is then read only through fd.
    int fd = open_host_fd(host[0], rt::OF_RDONLY);
    ::close(host[0]);
    ASSERT_EQ(::write(host[1], "ab", 2), 2);
    // A pipe has no position, so seeking fails with E_ILLEGAL_SEEK even while data waits.
    EXPECT_EQ(rt::lseek(fd, 0, rt::SEEK_FROM_CURRENT), -1);
    EXPECT_EQ(rt::errnum, rt::E_ILLEGAL_SEEK);
    ::close(host[1]);
    // Once the only writer is closed, read_all gets the two waiting bytes, and the next read
    // returns 0 for the end.
    EXPECT_EQ(read_all(fd), "ab");
    char byte;
    EXPECT_EQ(rt::read(fd, &byte, 1), 0);
}

// Counts calls of count_pipe_signal, the handler installed for the runtime's SIGNO_PIPE.
int pipe_signals = 0;
void count_pipe_signal(int) { ++pipe_signals; }

TEST_F(Descriptor, WriteToAPipeWithoutReaderRaisesSigpipeThenFailsWith109) {
    int host[2];
    ASSERT_EQ(pipe(host), 0);
    // Both host ends are closed, so fd holds the only write end and no reader is left.
    int fd = open_host_fd(host[1], rt::OF_WRONLY);
    ::close(host[0]);
    ::close(host[1]);
    platform::process_start();  // the host's own SIGPIPE is ignored
    pipe_signals = 0;           // a repeated run starts afresh
    // The runtime's SIGPIPE goes to the counter only for the one write, and the previous handler
    // is put back right after it.
    rt::SignalHandler old = rt::signal(rt::SIGNO_PIPE, count_pipe_signal);
    EXPECT_EQ(rt::write(fd, "x", 1), -1);
    rt::signal(rt::SIGNO_PIPE, old);
    // The write must raise the signal once through the runtime and then fail with 109.
    EXPECT_EQ(pipe_signals, 1);
    EXPECT_EQ(rt::errnum, 109);
}

TEST_F(Descriptor, WriteToAPipeWithoutReaderEndsTheProcessByDefault) {
    // Runs in a child because the default action ends the process: with no reader, the write must
    // kill the child by SIGPIPE. If the pipe cannot be made, the body returns, the child exits
    // with CHILD_RETURNED, and the check fails.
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
#endif

TEST_F(Descriptor, UnlinkRemovesReadOnlyFilesAndReportsWhyNot) {
    std::string path = dir.path("locked");
    write_host_file(path, "x");
    // The file is made read-only first, and rt::unlink must still remove it. A second unlink of
    // the removed file gives 2, and the folder itself gives 5.
    std::filesystem::permissions(path, std::filesystem::perms(0444));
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
    // Each code is stored as the platform's last error. map_win32_error reads it, returns -1 and
    // sets errnum: 123 and 161 become 2, 206 becomes -2, 267 becomes 3, and 80 becomes 183, while
    // 5, 109 and 1106 pass through.
    for (auto [code, number] : cases) {
        platform::set_last_error(code);
        EXPECT_EQ(rt::map_win32_error(), -1);
        EXPECT_EQ(rt::errnum, number) << code;
    }
}

TEST(ErrorMapping, SystemMessageGivesTheTextOfTheErrnoBehindACode) {
    if (ON_WINDOWS) GTEST_SKIP() << "the texts are the system's own on Windows";
    char text[256];
    // system_message fills text with the host's wording for a code, or with an empty string when
    // there is none, as codes 0 and 99999 show.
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
    // Setting the last error directly makes 5 read as EACCES instead of the EISDIR left by the
    // failed open.
    platform::set_last_error(5);
    EXPECT_EQ(message(5), std::strerror(EACCES));

    // A five-byte buffer keeps the first four characters and the terminator.
    char small[5];
    platform::system_message(2, small, sizeof small);
    EXPECT_EQ(std::string(small), std::string(std::strerror(ENOENT)).substr(0, 4));
}

}  // namespace
