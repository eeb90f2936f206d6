// The in-memory sort must give exactly what the binding Shell sort (rt::qsort) gives on the
// same pointer array, also where different records compare equal; and it moves pointers only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "keys.h"
#include "keys_fixture.h"
#include "rt/stdlib.h"
#include "memsort.h"
#include "portable.h"
#include "support.h"

namespace {

// Orders by their option words: the byte order and its reversal (the radix sort), keys under
// which equal records are identical, and case folding, under which "ab" and "AB" are different
// records that compare equal.
constexpr const char* BYTES = "";
constexpr const char* BYTES_REVERSED = "-r";
constexpr const char* KEYED = "-k 1.3 -k 1,1r";
constexpr const char* FOLDED = "-f";

// The records laid out one after another, NUL-terminated, as the work area holds them.
struct Records {
    std::string text;
    std::vector<uint32_t> offsets;  // in input order

    explicit Records(const std::vector<std::string>& texts) {
        for (const std::string& s : texts) {
            offsets.push_back(static_cast<uint32_t>(text.size()));
            text += s;
            text += '\0';
        }
    }
    uint32_t* sort() { return SortRecords(text.data(), offsets.data(), offsets.size()); }
};

const char* shell_sort_text;

int compare_elements(const void* a, const void* b) {
    return RecordCompare(shell_sort_text + *static_cast<const uint32_t*>(a),
                         shell_sort_text + *static_cast<const uint32_t*>(b));
}

std::vector<std::string> random_texts(std::mt19937& random, size_t n, const std::string& alphabet,
                                      size_t max_length) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < n; ++i) {
        std::string s;
        for (size_t k = random() % (max_length + 1); k > 0; --k) s += alphabet[random() % alphabet.size()];
        texts.push_back(s);
    }
    return texts;
}

// What the Shell sort gives on records in RecordCompare's order: it starts from the newest.
std::vector<uint32_t> shell_sorted(const Records& records) {
    std::vector<uint32_t> order(records.offsets.rbegin(), records.offsets.rend());
    shell_sort_text = records.text.data();
    rt::qsort(order.data(), order.size(), sizeof(uint32_t), compare_elements);
    return order;
}

// The offset sequences must be the same.
void expect_same_as_shell_sort(const char* order, const std::vector<std::string>& texts) {
    finish(order);
    Records records(texts);
    std::vector<uint32_t> expected = shell_sorted(records);
    uint32_t* sorted = records.sort();
    std::vector<uint32_t> got(sorted, sorted + texts.size());
    ASSERT_EQ(got, expected) << texts.size() << " records";
}

std::vector<std::string> as_texts(const Records& records, const uint32_t* sorted, size_t n) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < n; ++i) texts.push_back(records.text.data() + sorted[i]);
    return texts;
}

TEST(InMemorySort, TiesBetweenDifferentRecordsComeOutAsTheShellSortLeavesThem) {
    std::mt19937 random(11);
    for (size_t n : {2, 3, 17, 100, 1000, 5000}) {
        expect_same_as_shell_sort(FOLDED, random_texts(random, n, "aAbB", 3));
        expect_same_as_shell_sort(FOLDED, random_texts(random, n, "aAbBcdefgh", 8));
    }
}

TEST(InMemorySort, OneTiedPairAmongDistinctRecordsIsEnoughToFallBack) {
    for (size_t n : {40, 1000}) {
        std::vector<std::string> texts;
        for (size_t i = 0; i < n; ++i) texts.push_back("r" + std::to_string(i * 7919 % n));
        texts[n / 3] = "tie";
        texts[2 * n / 3] = "TIE";
        expect_same_as_shell_sort(FOLDED, texts);
    }
}

// For orders under which equal records are identical: the sorted texts, as any correct sort gives them.
void expect_the_only_correct_order(const char* order, const std::vector<std::string>& texts) {
    finish(order);
    Records records(texts);
    uint32_t* sorted = records.sort();
    std::vector<std::string> expected = texts;
    std::sort(expected.begin(), expected.end(),
              [&](const std::string& a, const std::string& b) { return RecordCompare(a.c_str(), b.c_str()) < 0; });
    ASSERT_EQ(as_texts(records, sorted, texts.size()), expected) << texts.size() << " records";
}

TEST(InMemorySort, WithoutSuchTiesTheOrderIsTheOnlyCorrectOne) {
    std::mt19937 random(5);
    for (size_t n : {2, 31, 32, 33, 500, 20000}) {
        std::vector<std::string> texts = random_texts(random, n, "abc\x7f\x80\xff", 12);
        for (const char* order : {BYTES, BYTES_REVERSED, KEYED})
            expect_the_only_correct_order(order, texts);
    }
}

// Input already in order, or in reverse order, with and without equal neighbours, and input
// that stops being in order only at its last record.
TEST(InMemorySort, InputInOrderOrInReverseOrder) {
    std::mt19937 random(3);
    std::vector<std::string> ascending = random_texts(random, 300, "ab", 6);
    std::sort(ascending.begin(), ascending.end());
    std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
    std::vector<std::string> last_out = ascending;
    last_out.push_back("a");
    std::vector<std::string> first_out = descending;
    first_out.insert(first_out.begin(), "a");
    const std::vector<std::string> all_equal(50, "same");
    for (const auto& texts : {ascending, descending, last_out, first_out, all_equal})
        for (const char* order : {BYTES, BYTES_REVERSED})
            expect_the_only_correct_order(order, texts);
}

TEST(InMemorySort, LongCommonPrefixesAndIdenticalRecords) {
    std::vector<std::string> texts;
    std::string prefix(5000, 'p');
    for (int i = 0; i < 300; ++i) texts.push_back(prefix + std::string(i % 7, 'q') + char('a' + i % 3));
    for (int i = 0; i < 100; ++i) texts.push_back(prefix);
    finish(BYTES);
    Records records(texts);
    uint32_t* sorted = records.sort();
    std::vector<std::string> expected = texts;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(as_texts(records, sorted, texts.size()), expected);
}

TEST(InMemorySort, MovesOffsetsOnlyNeverTheText) {
    std::mt19937 random(3);
    for (const char* order : {BYTES, FOLDED}) {
        finish(order);
        Records records(random_texts(random, 3000, "aAbB", 4));
        std::string text = records.text;
        std::vector<uint32_t> before = records.offsets;
        uint32_t* sorted = records.sort();
        std::vector<uint32_t> after(sorted, sorted + before.size());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
        EXPECT_EQ(records.text, text);
    }
}

// ---- real key orders: ties and cycles ------------------------------------------------------

// Pieces whose numbers are equal with different text, case and month variants, empty keys;
// joined by ':' or ' ' with an optional trailing ':' so numeric spans sometimes reach the end
// of the record and sometimes not (the tie-break that can form a cycle); integers at the
// prefix's digit limit, and with fractions beyond it, beside shorter ones; words that agree
// in their first seven bytes (or letters) and differ after them.
std::string random_record(std::mt19937& random) {
    static const char* const pieces[] = {"0",   "00", "0.0", "-0",  "1",  "01",  "1.0", "1.00", "-1",
                                         "1a1", "1b", "x",   "",    "a",  "A",   "b",   "B",    "jan",
                                         "JAN", "Jan", "feb", " 1", "10", "1b1", "1a1x", "-x", "a-b",
                                         "ab", " Ab", "123456789012", "123456789013", "12345678901234567",
                                         "abcdefghij", "ABCDEFGHIJ", "abcdefgh!j", "12345678901",
                                         "12345678901.5", "12345678901.0", "1.5", "10.", "100", "1x", "1X",
                                         "abcdefghiJ", "abcdefgh", "abcdefgHij", "ABCDEFG!hij"};
    std::string record;
    for (size_t k = 1 + random() % 3; k > 0; --k) {
        if (!record.empty()) record += random() % 2 ? ':' : ' ';
        record += pieces[random() % std::size(pieces)];
    }
    if (random() % 4 == 0) record += ':';
    return record;
}

const char* const CYCLE_KEY_ORDERS[] = {
    "-t: -k 2n,2", "-k 1.1,1.3nr", "-t: -k 1,1n -k 2,2f", "-t: -k 2nr", "-k 1n",  "-n",
    "-nr",         "-f",           "-M",                  "-t: -k 1,1M -k 2n",   "-t: -k 2,2 -k 1,1n",
    "-k 2b",       "-t: -k 2,2r -k 1", "-d",              "-t: -k 1,1i -k 2fr",
    "-k 1.2,1.9",  "-t: -k 2Mr",   "-t: -k 1,1nd",        "-k 2b,2",             "-k 2b,2i -k 1r",
    // Numeric keys to the record's end: equal plain integers are ordered by what follows them.
    "-t: -k 1n",   "-t: -k 2n -k 1,1r", "-k 1nr -k 2",    "-t: -k 1nf",
};

TEST(InMemorySort, KeyOrdersWithTiesAndNumericCyclesGiveTheShellSortsOrder) {
    std::mt19937 random(13);
    for (const char* words : CYCLE_KEY_ORDERS) {
        finish(words);
        for (size_t n : {3, 5, 17, 64, 300, 3000}) {
            std::vector<std::string> texts;
            for (size_t i = 0; i < n; ++i) texts.push_back(random_record(random));
            Records records(texts);
            std::vector<uint32_t> expected = shell_sorted(records);
            uint32_t* sorted = records.sort();
            // Identical records may trade places; only the text sequence shows.
            ASSERT_EQ(as_texts(records, sorted, n), as_texts(records, expected.data(), n))
                << words << ", " << n << " records";
        }
    }
}

// Keys that agree in their first tens or hundreds of bytes (or letters), so that runs of equal
// prefixes go on to tie prefixes depth after depth, past the deepest one the walk takes: fields
// cut anywhere around the depths' borders, case and punctuation that the translating orders
// pass over, and numbers followed by long equal text.
TEST(InMemorySort, KeysSharingLongPrefixesGiveTheShellSortsOrder) {
    static const char* const orders[] = {"-k 1,1", "-k 1,1r", "-f", "-d -r", "-t: -k 2,2f -k 1", "-t: -k 1n",
                                         "-k 1.3,1.150", "-t: -k 2i -k 1,1r", "-r"};
    static const size_t shared[] = {0, 6, 7, 8, 13, 14, 15, 21, 22, 50, 111, 112, 113, 119, 120, 126, 200};
    const std::string pattern = "ab-CdeF!g0";
    std::mt19937 random(41);
    for (const char* words : orders) {
        finish(words);
        std::vector<std::string> texts;
        for (int i = 0; i < 2000; ++i) {
            std::string record = random() % 3 ? "" : "12345:";
            for (size_t k = shared[random() % std::size(shared)]; k > 0; --k) {
                const char c = pattern[k % pattern.size()];
                record += random() % 8 == 0 && c >= 'a' ? char(c - 'a' + 'A') : c;
            }
            for (size_t k = random() % 4; k > 0; --k) record += "aB!:"[random() % 4];
            if (random() % 2) record += ":x";
            texts.push_back(record);
        }
        Records records(texts);
        std::vector<uint32_t> expected = shell_sorted(records);
        uint32_t* sorted = records.sort();
        ASSERT_EQ(as_texts(records, sorted, texts.size()), as_texts(records, expected.data(), texts.size())) << words;
    }
}

// The program as a whole, with input that fits its work area: one in-memory sort decides.
// It runs in the POSIX locale, as the expected order is computed here.
std::string run_sort(const std::string& args, const std::string& input) {
    namespace fs = std::filesystem;
    const std::string folder = make_scratch_folder("sort_memsort_test.");
    std::ofstream(fs::path(folder) / "in", std::ios::binary) << input;
    ProgramStart start{{}, {"LC_ALL=POSIX", "TMPDIR=."}, folder, ""};
    std::istringstream words(args);
    for (std::string word; words >> word;) start.args.push_back(word);
    start.args.push_back("in");
    ProgramEnd end = run_program(std::string(TEST_PROG_DIR) + "/../sort/sort", start);
    fs::remove_all(folder);
    return end.output;
}

TEST(InMemorySort, TheProgramGivesTheShellSortsOrderInSmallAndLargeWorkAreas) {
    std::mt19937 random(17);
    for (const char* words : CYCLE_KEY_ORDERS) {
        finish(words);
        for (auto [area, n] : {std::pair{"-y2", 200}, std::pair{"-y1024", 20000}}) {
            std::vector<std::string> texts;
            std::string input;
            for (int i = 0; i < n; ++i) {
                texts.push_back(random_record(random));
                input += texts.back() + "\n";
            }
            if (area[2] == '2' && !texts.back().empty()) input.pop_back();  // a last line without its newline
            Records records(texts);
            std::string expected;
            for (uint32_t offset : shell_sorted(records))
                expected += std::string(records.text.data() + offset) + (ON_WINDOWS ? "\r\n" : "\n");
            ASSERT_EQ(run_sort(std::string(area) + " " + words, input), expected) << area << " " << words;
        }
    }
}

}  // namespace
