#include <gtest/gtest.h>

#include <cstdlib>

#include "rt/glob.h"

namespace {

struct Row {
    const char* pattern;
    const char* name;
    int flags;
    int want;
};

constexpr int P = rt::FM_PERIOD;
constexpr int M = rt::FM_MATCH, N = rt::FM_NOMATCH, BAD = rt::FM_BADPATTERN;

const Row rows[] = {
    // plain characters fold case
    {"abc", "abc", 0, M},
    {"abc", "ABC", 0, M},
    {"A.C", "a.c", 0, M},
    {"abc", "abcd", 0, N},
    {"\x8e", "\x84", 0, M},  // an accented capital folds to its partner
    // ? and *
    {"a?c", "abc", 0, M},
    {"a?c", "ac", 0, N},
    {"*", "", 0, M},
    {"*.c", "b.c", P, M},
    {"*.c", ".x.c", P, N},
    {"*.c", ".c", P, N},
    {".*", ".x", P, M},
    {"*?", "a.", P, N},      // every * attempt starts a text for the period rule
    {"*[.]*", "a.b", P, N},
    {"a*.c", "a.c", P, M},
    {"*x*y", "axbxcy", 0, M},
    {"?", ".", P, N},
    {"?", ".", 0, M},
    // pathname flag
    {"a*b", "a/b", rt::FM_PATHNAME, N},
    {"a?b", "a/b", rt::FM_PATHNAME, N},
    {"a/*", "a/.b", rt::FM_PATHNAME | P, N},
    {"a/*", "a/b", rt::FM_PATHNAME | P, M},
    // backslash
    {"\\*", "*", 0, M},
    {"\\*", "a", 0, N},
    {"a\\", "a", 0, N},
    {"a\\b", "a\\b", rt::FM_NOESCAPE, M},
    // brackets
    {"[abc]", "b", 0, M},
    {"[!a-c]*", "dog", 0, M},
    {"[!a-c]*", "bat", 0, N},
    {"[z-a]*", "z", 0, BAD},
    {"[[:digit:]x]", "7", 0, M},
    {"[[:digit:]x]", "x", 0, M},
    {"[[:digit:]x]", "y", 0, N},
    {"[[:upper:]]", "A", 0, N},  // folding leaves no upper case to test
    {"[[:bogus:]]", "a", 0, BAD},
    {"[]a]", "]", 0, M},
    {"[-a]", "-", 0, M},
    {"[a-]", "-", 0, M},
    {"[a-c-e]", "d", 0, M},
    {"[a-c-e]", "f", 0, N},
    {"[[.a.]-c]", "b", 0, M},
    {"[[.ab.]]", "a", 0, BAD},
    {"[[=a=]]", "a", 0, M},
    {"[[=a=]-c]", "b", 0, BAD},
    {"[[:digit:]-z]", "5", 0, BAD},
    {"[[.A.]]", "a", 0, N},  // symbols compare unfolded with the folded name
    {"[[x]", "[", 0, M},
    {"[abc", "a", 0, BAD},
    {"[a]", ".", P, N},
    {"[a]", "", 0, N},
};

TEST(Fnmatch, Table) {
    unsetenv("DUALCASE");
    for (const Row& r : rows) {
        EXPECT_EQ(rt::fnmatch(r.pattern, r.name, r.flags), r.want)
            << "pattern \"" << r.pattern << "\" name \"" << r.name << "\" flags " << r.flags;
    }
}

TEST(Fnmatch, DualcaseMatchesCaseSensitively) {
    setenv("DUALCASE", "", 1);
    EXPECT_EQ(rt::fnmatch("*.c", "A.C", P), N);
    EXPECT_EQ(rt::fnmatch("*.C", "A.C", P), M);
    unsetenv("DUALCASE");
    EXPECT_EQ(rt::fnmatch("*.c", "A.C", P), M);
}

}  // namespace
