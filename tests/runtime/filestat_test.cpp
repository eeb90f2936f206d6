#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "portable.h"
#include "rt/error.h"
#include "rt/stat.h"
#include "stat_impl.h"

namespace {

namespace fs = std::filesystem;

// wine keeps no read-only attribute on a folder.
constexpr bool READ_ONLY_FOLDERS = !ON_WINDOWS;

class FileStatus : public testing::Test {
protected:
    std::string base;

    void SetUp() override { base = make_scratch_folder("rt_stat_"); }
    void TearDown() override {
        for (const auto& entry : fs::recursive_directory_iterator(base))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(base);
    }

    std::string make_file(const std::string& name, const char* content = "") {
        std::string path = base + "/" + name;
        FILE* f = std::fopen(path.c_str(), "w");
        EXPECT_NE(f, nullptr);
        std::fputs(content, f);
        std::fclose(f);
        return path;
    }
    std::string make_dir(const std::string& name, unsigned mode) {
        std::string path = base + "/" + name;
        EXPECT_TRUE(fs::create_directory(path));
        fs::permissions(path, fs::perms(mode));
        return path;
    }
};

// Only the owner's write bit counts: read-only clears every write bit, and the rest is full.
TEST_F(FileStatus, ModeFromTypeAndOwnerWrite) {
    struct Case {
        const char* name;
        bool directory;
        unsigned host_mode;
        uint32_t expected;
    } cases[] = {
        {"dir", true, 0777, 0x41FF},  {"dir-owner-only", true, 0700, 0x41FF},
        {"dir-ro", true, 0555, 0x416D}, {"dir-no-owner-write", true, 0577, 0x416D},
        {"file", false, 0644, 0x81FF}, {"file-ro", false, 0444, 0x816D},
        {"file-no-access", false, 0000, 0x816D},
    };
    for (const Case& c : cases) {
        const bool read_only_folder = c.directory && (c.host_mode & 0200) == 0;
        if (read_only_folder && !READ_ONLY_FOLDERS) continue;
        std::string path;
        if (c.directory) {
            path = make_dir(c.name, c.host_mode);
        } else {
            path = make_file(c.name);
            fs::permissions(path, fs::perms(c.host_mode));
        }
        rt::StatRecord record{};
        ASSERT_EQ(rt::stat(path.c_str(), &record), 0) << c.name;
        // Windows marks every new file for archiving.
        const uint32_t archive = ON_WINDOWS && !c.directory ? rt::MODE_ARCHIVE : 0;
        EXPECT_EQ(record.st_mode, c.expected | archive) << c.name;
    }
}

TEST_F(FileStatus, RecordFields) {
    std::string path = make_file("five", "12345");
    rt::StatRecord record{};
    record.st_uid = record.st_gid = 77;
    ASSERT_EQ(rt::stat(path.c_str(), &record), 0);
    EXPECT_EQ(record.st_size, 5u);
    EXPECT_EQ(record.st_ino, 3);
    EXPECT_EQ(record.st_nlink, 1);
    EXPECT_EQ(record.st_uid, 0);
    EXPECT_EQ(record.st_gid, 0);
}

TEST_F(FileStatus, RelativeNamesAndTrailingSeparators) {
    make_dir("sub", 0755);
    fs::path here = fs::current_path();
    fs::current_path(base);
    rt::StatRecord record{};
    for (const char* path : {"sub", "sub/", "sub//", "./sub", "sub\\", "."}) {
        EXPECT_EQ(rt::stat(path, &record), 0) << path;
        EXPECT_EQ(record.st_mode & rt::MODE_TYPE, rt::MODE_DIR) << path;
    }
    EXPECT_EQ(rt::stat("/", &record), 0);
    EXPECT_EQ(record.st_mode & rt::MODE_TYPE, rt::MODE_DIR);
    fs::current_path(here);
}

TEST_F(FileStatus, Failures) {
    make_file("plain");
    if (!ON_WINDOWS) {  // a Windows file name holds no wildcard
        make_file("a*b");  // exists, yet a wildcard name is refused before any look-up
        make_file("a?b");
    }
    // Where the host's own look-up fails, its code decides (on Windows as wine gives it).
    struct Case {
        const char* name;
        const char* path;  // relative to base; null: a null path
        int error;
        int windows_error;
    } cases[] = {
        {"null path", nullptr, 1, 1},
        {"empty path", "", 2, 2},
        {"missing", "missing", 2, 2},
        {"missing in missing directory", "nodir/missing", 2, 3},
        {"below a file", "plain/x", 3, 123},
        {"star", "a*b", 2, 2},
        {"question mark", "a?b", 2, 2},
        {"full path too long", "x", -2, -2},
    };
    for (const Case& c : cases) {
        std::string path;
        if (c.path != nullptr) {
            path = *c.path == '\0' ? "" : base + "/" + c.path;
            if (c.error == -2) path = base + "/" + std::string(300, 'x');
        }
        rt::StatRecord record{};
        rt::errnum = 0;
        EXPECT_EQ(rt::stat(c.path == nullptr ? nullptr : path.c_str(), &record), -1) << c.name;
        EXPECT_EQ(rt::errnum, ON_WINDOWS ? c.windows_error : c.error) << c.name;
    }
}

// Seconds since 1970 in the file time the platform reports (100 ns steps since 1601).
uint64_t file_time(int64_t seconds) { return static_cast<uint64_t>(seconds + 11644473600) * 10000000; }

TEST(DosTime, SecondsTable) {
    struct Case {
        int64_t seconds;
        int64_t expected;
    } cases[] = {
        {946684800, 946684800},    // 2000-01-01 00:00:00
        {946684801, 946684800},    // odd seconds fall to the even second before
        {946684859, 946684858},
        {315532800, 315532800},    // 1980-01-01, the first DOS date
        {0, 315532800},            // before 1980: no DOS form, 1980-01-01 instead
        {951827696, 951827696},    // 2000-02-29 12:34:56
        {1709251199, 1709251198},  // 2024-02-29 23:59:59
        {1709251200, 1709251200},  // 2024-03-01
        {4107542400, 4107542400},  // 2100-03-01: 2100 is no leap year
        {4354819198, 4354819198},  // 2107-12-31 23:59:58, the last DOS second
        {4354819200, 315532800},   // 2108: past the DOS range
    };
    for (const Case& c : cases) EXPECT_EQ(rt::dos_time_to_seconds(file_time(c.seconds)), c.expected) << c.seconds;
    EXPECT_EQ(rt::dos_time_to_seconds(file_time(946684800) + 9999999), 946684800);  // fractions drop
}

TEST_F(FileStatus, TimesOfAFile) {
    std::string path = make_file("dated");
    ASSERT_TRUE(set_file_times(path, 946684801, 946684800));
    rt::StatRecord record{};
    ASSERT_EQ(rt::stat(path.c_str(), &record), 0);
    EXPECT_EQ(record.st_mtime_sec, 946684800);
    EXPECT_EQ(record.st_atime_sec, 946684800);
    ASSERT_TRUE(set_file_times(path, 946684801, 951827697));
    ASSERT_EQ(rt::stat(path.c_str(), &record), 0);
    EXPECT_EQ(record.st_mtime_sec, 951827696);
}

TEST(DriveNumber, LetterBeforeColon) {
    struct Case {
        const char* path;
        int expected;
    } cases[] = {{"A:\\", 1}, {"c:\\x", 3}, {"C:", 3}, {"z:/", 26}, {"Z:", 26}, {"1:", 0}, {"@:", 0}};
    for (const Case& c : cases) EXPECT_EQ(rt::drive_number(c.path), c.expected) << c.path;
}

// A POSIX current directory starts with '/'; a Windows one with its drive letter.
TEST(DriveNumber, OtherPathsTakeTheCurrentDirectorysFirstCharacter) {
    const int expected = ON_WINDOWS ? std::toupper(fs::current_path().string()[0]) - 64 : '/' - 64;
    EXPECT_EQ(rt::drive_number("/x"), expected);
    EXPECT_EQ(rt::drive_number("x"), expected);
}

}  // namespace
