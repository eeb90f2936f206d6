#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "portable.h"

// Every case runs in a tempnam_child of its own: the name counter and the ROOTDIR cache
// live as long as the process, and the first name of a process ends in "aaa".
namespace {

namespace fs = std::filesystem;

using Strings = std::vector<std::string>;

// tempnam writes every separator of the directory as '/'.
std::string forward(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// wine keeps no read-only attribute on a folder: the cases that need one run on POSIX only.
constexpr bool READ_ONLY_FOLDERS = !ON_WINDOWS;

class TempName : public testing::Test {
protected:
    std::string base;  // holds work/ (the current directory), tmp/, empty/ and readonly/

    void SetUp() override {
        base = make_scratch_folder("rt_tempnam_");
        for (const char* dir : {"work", "tmp", "empty", "readonly", "work/x"})
            ASSERT_TRUE(fs::create_directory(base + "/" + dir));
        fs::permissions(base + "/readonly", fs::perms(0555));
    }
    void TearDown() override {
        fs::permissions(base + "/readonly", fs::perms(0777));
        fs::remove_all(base);
    }

    // Runs the child's steps in work/ (or folder) after handing it the environment env;
    // returns what it wrote, with the child's "HHHH." tag replaced by "#".
    std::string in_child(const Strings& env, const Strings& steps, const std::string& folder = "") {
        Strings args{"environment", std::to_string(env.size())};
        args.insert(args.end(), env.begin(), env.end());
        args.insert(args.end(), steps.begin(), steps.end());
        ProgramEnd end = run_program(std::string(TEST_PROG_DIR) + "/tempnam_child",
                                     {args, {}, folder.empty() ? base + "/work" : folder, ""});
        EXPECT_TRUE(end.exited_with(0)) << end.status << " " << end.errors;
        char tag[8];
        std::snprintf(tag, sizeof tag, "%04X.", static_cast<unsigned>(end.process_id) & 0xFFFF);
        std::string text = end.errors;
        for (size_t at; (at = text.find(tag)) != std::string::npos;) text.replace(at, 5, "#");
        return text;
    }
};

TEST_F(TempName, DirectoryChoice) {
    const std::string slashed = forward(base);
    struct Case {
        const char* name;
        Strings env;
        std::string directory;  // "-" for none
        std::string expected;
    } cases[] = {
        {"no TMPDIR and no /tmp: the current directory", {"ROOTDIR=" + base + "/empty"}, "-",
         "./sort#aaa\n"},
        {"TMPDIR with a trailing separator", {"TMPDIR=" + base + "/tmp/"}, "-",
         slashed + "/tmp/sort#aaa\n"},
        {"TMPDIR with a trailing backslash", {"TMPDIR=x\\"}, "-", "x/sort#aaa\n"},
        {"the directory argument first", {"TMPDIR=" + base + "/tmp"}, base + "/empty",
         slashed + "/empty/sort#aaa\n"},
        {"read-only argument and TMPDIR passed over",
         {"TMPDIR=" + base + "/readonly", "ROOTDIR=" + base}, base + "/readonly",
         slashed + "/tmp/sort#aaa\n"},
        {"a missing TMPDIR passed over", {"TMPDIR=" + base + "/missing", "ROOTDIR=" + base + "/"}, "-",
         slashed + "/tmp/sort#aaa\n"},
        {"a file is no directory", {"TMPDIR=" + base + "/tmp/file", "ROOTDIR=" + base + "/empty"}, "-",
         "./sort#aaa\n"},
        // Windows: TEMP, then TMP, after TMPDIR; POSIX looks at neither.
        {"no TMPDIR: TEMP before TMP",
         {"TEMP=" + base + "/tmp", "TMP=" + base + "/empty", "ROOTDIR=" + base + "/empty"}, "-",
         ON_WINDOWS ? slashed + "/tmp/sort#aaa\n" : "./sort#aaa\n"},
        {"no TMPDIR and a missing TEMP: TMP",
         {"TEMP=" + base + "/missing", "TMP=" + base + "/tmp", "ROOTDIR=" + base + "/empty"}, "-",
         ON_WINDOWS ? slashed + "/tmp/sort#aaa\n" : "./sort#aaa\n"},
        {"TMPDIR before TEMP", {"TMPDIR=" + base + "/empty", "TEMP=" + base + "/tmp"}, "-",
         slashed + "/empty/sort#aaa\n"},
    };
    FILE* file = std::fopen((base + "/tmp/file").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    for (const Case& c : cases) {
        if (!READ_ONLY_FOLDERS && c.directory == base + "/readonly") continue;
        EXPECT_EQ(in_child(c.env, {"name", c.directory, "sort"}), c.expected) << c.name;
    }
}

TEST_F(TempName, NoUsableDirectoryGivesNull) {
    if (!READ_ONLY_FOLDERS) GTEST_SKIP() << "wine keeps no read-only attribute on a folder";
    EXPECT_EQ(in_child({"ROOTDIR=" + base + "/empty"}, {"name", "-", "sort"}, base + "/readonly"), "(null)\n");
}

TEST_F(TempName, LongPrefixIsCutInTheCallersString) {
    EXPECT_EQ(in_child({"ROOTDIR=" + base + "/empty"}, {"cut-prefix"}), "sort ./sort#aaa");
}

TEST_F(TempName, NamesCountOnAndSkipTakenOnes) {
    std::string dir = base + "/tmp";
    std::string slashed = forward(dir);
    EXPECT_EQ(in_child({}, {"take", dir, "ab", "name", dir, "ab", "name", dir, "ab", "name", dir, ""}),
              slashed + "/ab#aaa\n" + slashed + "/ab#aac\n" + slashed + "/#aad\n");
}

// Every candidate's status fails with "name too long": one full cycle, then null.
TEST_F(TempName, GivesUpAfterOneFullCycle) {
    std::string deep = base + "/tmp/";
    deep += std::string(250 - deep.size(), 'd');
    ASSERT_TRUE(fs::create_directory(deep));
    EXPECT_EQ(in_child({}, {"name", deep, "sort", "name", base, "sort"}),  // the counter went round once
              "(null)\n" + forward(base) + "/sort#aaa\n");
}

TEST_F(TempName, RootdirPath) {
    struct Case {
        Strings env;
        const char* path;
        std::string expected;
    } cases[] = {
        {{}, "/tmp", "/tmp"},
        {{"ROOTDIR=" + base}, "/tmp", base + "/tmp"},
        {{"ROOTDIR=" + base + "/"}, "/tmp", base + "/tmp"},
        {{"ROOTDIR=" + base + "\\"}, "\\tmp", base + "\\tmp"},
        {{"ROOTDIR=/"}, "/tmp", "//tmp"},
        {{"ROOTDIR=" + base}, "tmp", "tmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(in_child(c.env, {"rootdir", c.path}), c.expected) << c.path;
}

TEST_F(TempName, RootdirIsKeptOnceFoundAndSoughtAgainUntilThen) {
    EXPECT_EQ(in_child({}, {"rootdir", "/a", "say", " ",
                            "environment", "1", "ROOTDIR=" + base, "rootdir", "/b", "say", " ",
                            "environment", "1", "ROOTDIR=/elsewhere",
                            // A longer result replaces the buffer.
                            "rootdir", "/a/much/longer/path/than/before"}),
              "/a " + base + "/b " + base + "/a/much/longer/path/than/before");
}

}  // namespace
