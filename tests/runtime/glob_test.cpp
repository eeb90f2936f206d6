/*
 * Tests the runtime's wildcard expansion (rt::glob), its command-line splitting
 * (rt::split_command_line) and the directory listing calls underneath, using a fixed set of files
 * in a scratch directory. The fixture creates the files, makes the scratch directory current and
 * clears DUALCASE, so each case starts with case folding on. It then restores the old directory
 * and deletes the tree. expand and split each fill a GlobList, copy its entries into a vector and
 * release it with globfree. Expectations are whole ordered vectors, so they pin the sort order as
 * well as the set of names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "portable.h"
#include "rt/error.h"
#include "rt/glob.h"
#include "rt/process.h"
#include "rt/startup.h"
#include "glob_impl.h"
#include "startup_impl.h"

namespace fs = std::filesystem;

namespace {

// A scratch directory holding b.c, A.C, .x.c, dog, bat, 7 and sub/inner.c; the test runs in it.
class GlobTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_scratch_folder("globtest.");
        // The names cover each matching rule: an upper-case twin of .c, a leading period, a single
        // digit and a directory for multi-component patterns.
        for (const char* name : {"b.c", "A.C", ".x.c", "dog", "bat", "7"}) std::ofstream(dir / name) << "x";
        fs::create_directory(dir / "sub");
        std::ofstream(dir / "sub" / "inner.c") << "x";
        // The old directory is saved before the change so TearDown can return to it; from here on
        // relative patterns resolve inside dir.
        old = fs::current_path();
        fs::current_path(dir);
        // A DUALCASE left set from outside would turn folding off and break the expectations that
        // rely on A.C matching lower-case patterns.
        unset_variable("DUALCASE");
    }
    void TearDown() override {
        // Steps out of the scratch tree before deleting it, so the next test starts from the
        // original directory.
        fs::current_path(old);
        fs::remove_all(dir);
    }
    // GL_NOCHECK is the default so that a pattern with no match comes back as a one-entry list
    // holding the pattern itself.
    std::vector<std::string> expand(const char* pattern, int flags = rt::GL_NOCHECK) {
        rt::GlobList list{};
        EXPECT_EQ(rt::glob(pattern, flags, nullptr, &list), 0) << pattern;
        std::vector<std::string> out(list.entries, list.entries + list.count);
        // The entries array must always carry a null slot after the last name.
        EXPECT_EQ(list.entries[list.count], nullptr);
        rt::globfree(&list);
        return out;
    }
    std::vector<std::string> split(const char* line) {
        rt::GlobList list{};
        // glob_start prepares the empty list that split_command_line then appends words to.
        EXPECT_TRUE(rt::glob_start(&list));
        EXPECT_EQ(rt::split_command_line(line, &list), 0);
        std::vector<std::string> out(list.entries, list.entries + list.count);
        rt::globfree(&list);
        return out;
    }
    fs::path dir, old;
};

using Names = std::vector<std::string>;

TEST_F(GlobTest, MatchesInByteOrderWithoutLeadingPeriods) {
    // Byte order puts "A.C" (0x41) before "b.c" (0x62), and ".x.c" is left out because * does not
    // match a leading period.
    EXPECT_EQ(expand("*.c"), (Names{"A.C", "b.c"}));
    EXPECT_EQ(expand("[!a-c]*"), (Names{"7", "dog", "sub"}));  // A.C folds to a.c
    // The bracket takes the digit class or an x, for exactly one character, so only "7" qualifies.
    EXPECT_EQ(expand("[[:digit:]x]"), (Names{"7"}));
    // A period written at the start of the pattern is allowed to match the hidden file.
    EXPECT_EQ(expand(".*.c"), (Names{".x.c"}));
}

TEST_F(GlobTest, NoMatchKeepsThePattern) {
    // A reversed range such as z-a matches nothing, so GL_NOCHECK returns the pattern unchanged.
    EXPECT_EQ(expand("*.q"), (Names{"*.q"}));
    EXPECT_EQ(expand("[z-a]*"), (Names{"[z-a]*"}));
    rt::GlobList list{};
    // Without GL_NOCHECK the same miss is reported as GL_NOMATCH instead.
    EXPECT_EQ(rt::glob("*.q", 0, nullptr, &list), rt::GL_NOMATCH);
    rt::globfree(&list);
}

TEST_F(GlobTest, DualcaseStopsFolding) {
    set_variable("DUALCASE", "1");
    // With folding off, "A.C" no longer matches "*.c".
    EXPECT_EQ(expand("*.c"), (Names{"b.c"}));
    unset_variable("DUALCASE");
}

TEST_F(GlobTest, DirectoryPrefixesAndLaterComponents) {
    EXPECT_EQ(expand("sub/*.c"), (Names{"sub/inner.c"}));
    EXPECT_EQ(expand("s*/inner.c"), (Names{"sub/inner.c"}));
    // The directory s* is found, but sub/missing.c is not, so the whole pattern comes back.
    EXPECT_EQ(expand("s*/missing.c"), (Names{"s*/missing.c"}));  // checked, then the pattern
    EXPECT_EQ(expand((dir.string() + "/d*").c_str()), (Names{dir.string() + "/dog"}));
    // A backslash also separates components and stays in the result as written.
    EXPECT_EQ(expand("sub\\*.c"), (Names{"sub\\inner.c"}));
    EXPECT_EQ(expand("*/"), (Names{"sub/"}));  // only directories go on past a separator
}

// A ":" after the first character ends a drive component, here a folder named "C:".
// A folder named C: stands for the drive; a host with drives has the real one instead.
TEST_F(GlobTest, DrivePrefix) {
    if (fs::path("C:").has_root_name()) GTEST_SKIP() << "C: is a drive on this host";
    fs::create_directory(dir / "C:");
    std::ofstream(dir / "C:" / "x.c") << "x";
    // With nothing after the colon, the rest of the pattern is matched inside the C: folder and
    // the prefix is kept as written.
    EXPECT_EQ(expand("C:*.c"), (Names{"C:x.c"}));
    EXPECT_EQ(expand("C:/*.c"), (Names{"C:/x.c"}));
    // There is no Q: folder, so GL_NOCHECK yields the pattern.
    EXPECT_EQ(expand("Q:*.c"), (Names{"Q:*.c"}));
}

int seen_error = 0;
// The error callback records the error number and returns 0 so that glob carries on.
int note_error(const char*, int error) {
    seen_error = error;
    return 0;
}

TEST_F(GlobTest, UnlistableDirectory) {
    rt::GlobList list{};
    // The callback sees error number 3 for the missing directory; with no other match and no
    // GL_NOCHECK the result is GL_NOMATCH.
    EXPECT_EQ(rt::glob("missing/*", 0, note_error, &list), rt::GL_NOMATCH);
    EXPECT_EQ(seen_error, 3);
    rt::globfree(&list);
    // GL_ERR turns the same listing failure into GL_ABORTED, even with GL_NOCHECK and no callback.
    EXPECT_EQ(rt::glob("missing/*", rt::GL_ERR | rt::GL_NOCHECK, nullptr, &list), rt::GL_ABORTED);
    rt::globfree(&list);
}

TEST_F(GlobTest, AppendGrowsTheList) {
    rt::GlobList list{};
    ASSERT_EQ(rt::glob("*", rt::GL_NOCHECK, nullptr, &list), 0);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(rt::glob("*", rt::GL_NOCHECK | rt::GL_APPEND, nullptr, &list), 0);
    // Each call adds the six visible names (the hidden .x.c is skipped), and the first call plus
    // five appends make 36.
    EXPECT_EQ(list.count, 6u * 6u);  // 7 A.C b.c bat dog sub, six times
    // Capacity must exceed count to hold the null terminator checked below.
    EXPECT_GT(list.capacity, list.count);
    EXPECT_EQ(list.entries[list.count], nullptr);
    rt::globfree(&list);
}

TEST_F(GlobTest, SplitsQuotesAndBackslashes) {
    // Each quote kind groups blanks and makes the other kind literal; a backslash before an
    // ordinary letter is kept.
    EXPECT_EQ(split("sort \"a b\" 'c\"d' e\\f"), (Names{"sort", "a b", "c\"d", "e\\f"}));
    // Inside double quotes, a backslash-quote yields a quote, while backslash-n stays two
    // characters.
    EXPECT_EQ(split("x \"say \\\"hi\\\" \\n\""), (Names{"x", "say \"hi\" \\n"}));
    // An unclosed quote runs to the end of the line.
    EXPECT_EQ(split("sort \"a b"), (Names{"sort", "a b"}));
    EXPECT_EQ(split("  a\t\tb  "), (Names{"a", "b"}));
    // An empty pair of either quote kind still makes an empty argument.
    EXPECT_EQ(split("a \"\" ''"), (Names{"a", "", ""}));
}

TEST_F(GlobTest, SplitExpandsOnlyUnquotedWildcards) {
    EXPECT_EQ(split("sort *.c"), (Names{"sort", "A.C", "b.c"}));
    EXPECT_EQ(split("sort \"*.c\""), (Names{"sort", "*.c"}));
    // An unquoted wildcard with no match is passed on as written.
    EXPECT_EQ(split("sort *.q"), (Names{"sort", "*.q"}));
    EXPECT_EQ(split("sort \"*\".c*"), (Names{"sort", "A.C", "b.c"}));  // the whole word is the pattern
}

TEST_F(GlobTest, DirectoryListingLimits) {
    std::string long_path(300, 'a');
    // A 300-character path is refused with E_NAME_TOO_LONG.
    EXPECT_EQ(rt::opendir(long_path.c_str()), nullptr);
    EXPECT_EQ(rt::errnum, rt::E_NAME_TOO_LONG);
    // A regular file yields error number 3, the same number the glob callback saw for a missing
    // directory.
    EXPECT_EQ(rt::opendir("dog"), nullptr);  // not a directory
    EXPECT_EQ(rt::errnum, 3);
    rt::Dir* d = rt::opendir(".");
    ASSERT_NE(d, nullptr);
    Names names;
    while (rt::DirEntry* e = rt::readdir(d)) names.push_back(e->d_name);
    rt::closedir(d);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Names{".", "..", ".x.c", "7", "A.C", "b.c", "bat", "dog", "sub"}));
}

}  // namespace
