// rt::qsort is the Shell sort with halving gaps; where elements compare equal, the order it
// leaves them in is part of its contract.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rt/stdlib.h"

namespace {

// Orders strings by their first character only, so the rest shows where ties went.
int compare_first_char(const void* a, const void* b) {
    const char* x = *static_cast<const char* const*>(a);
    const char* y = *static_cast<const char* const*>(b);
    return static_cast<unsigned char>(x[0]) - static_cast<unsigned char>(y[0]);
}

std::string sorted_by_first_char(std::vector<const char*> items) {
    rt::qsort(items.data(), items.size(), sizeof(const char*), compare_first_char);
    std::string out;
    for (const char* s : items) out += std::string(s) + " ";
    return out;
}

TEST(Qsort, EqualElementsEndWhereTheGapsTakeThem) {
    struct Case {
        std::vector<const char*> input;
        const char* expected;
    };
    const Case cases[] = {
        {{}, ""},
        {{"1a"}, "1a "},
        {{"1a", "0b"}, "0b 1a "},
        // gap 2 moves 0d past 0c: not stable
        {{"0a", "1b", "0c", "0d", "0e"}, "0a 0d 0c 0e 1b "},
        {{"1a", "1b", "0c", "0d"}, "0c 0d 1a 1b "},
        {{"1a", "0b", "1c", "0d"}, "0b 0d 1a 1c "},
    };
    for (const Case& c : cases) EXPECT_EQ(sorted_by_first_char(c.input), c.expected);
}

// The algorithm written the way it is usually stated, with a signed inner index.
void reference_shell_sort(std::vector<std::string>& v) {
    for (long gap = long(v.size()) / 2; gap > 0; gap /= 2)
        for (long i = gap; i < long(v.size()); ++i)
            for (long j = i - gap; j >= 0 && v[j][0] > v[j + gap][0]; j -= gap) std::swap(v[j], v[j + gap]);
}

TEST(Qsort, MatchesTheHalvingGapShellSortOnTiesOfEverySize) {
    std::mt19937 random(7);
    for (size_t n = 0; n < 200; ++n) {
        std::vector<std::string> strings;
        for (size_t i = 0; i < n; ++i) strings.push_back(std::string(1, char('a' + random() % 4)) + std::to_string(i));
        std::vector<const char*> items;
        for (const std::string& s : strings) items.push_back(s.c_str());
        rt::qsort(items.data(), items.size(), sizeof(const char*), compare_first_char);
        std::vector<std::string> got(items.begin(), items.end());
        reference_shell_sort(strings);
        ASSERT_EQ(got, strings) << "n = " << n;
    }
}

struct Triple {
    unsigned char key, a, b;
};

int compare_triples(const void* x, const void* y) {
    return static_cast<const Triple*>(x)->key - static_cast<const Triple*>(y)->key;
}

TEST(Qsort, ExchangesWholeElementsOfAnySize) {
    Triple t[] = {{3, 30, 31}, {1, 10, 11}, {2, 20, 21}, {0, 0, 1}};
    rt::qsort(t, 4, sizeof(Triple), compare_triples);
    for (unsigned char k = 0; k < 4; ++k) {
        EXPECT_EQ(t[k].key, k);
        EXPECT_EQ(t[k].a, k * 10);
        EXPECT_EQ(t[k].b, k * 10 + 1);
    }
}

}  // namespace
