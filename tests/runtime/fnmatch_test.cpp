/*
 * Tests rt::fnmatch in four ways: a table of fixed cases, a check of the DUALCASE environment
 * variable, patterns with many stars, and 40000 random cases per case setting compared with
 * Reference, a plain recursive matcher. DUALCASE is process state shared by all four tests. Each
 * test sets or clears it before matching, because when it is set, letters compare
 * case-sensitively. The random test clears it at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "portable.h"
#include "rt/glob.h"

namespace {

// One table case: fnmatch(pattern, name, flags) must return want, which is one of M, N or BAD.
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
    // The table relies on case folding, for example "abc" matching "ABC". Clearing DUALCASE keeps
    // folding on.
    unset_variable("DUALCASE");
    for (const Row& r : rows) {
        EXPECT_EQ(rt::fnmatch(r.pattern, r.name, r.flags), r.want)
            << "pattern \"" << r.pattern << "\" name \"" << r.name << "\" flags " << r.flags;
    }
}

TEST(Fnmatch, DualcaseMatchesCaseSensitively) {
    set_variable("DUALCASE", "");
    EXPECT_EQ(rt::fnmatch("*.c", "A.C", P), N);
    EXPECT_EQ(rt::fnmatch("*.C", "A.C", P), M);
    unset_variable("DUALCASE");
    EXPECT_EQ(rt::fnmatch("*.c", "A.C", P), M);
}

// Each name is 100 'a's, with or without a final 'b', and only that 'b' decides the result. A
// matcher that retried every split of the text for each star would take exponential time here.
TEST(Fnmatch, ManyStarsAnswerAtOnce) {
    unset_variable("DUALCASE");
    const std::string as(100, 'a');
    std::string star_a_b;
    for (int k = 0; k < 12; ++k) star_a_b += "*a";
    star_a_b += "b";
    for (const char* pattern : {"?*?*?*?*?*?*?*b", "*a*a*a*a*a*a*b", star_a_b.c_str()}) {
        EXPECT_EQ(rt::fnmatch(pattern, as.c_str(), 0), N) << pattern;
        EXPECT_EQ(rt::fnmatch(pattern, (as + "b").c_str(), 0), M) << pattern;
    }
}

// The plain recursive reading of the rules, for names and patterns over a tiny alphabet (no
// classes or equivalence classes, which the alphabet cannot spell).
struct Reference {
    // fold lowers only the capitals A to Z. The generated texts hold no other letters.
    bool fold;
    int flags;

    unsigned char folded(char c) const {
        return fold && c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
    }
    // A range end or member at p: "[.c.]" (symbol set) or one character; -1 when malformed.
    static int item(const char*& p, bool& symbol) {
        // A symbol is exactly the five characters "[.c.]", and p[-3] after the advance is c.
        // "[.ab.]" fails the p[3] check, gives -1 and so makes the pattern BAD.
        symbol = p[0] == '[' && p[1] == '.';
        if (symbol) {
            if (!p[2] || p[3] != '.' || p[4] != ']') return -1;
            p += 5;
            return static_cast<unsigned char>(p[-3]);
        }
        return *p ? static_cast<unsigned char>(*p++) : -1;
    }
    // The bracket expression after "[" against c: FM_MATCH, FM_NOMATCH or FM_BADPATTERN.
    int bracket(const char*& p, unsigned char c) const {
        bool negate = *p == '!';
        if (negate) ++p;
        bool member = false;
        int last_start = -1;
        // The first item is read even when it is ']', so "[]a]" holds ']' as a member.
        for (bool first = true; first || *p != ']'; first = false) {
            if (!*p) return BAD;
            int lo;
            bool symbol = false;
            // A '-' right after a range continues that range from its start. For "[a-c-e]", a-c is
            // read first, then last_start 'a' and 'e' give a-e, so 'd' matches and 'f' does not.
            if (*p == '-' && !first && p[1] != ']' && last_start >= 0) {
                lo = last_start;
                ++p;
            } else {
                lo = item(p, symbol);
                if (lo < 0) return BAD;
                // c arrives already folded. A symbol's character is compared unfolded, so
                // "[[.A.]]" misses "a".
                member = member || (symbol ? lo : folded(static_cast<char>(lo))) == c;
                last_start = -1;
                // A '-' before ']' or the end is no range. The next pass reads it as a member, as
                // in "[a-]".
                if (!(p[0] == '-' && p[1] && p[1] != ']')) continue;
                ++p;
            }
            int hi = item(p, symbol);
            // A reversed range such as "[z-a]" is BAD, not an empty set.
            if (hi < 0 || lo > hi) return BAD;
            for (int v = lo; v <= hi; ++v) member = member || folded(static_cast<char>(v)) == c;
            last_start = lo;
        }
        ++p;
        return member != negate ? M : N;
    }
    int match(const char* p, const char* t, bool at_start) const {
        bool pathname = flags & rt::FM_PATHNAME;
        // at_start holds at the name's start, after a '/' under FM_PATHNAME, and for every text
        // that a '*' hands on.
        bool leading_period = (flags & rt::FM_PERIOD) && at_start && *t == '.';
        // No '?' or bracket can take a guarded position: the end of the text, a '/' under
        // FM_PATHNAME, or a leading period.
        bool guarded = !*t || (pathname && *t == '/') || leading_period;
        bool next_start = pathname && *t == '/';
        switch (*p) {
            case '\0':
                return *t ? N : M;
            case '*':
                if (leading_period) return N;
                for (const char* rest = t;; ++rest) {
                    // Each split starts the rest of the name afresh. So "*?" against "a." fails
                    // under FM_PERIOD: the '.' left after 'a' counts as leading.
                    int r = match(p + 1, rest, true);
                    // BAD ends the search at once, like a match. Only N tries a longer span.
                    if (r != N) return r;
                    // Under FM_PATHNAME the star never spans a '/'.
                    if (!*rest || (pathname && *rest == '/')) return N;
                }
            case '?':
                return guarded ? N : match(p + 1, t + 1, next_start);
            case '[': {
                if (guarded) return N;
                const char* q = p + 1;
                int r = bracket(q, folded(*t));
                return r == M ? match(q, t + 1, next_start) : r;
            }
            case '\\':
                // Unless FM_NOESCAPE is set, the backslash is skipped and the next character is
                // literal. A pattern ending in a lone backslash matches nothing.
                if (!(flags & rt::FM_NOESCAPE) && !*++p) return N;
                [[fallthrough]];
            default:
                return *t && folded(*p) == folded(*t) ? match(p + 1, t + 1, next_start) : N;
        }
    }
};

std::string random_text(std::mt19937& rng, const char* alphabet, int max_length) {
    std::string alpha(alphabet);
    // The length runs from 0 to max_length inclusive, so empty patterns and names occur.
    std::string s(rng() % (max_length + 1), ' ');
    for (char& c : s) c = alpha[rng() % alpha.size()];
    return s;
}

TEST(Fnmatch, AgreesWithRecursiveReference) {
    const int flag_sets[] = {0, P, rt::FM_PATHNAME, rt::FM_PATHNAME | P, rt::FM_NOESCAPE | P};
    for (bool dualcase : {false, true}) {
        if (dualcase) set_variable("DUALCASE", "");
        else unset_variable("DUALCASE");
        // Fixed seeds draw the same cases on every run, so a failure can be replayed.
        std::mt19937 rng(dualcase ? 11 : 7);
        for (int i = 0; i < 40000; ++i) {
            std::string pattern = random_text(rng, "aB*?[]!-.*/\\", 9);
            std::string name = random_text(rng, "abAB.-/", 7);
            int flags = flag_sets[rng() % std::size(flag_sets)];
            // The reference folds exactly when DUALCASE is unset.
            Reference ref{!dualcase, flags};
            ASSERT_EQ(rt::fnmatch(pattern.c_str(), name.c_str(), flags), ref.match(pattern.c_str(), name.c_str(), true))
                << "pattern \"" << pattern << "\" name \"" << name << "\" flags " << flags
                << (dualcase ? " DUALCASE" : "");
        }
    }
    // Cleared so later tests start with folding on.
    unset_variable("DUALCASE");
}

}  // namespace
