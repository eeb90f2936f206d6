#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "rt/process.h"
#include "process_impl.h"

// Every case runs in a child of its own: the name counter and the ROOTDIR cache live as
// long as the process, and the first name of a process ends in "aaa".
namespace {

class TempName : public testing::Test {
protected:
    std::string base;  // holds work/ (the current directory), tmp/, empty/ and readonly/

    void SetUp() override {
        std::string pattern = testing::TempDir() + "rt_tempnam_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base = pattern;
        for (const char* dir : {"work", "tmp", "empty", "readonly", "work/x"})
            ASSERT_EQ(mkdir((base + "/" + dir).c_str(), 0777), 0);
        ASSERT_EQ(chmod((base + "/readonly").c_str(), 0555), 0);
    }
    void TearDown() override {
        chmod((base + "/readonly").c_str(), 0777);
        std::string command = "rm -rf '" + base + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Runs body in a child whose current directory is work/ and whose environment is env;
    // returns what it wrote, with the child's "HHHH." tag replaced by "#".
    std::string in_child(std::vector<std::string> env, const std::function<void()>& body) {
        pid_t child = 0;
        ChildEnd end = run_child(
            [&] {
                if (chdir((base + "/work").c_str()) != 0) _exit(1);
                std::vector<char*> entries;
                for (std::string& entry : env) entries.push_back(entry.data());
                entries.push_back(nullptr);
                rt::set_environment(entries.data());
                body();
                _exit(0);
            },
            [&](pid_t pid) { child = pid; });
        EXPECT_TRUE(end.exited_with(0)) << end.status << " " << end.errors;
        char tag[8];
        std::snprintf(tag, sizeof tag, "%04X.", static_cast<unsigned>(child) & 0xFFFF);
        std::string text = end.errors;
        for (size_t at; (at = text.find(tag)) != std::string::npos;) text.replace(at, 5, "#");
        return text;
    }
};

void say(const char* text) { write(2, text, strlen(text)); }

// Writes tempnam's answer, or "(null)", and a newline.
void say_name(const char* directory, const char* prefix) {
    std::string copy = prefix;
    char* name = rt::tempnam(directory, copy.data());
    say(name != nullptr ? name : "(null)");
    say("\n");
    rt::free(name);
}

TEST_F(TempName, DirectoryChoice) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
        std::string directory;  // "" for none
        std::string expected;
    } cases[] = {
        {"no TMPDIR and no /tmp: the current directory", {"ROOTDIR=" + base + "/empty"}, "",
         "./sort#aaa\n"},
        {"TMPDIR with a trailing separator", {"TMPDIR=" + base + "/tmp/"}, "",
         base + "/tmp/sort#aaa\n"},
        {"TMPDIR with a trailing backslash", {"TMPDIR=x\\"}, "", "x/sort#aaa\n"},
        {"the directory argument first", {"TMPDIR=" + base + "/tmp"}, base + "/empty",
         base + "/empty/sort#aaa\n"},
        {"read-only argument and TMPDIR passed over",
         {"TMPDIR=" + base + "/readonly", "ROOTDIR=" + base}, base + "/readonly",
         base + "/tmp/sort#aaa\n"},
        {"a missing TMPDIR passed over", {"TMPDIR=" + base + "/missing", "ROOTDIR=" + base + "/"}, "",
         base + "/tmp/sort#aaa\n"},
        {"a file is no directory", {"TMPDIR=" + base + "/tmp/file", "ROOTDIR=" + base + "/empty"}, "",
         "./sort#aaa\n"},
    };
    FILE* file = std::fopen((base + "/tmp/file").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    for (const Case& c : cases) {
        std::string directory = c.directory;
        EXPECT_EQ(in_child(c.env, [&] { say_name(directory.empty() ? nullptr : directory.c_str(), "sort"); }),
                  c.expected)
            << c.name;
    }
}

TEST_F(TempName, NoUsableDirectoryGivesNull) {
    std::string readonly = base + "/readonly";
    EXPECT_EQ(in_child({"ROOTDIR=" + base + "/empty"},
                       [&] {
                           if (chdir(readonly.c_str()) != 0) _exit(1);
                           say_name(nullptr, "sort");
                       }),
              "(null)\n");
}

TEST_F(TempName, LongPrefixIsCutInTheCallersString) {
    EXPECT_EQ(in_child({"ROOTDIR=" + base + "/empty"},
                       [] {
                           char prefix[] = "sortabc";
                           char* name = rt::tempnam(nullptr, prefix);
                           say(prefix);
                           say(" ");
                           say(name);
                       }),
              "sort ./sort#aaa");
}

TEST_F(TempName, NamesCountOnAndSkipTakenOnes) {
    std::string dir = base + "/tmp";
    EXPECT_EQ(in_child({},
                       [&] {
                           char taken[64];
                           std::snprintf(taken, sizeof taken, "%s/ab%04X.aab", dir.c_str(), getpid() & 0xFFFF);
                           std::fclose(std::fopen(taken, "w"));
                           say_name(dir.c_str(), "ab");
                           say_name(dir.c_str(), "ab");
                           say_name(dir.c_str(), "");
                       }),
              dir + "/ab#aaa\n" + dir + "/ab#aac\n" + dir + "/#aad\n");
}

// Every candidate's status fails with "name too long": one full cycle, then null.
TEST_F(TempName, GivesUpAfterOneFullCycle) {
    std::string deep = base + "/tmp/";
    deep += std::string(250 - deep.size(), 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0777), 0);
    EXPECT_EQ(in_child({},
                       [&] {
                           say_name(deep.c_str(), "sort");
                           say_name(base.c_str(), "sort");  // the counter went round once
                       }),
              "(null)\n" + base + "/sort#aaa\n");
}

TEST_F(TempName, RootdirPath) {
    struct Case {
        std::vector<std::string> env;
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
    for (const Case& c : cases)
        EXPECT_EQ(in_child(c.env, [&] { say(rt::rootdir_path(c.path)); }), c.expected) << c.path;
}

TEST_F(TempName, RootdirIsKeptOnceFoundAndSoughtAgainUntilThen) {
    std::string root = "ROOTDIR=" + base;
    std::string other = "ROOTDIR=/elsewhere";
    EXPECT_EQ(in_child({},
                       [&] {
                           say(rt::rootdir_path("/a"));
                           say(" ");
                           char* later[] = {root.data(), nullptr};
                           rt::set_environment(later);
                           say(rt::rootdir_path("/b"));
                           say(" ");
                           char* changed[] = {other.data(), nullptr};
                           rt::set_environment(changed);
                           // A longer result replaces the buffer.
                           say(rt::rootdir_path("/a/much/longer/path/than/before"));
                       }),
              "/a " + base + "/b " + base + "/a/much/longer/path/than/before");
}

}  // namespace
