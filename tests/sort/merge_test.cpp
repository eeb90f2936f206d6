// The polyphase merge: distribution table, merge order across phases, ties, -u, empty and
// dummy runs, tape records across buffer edges, tapes written again, and a tape that cannot
// be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "driver.h"
#include "keys.h"
#include "keys_fixture.h"
#include "merge.h"
#include "portable.h"
#include "records.h"
#include "rt/diag.h"
#include "rt/format.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "rt/string.h"
#include "support.h"
#include "workarea.h"

namespace fs = std::filesystem;
using Records = std::vector<std::string>;  // one run

namespace {

int ByteOrder(const char* a, const char* b) { return rt::strcmp(a, b); }
// Records tie when their first characters match: "a1" and "a6" are equal and distinct.
int FirstChar(const char* a, const char* b) {
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

// An order given as a routine alone, without levels: the merge compares its heads by it.
void use_routine_order(RecordCompareFn compare) {
    record_order = RecordOrder{};
    record_order.compare = record_order.key_compare = compare;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Lines(const std::vector<std::string>& records) {
    std::string text;
    for (const auto& r : records) text += r + "\n";
    return text;
}

class MergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const fs::path base = fs::temp_directory_path();  // before TMPDIR changes
        dir_ = base /
               ("merge_test." + std::to_string(current_process_id()) + "." +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        set_variable("TMPDIR", dir_.string());
        options.maxrec = 2048;
        options.unique = false;
        options.verbosity = 0;
        use_routine_order(ByteOrder);
        buffers_.assign(5 * (options.maxrec + 1), '\0');
        for (int j = 0; j < 5; ++j) MergeBuffers[j] = buffers_.data() + j * (options.maxrec + 1);
    }

    void TearDown() override {
        CloseTapes();
        for (Tape& tape : Tapes) tape = Tape{};
        for (int j = 0; j < TempNameCount; ++j) {
            rt::unlink(TempNames[j]);
            rt::free(TempNames[j]);
        }
        TempNameCount = 0;
        fs::remove_all(dir_);
    }

    // Deals the runs onto the tapes as the sort path does, in the tape format.
    static void WriteRuns(const std::vector<Records>& runs) {
        for (const Records& run : runs) {
            Tape* tape = ChooseTape();
            int64_t size = 0;
            for (const auto& r : run) size += static_cast<int64_t>(r.size()) + 1;
            begin_run(tape, size);
            for (const auto& r : run) WriteRecord(r.c_str(), tape->stream);
        }
    }

    // The runs merged under the order that set_order chooses, in a fresh tape set.
    template <typename SetOrder>
    std::string MergeUnder(SetOrder set_order, const std::vector<Records>& runs) {
        set_order();
        WriteRuns(runs);
        const std::string text = Merge();
        TearDown();
        SetUp();
        return text;
    }

    std::string Merge() {
        fs::path out = dir_ / "out";
        OutputStream = rt::fopen(out.string().c_str(), "w+b");
        OutputName = "[out]";
        EXPECT_EQ(PolyphaseMerge(), 0);
        EXPECT_EQ(rt::fclose(OutputStream), 0);
        OutputStream = nullptr;
        return ReadFile(out);
    }

    // Runs of per_run records each from make_record, each sorted by RecordCompare, must merge
    // into all of them sorted (an order under which equal records are identical).
    template <typename MakeRecord>
    void ExpectMergedInOrder(int run_count, int per_run, MakeRecord make_record) {
        const auto before = [](const std::string& a, const std::string& b) {
            return RecordCompare(a.c_str(), b.c_str()) < 0;
        };
        std::vector<Records> runs(run_count);
        Records all;
        for (Records& run : runs) {
            for (int i = 0; i < per_run; ++i) run.push_back(make_record());
            std::stable_sort(run.begin(), run.end(), before);
            all.insert(all.end(), run.begin(), run.end());
        }
        std::stable_sort(all.begin(), all.end(), before);
        WriteRuns(runs);
        EXPECT_EQ(Merge(), Lines(all));
    }

    fs::path dir_;
    std::vector<char> buffers_;
};

// Each run sorted; together they hold 0..count-1 in a scrambled order.
std::vector<Records> ScrambledRuns(int runs, int per_run) {
    std::vector<Records> result(runs);
    const int count = runs * per_run;
    for (int j = 0; j < count; ++j) {
        char text[16];
        std::snprintf(text, sizeof text, "%06d", (j * 7919) % count);
        result[j % runs].push_back(text);
    }
    for (Records& run : result) std::sort(run.begin(), run.end());
    return result;
}

// Every record of the runs in one order.
Records AllSorted(const std::vector<Records>& runs) {
    Records all;
    for (const Records& run : runs) all.insert(all.end(), run.begin(), run.end());
    std::sort(all.begin(), all.end());
    return all;
}

TEST(RunTableTest, PerfectDistributionsOfOrderFive) {
    const uint64_t rows[17][6] = {
        {0, 0, 0, 0, 0, 0},
        {1, 0, 0, 0, 0, 1},
        {1, 1, 1, 1, 1, 5},
        {2, 2, 2, 2, 1, 9},
        {4, 4, 4, 3, 2, 17},
        {8, 8, 7, 6, 4, 33},
        {16, 15, 14, 12, 8, 65},
        {31, 30, 28, 24, 16, 129},
        {61, 59, 55, 47, 31, 253},
        {120, 116, 108, 92, 61, 497},
        {236, 228, 212, 181, 120, 977},
        {464, 448, 417, 356, 236, 1921},
        {912, 881, 820, 700, 464, 3777},
        {1793, 1732, 1612, 1376, 912, 7425},
        {3525, 3405, 3169, 2705, 1793, 14597},
        {6930, 6694, 6230, 5318, 3525, 28697},
        {13624, 13160, 12248, 10455, 6930, 56417},
    };
    for (int r = 0; r < 17; ++r) {
        for (int k = 0; k < 5; ++k) EXPECT_EQ(RunTable[r].target[k], rows[r][k]) << "row " << r;
        EXPECT_EQ(RunTable[r].total, rows[r][5]) << "row " << r;
    }
    // Past row 16 the rows go on by the same rule.
    EXPECT_EQ(RunTable[17].target[0], 26784u);
    EXPECT_EQ(RunTable[17].total, 110913u);
    EXPECT_EQ(RunTable[63].total, 3542400382516306009u);
}

TEST(RunTableTest, RowForARunCount) {
    const struct {
        uint64_t runs;
        int row;
    } cases[] = {{1, 1}, {2, 2}, {5, 2}, {6, 3}, {9, 3}, {10, 4}, {56417, 16}, {56418, 17},
                 {1000000, 21}};
    for (const auto& c : cases) EXPECT_EQ(run_table_row(c.runs), c.row) << c.runs << " runs";
}

// The lengths and positions of the traces print as a long of the platform holds them: their
// own value while it fits, else the largest long (never the low 32 bits).
TEST(TraceLongTest, PrintsWhatALongHolds) {
    const struct {
        int64_t value;
        const char* long32;
        const char* long64;
    } cases[] = {{0, "0", "0"},
                 {2147483647, "2147483647", "2147483647"},
                 {2147483648, "2147483647", "2147483648"},
                 {4294967295, "2147483647", "4294967295"},
                 {4294967296, "2147483647", "4294967296"},
                 {5368709125, "2147483647", "5368709125"},
                 {TAPE_WHOLE_FILE, "2147483647", "9223372036854775807"}};
    for (const auto& c : cases) {
        char text[32];
        rt::snprintf(text, sizeof text, "%lu", trace_long(c.value));
        EXPECT_STREQ(text, sizeof(long) == 4 ? c.long32 : c.long64) << c.value;
    }
}

TEST_F(MergeTest, ChooseTapeDealsSixRunsAsTwoOneOneOneOne) {
    auto input = ScrambledRuns(6, 3);
    WriteRuns(input);
    const uint64_t want[5] = {2, 1, 1, 1, 1};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(Tapes[k].runs, want[k]) << "tape " << k;
    EXPECT_EQ(runs_written(), 6u);
    EXPECT_EQ(TempNameCount, 5);
    // Merged to the end, the runs leave no count behind for the tests that follow.
    EXPECT_EQ(Merge(), Lines(AllSorted(input)));
}

TEST_F(MergeTest, MergesAnyNumberOfRunsIntoOneOrder) {
    // 1 run, one step (2, 5), padded rows (6, 10, 30) and several phases (66, 130).
    for (int runs : {1, 2, 5, 6, 10, 30, 66, 130}) {
        SCOPED_TRACE(std::to_string(runs) + " runs");
        TearDown();
        SetUp();
        auto input = ScrambledRuns(runs, 7);
        WriteRuns(input);
        EXPECT_EQ(Merge(), Lines(AllSorted(input)));
        EXPECT_EQ(runs_written(), 0u);
    }
}

TEST_F(MergeTest, HeadsWithEqualNumbersAreOrderedByWhatFollows) {
    finish("-t: -k 1n");
    options.maxrec = 2048;
    // Equal plain integers, ordered by their tie prefixes, beside numbers whose prefixes tie
    // with different values or text; the order is transitive, so it has one result.
    static const char* const numbers[] = {"1", "01", "1.0", "2", "10", "12345678901", "12345678901.5",
                                          "123456789012", "123456789013", "-1", "x"};
    std::mt19937 random(23);
    ExpectMergedInOrder(13, 100, [&] {
        std::string record = random() % 2 ? std::to_string(1 + random() % 30) : numbers[random() % std::size(numbers)];
        for (size_t k = random() % 5; k > 0; --k) record += ":ab"[random() % 3];
        return record;
    });
}

// Heads that tie on many keys: the merge goes level by level past the prefixes it keeps for
// each head, and every level must order as the comparison does. Six fields of few letters.
class SeveralKeysMergeTest : public MergeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SeveralKeysMergeTest, HeadsTiedOnSeveralKeysMergeAsTheComparisonOrders) {
    finish(GetParam());
    options.maxrec = 2048;
    const char separator = options.separator >= 0 ? static_cast<char>(options.separator) : ' ';
    std::mt19937 random(41);
    ExpectMergedInOrder(13, 60, [&] {
        std::string record;
        for (int field = 0; field < 6; ++field)
            record += std::string(field ? 1 : 0, separator) + "aAb1"[random() % (field < 5 ? 2 : 4)];
        return record;
    });
}

INSTANTIATE_TEST_SUITE_P(Orders, SeveralKeysMergeTest,
                         ::testing::Values("-k 1,1 -k 2,2 -k 3,3 -k 4,4 -k 5,5 -k 6,6r",
                                           "-t: -k 1,1 -k 2,2n -k 3,3f -k 4,4 -k 5,5r -k 6"));

// Heads whose keys agree in their first tens or hundreds of bytes: the merge compares them by
// the spans it keeps, or walks their tie prefixes depth after depth, and past the deepest one
// compares in full. Records cut anywhere around the depths' borders.
class LongPrefixMergeTest : public MergeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LongPrefixMergeTest, HeadsSharingLongPrefixesMergeAsTheComparisonOrders) {
    finish(GetParam());
    options.maxrec = 2048;
    static const size_t shared[] = {0, 6, 7, 8, 13, 14, 15, 21, 22, 50, 111, 112, 113, 119, 120, 126, 200};
    const std::string pattern = "ab-CdeF!g0";
    std::mt19937 random(43);
    ExpectMergedInOrder(13, 60, [&] {
        std::string record = random() % 3 ? "" : "12345:";
        for (size_t k = shared[random() % std::size(shared)]; k > 0; --k) {
            const char c = pattern[k % pattern.size()];
            record += random() % 8 == 0 && c >= 'a' ? char(c - 'a' + 'A') : c;
        }
        for (size_t k = random() % 4; k > 0; --k) record += "aB!:"[random() % 4];
        return record;
    });
}

INSTANTIATE_TEST_SUITE_P(Orders, LongPrefixMergeTest,
                         ::testing::Values("", "-r", "-k 1,1", "-t: -k 1,1f -k 2r", "-t: -k 1n", "-t: -k 2,2d -k 1",
                                           "-k 1.3,1.150r"));

// Records that share a long beginning, as log lines do, so that the heads are coded: tails
// that are prefixes of each other, equal keys with other text after them, keys that end
// inside the record or hold its NUL, blanks and separators for the fields, letters that fold
// to one another under -f, and records cut by the tape buffer's edge, after which the codes
// start again.
struct CodedOrderCase {
    const char* keys;
    const char* collation;
};
void PrintTo(const CodedOrderCase& c, std::ostream* out) { *out << '"' << c.keys << "\" in " << c.collation; }
class CodedMergeTest : public MergeTest, public ::testing::WithParamInterface<CodedOrderCase> {};

TEST_P(CodedMergeTest, HeadsSharingALongBeginningMergeAsTheComparisonOrders) {
    finish(GetParam().keys, GetParam().collation);
    options.maxrec = 2048;
    std::mt19937 random(29);
    ExpectMergedInOrder(13, 70, [&] {
        std::string record = "2026-12-13T";
        const size_t tail = random() % 6 == 0 ? 200 + random() % 400 : random() % 24;
        for (size_t k = 0; k < tail; ++k) record += "0011: bB"[random() % 8];
        return record;
    });
}

INSTANTIATE_TEST_SUITE_P(Orders, CodedMergeTest,
                         ::testing::Values(CodedOrderCase{"", "POSIX"}, CodedOrderCase{"-r", "POSIX"},
                                           CodedOrderCase{"-k 1,1", "POSIX"}, CodedOrderCase{"-k 1,1r -k 2", "POSIX"},
                                           CodedOrderCase{"-k 1.1,1.20", "POSIX"}, CodedOrderCase{"-k 1.1,1.20r", "POSIX"},
                                           CodedOrderCase{"-t: -k 1,1 -k 2,2n", "POSIX"},
                                           CodedOrderCase{"-k 1.1,1.20", "de_DE"}, CodedOrderCase{"-k 1,1r", "de_DE"},
                                           CodedOrderCase{"-k 1.1,2.3", "POSIX"}, CodedOrderCase{"-k 1.1,1.14", "POSIX"},
                                           CodedOrderCase{"-t: -k 1.1,2.2", "POSIX"},
                                           CodedOrderCase{"-k 1,1fr -k 2", "POSIX"},
                                           CodedOrderCase{"-k 1.1,1.20f", "POSIX"},
                                           CodedOrderCase{"-k 1,1f", "de_DE"}));

// The order finish() set, given as a routine: the merge never codes it.
RecordOrder levels_as_routine;
int LevelsAsRoutine(const char* a, const char* b) {
    std::swap(record_order, levels_as_routine);
    const int order = RecordCompare(a, b);
    std::swap(record_order, levels_as_routine);
    return order;
}

// Under d and i the first level's dropped bytes still count: equal kept bytes with other
// text between them, and a span with dropped bytes after its last kept one, which sorts after
// the same kept bytes alone, but not one with dropped bytes alone (reversed, these come last
// in a coded step). Coded by their kept bytes, the heads merge as the same order given as a
// routine merges them.
class KeptBytesMergeTest : public MergeTest, public ::testing::WithParamInterface<CodedOrderCase> {
protected:
    // Runs of records sharing a long beginning, some ending in dropped bytes, some of dropped
    // bytes alone; sorted or not.
    std::vector<Records> Runs(bool sorted) {
        static const char* const dropped_alone[] = {"", ".:-", "\x01", "\x7f\x01"};
        std::mt19937 random(47);
        std::vector<Records> runs(13);
        for (Records& run : runs) {
            for (int i = 0; i < 50; ++i) {
                if (random() % 10 == 0) {
                    run.push_back(dropped_alone[random() % 4]);
                    continue;
                }
                std::string record = "2026-12-13T09:17:07.281 ";
                // Long equal text with dropped bytes, at several offsets: heads compare
                // through it from their own places as well as from the start.
                if (random() % 3 == 0) record += std::string(random() % 3, 'a') + "b:c-d.e:f-g.h:i-j.k:l-m.n:o";
                const size_t tail = random() % 8 == 0 ? 200 + random() % 400 : random() % 4 == 0 ? 0 : random() % 16;
                for (size_t k = 0; k < tail; ++k) record += "0a:-B. \x01\x7f"[random() % 9];
                if (random() % 4 == 0) record += std::string(1 + random() % 3, '.');
                run.push_back(record);
            }
            if (sorted)
                std::stable_sort(run.begin(), run.end(), [](const std::string& a, const std::string& b) {
                    return RecordCompare(a.c_str(), b.c_str()) < 0;
                });
        }
        return runs;
    }
    // The runs merged coded, and merged by the same order given as a routine.
    void ExpectMergedAsWithoutCodes(const std::vector<Records>& runs) {
        const CodedOrderCase order = GetParam();
        const auto routine = [&] {
            finish(order.keys, order.collation);
            levels_as_routine = record_order;
            use_routine_order(LevelsAsRoutine);
        };
        EXPECT_EQ(MergeUnder([&] { finish(order.keys, order.collation); }, runs), MergeUnder(routine, runs));
    }
};

TEST_P(KeptBytesMergeTest, HeadsCodedByTheirKeptBytesMergeAsWithoutCodes) {
    finish(GetParam().keys, GetParam().collation);
    ExpectMergedAsWithoutCodes(Runs(true));
}

// Heads before the reference are coded against winners at other offsets.
TEST_P(KeptBytesMergeTest, RunsOutOfOrderMergeAsWithoutCodes) { ExpectMergedAsWithoutCodes(Runs(false)); }

INSTANTIATE_TEST_SUITE_P(Orders, KeptBytesMergeTest,
                         ::testing::Values(CodedOrderCase{"-d", "POSIX"}, CodedOrderCase{"-ir", "POSIX"},
                                           CodedOrderCase{"-k 1,1dr -k 2", "POSIX"}, CodedOrderCase{"-k 1dr", "POSIX"},
                                           CodedOrderCase{"-k 1.1,1.20di", "POSIX"},
                                           CodedOrderCase{"-k 1.1,1.14d", "POSIX"},
                                           CodedOrderCase{"-df", "POSIX"}, CodedOrderCase{"-d", "de_DE"},
                                           CodedOrderCase{"-k 1,1ir", "de_DE"}));

// Two spans with dropped bytes after their last kept one are equal, however many: the first
// level ties, and the whole records, which it does not reverse, put the shorter first. The
// heads tie on their codes and compare from the start, passing eight equal bytes at a time.
TEST_F(MergeTest, SpansEndingInDroppedBytesTieHoweverManyThereAre) {
    finish("-k 1dr");
    const std::string shorter = "abcdefghijklmno.";
    WriteRuns({{shorter + "."}, {shorter}});
    EXPECT_EQ(Merge(), Lines({shorter, shorter + "."}));
}

// Records longer than the tape buffer are read into the inputs' buffers, over the record
// written last: the codes start again after each one.
TEST_F(MergeTest, CodedHeadsLongerThanTheTapeBufferMergeInOrder) {
    finish("");
    std::mt19937 random(37);
    ExpectMergedInOrder(7, 30, [&] {
        std::string record(1100, 'x');
        for (int k = 0; k < 3; ++k) record[1090 + random() % 10] = "abc"[random() % 3];
        return record;
    });
}

// Equal numbers, one key at its record's end and one not, compare by other text than two at
// the end, so the order need not be transitive: here A < C (the spans), C < B and B < A (the
// whole records). The first level shares nine bytes, as coded steps' heads do, yet the step
// must still scan the heads in tape order, each taking over only from one it comes before:
// B over A, then C over B. A tournament would let A beat C first.
TEST_F(MergeTest, HeadsOfANonTransitiveOrderAreScannedInTapeOrder) {
    finish("-k 1.1,1.9 -k 2,2n");
    const std::string a = "xxxxxxxxxb 01";
    const std::string b = "xxxxxxxxxab 1 z";
    const std::string c = "xxxxxxxxxa 1.0";
    ASSERT_LT(RecordCompare(a.c_str(), c.c_str()), 0);
    ASSERT_LT(RecordCompare(c.c_str(), b.c_str()), 0);
    ASSERT_LT(RecordCompare(b.c_str(), a.c_str()), 0);
    WriteRuns({{a}, {b}, {c}});
    EXPECT_EQ(Merge(), c + "\n" + b + "\n" + a + "\n");
}

// Codes assume sorted runs; runs out of order still merge as the plain comparison of the heads
// does (the same order given as a routine, which is never coded).
TEST_F(MergeTest, RunsOutOfOrderMergeAsWithoutCodes) {
    std::mt19937 random(31);
    std::vector<Records> runs(7);
    for (Records& run : runs)
        for (int i = 0; i < 40; ++i) run.push_back("2026-12-13T" + std::to_string(random() % 500));
    EXPECT_EQ(MergeUnder([] { finish(""); }, runs), MergeUnder([] { use_routine_order(ByteOrder); }, runs));
}

// Under -f alone, lines that differ only in case compare equal and the earlier tape's goes
// first: coded, the merge gives what the same order given as a routine gives.
int FoldedOrder(const char* a, const char* b) { return rt::strcasecmp(a, b); }
TEST_F(MergeTest, LinesEqualUnderFoldingMergeAsWithoutCodes) {
    std::mt19937 random(43);
    std::vector<Records> runs(7);
    for (Records& run : runs) {
        for (int i = 0; i < 40; ++i) {
            std::string record = "2026-12-13T";
            for (size_t k = random() % 12; k > 0; --k) record += "bB0"[random() % 3];
            run.push_back(record);
        }
        std::stable_sort(run.begin(), run.end(),
                         [](const std::string& a, const std::string& b) { return FoldedOrder(a.c_str(), b.c_str()) < 0; });
    }
    EXPECT_EQ(MergeUnder([] { finish("-f"); }, runs), MergeUnder([] { use_routine_order(FoldedOrder); }, runs));
}

TEST_F(MergeTest, EachHeadsTiePrefixIsItsCurrentRecords) {
    finish("-t: -k 1n");
    options.maxrec = 2048;
    // "2:c" follows a record whose tie prefix was found; it must not stand for "2:c" when it
    // meets "2:b".
    WriteRuns({{"1:a", "2:c"}, {"1:b", "2:b"}});
    EXPECT_EQ(Merge(), Lines({"1:a", "1:b", "2:b", "2:c"}));
}

TEST_F(MergeTest, EqualRecordsFromLowerTapesComeFirst) {
    use_routine_order(FirstChar);
    // Five runs: one step, tape order is run order.
    WriteRuns({{"a1", "b1"}, {"a2"}, {"a3", "b3"}, {"a4"}, {"a5"}});
    EXPECT_EQ(Merge(), Lines({"a1", "a2", "a3", "a4", "a5", "b1", "b3"}));
}

TEST_F(MergeTest, SixthRunMergedLastFromTapeZeroWinsTies) {
    use_routine_order(FirstChar);
    // Runs 1-5 merge onto the output tape, which then sits after tape 0 and its run 6.
    WriteRuns({{"a1"}, {"a2"}, {"a3"}, {"a4"}, {"a5"}, {"a6"}});
    EXPECT_EQ(Merge(), Lines({"a6", "a1", "a2", "a3", "a4", "a5"}));
}

TEST_F(MergeTest, UniqueActsOnlyInTheLastPhaseAndKeepsTheFirstInMergedOrder) {
    use_routine_order(FirstChar);
    options.unique = true;
    WriteRuns({{"a1", "b1", "b1"}, {"a2", "c2"}, {"b3"}, {"a4"}, {"c5"}, {"a6", "c6"}});
    EXPECT_EQ(Merge(), Lines({"a6", "b1", "c6"}));
}

TEST_F(MergeTest, EmptyRunsAreConsumedUnread) {
    WriteRuns({{"m"}, {}, {"c", "x"}, {}, {"a"}, {}, {"b"}, {"z"}, {}, {"d"}, {}});
    EXPECT_EQ(Merge(), Lines({"a", "b", "c", "d", "m", "x", "z"}));
}

TEST_F(MergeTest, TapeRecordsCrossBufferEdgesAndKeepFullLength) {
    // Records of every length up to maxrec, well past several tape buffers per run.
    std::vector<Records> runs(7);
    Records all;
    for (int j = 0; j < 700; ++j) {
        std::string record(static_cast<size_t>((j * 37) % (options.maxrec + 1)), 'a' + j % 26);
        record += std::to_string(j);
        record.resize(std::min<size_t>(record.size(), options.maxrec));
        runs[j % 7].push_back(record);
        all.push_back(record);
    }
    for (Records& run : runs) std::sort(run.begin(), run.end());
    std::sort(all.begin(), all.end());
    WriteRuns(runs);
    EXPECT_EQ(Merge(), Lines(all));
}

TEST_F(MergeTest, RegisteredInputsAreReadToTheirEnd) {
    // A direct merge: input files stand as tapes, read as lines; an empty one takes no part.
    const std::vector<std::string> texts = {"b\nd\n", "", "a\nc\ne\n"};
    for (size_t j = 0; j < texts.size(); ++j) {
        fs::path path = dir_ / ("in" + std::to_string(j));
        std::ofstream(path, std::ios::binary) << texts[j];
        register_input_tape(rt::fopen(path.string().c_str(), "r"), "input");
    }
    EXPECT_EQ(Merge(), "a\nb\nc\nd\ne\n");
}

// Whether text is tape runs of "%06d" records and nothing else: a first run, then runs
// behind their native 8-byte lengths, each in order. A tape written again over older, longer
// content would show a tail that no run accounts for.
::testing::AssertionResult HoldsWholeRunsOnly(const std::string& text) {
    constexpr size_t RECORD = 7;
    auto is_record = [&](size_t at) {
        if (at + RECORD > text.size() || text[at + RECORD - 1] != '\n') return false;
        return std::all_of(text.begin() + at, text.begin() + at + RECORD - 1, ::isdigit);
    };
    auto ordered = [&](size_t from, size_t to) {
        for (size_t at = from + RECORD; at < to; at += RECORD)
            if (text.compare(at - RECORD, RECORD, text, at, RECORD) > 0) return false;
        return true;
    };
    size_t at = 0;
    while (is_record(at)) at += RECORD;
    if (!ordered(0, at)) return ::testing::AssertionFailure() << "first run out of order";
    while (at < text.size()) {
        int64_t length;
        if (at + sizeof length > text.size()) return ::testing::AssertionFailure() << "tail at " << at;
        std::memcpy(&length, text.data() + at, sizeof length);
        const size_t start = at + sizeof length;
        if (length < 0 || length % RECORD != 0 || start + size_t(length) > text.size())
            return ::testing::AssertionFailure() << "no run length at " << at;
        for (at = start; at < start + size_t(length); at += RECORD)
            if (!is_record(at)) return ::testing::AssertionFailure() << "no record at " << at;
        if (!ordered(start, at)) return ::testing::AssertionFailure() << "run at " << start << " out of order";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(MergeTest, ATapeWrittenAgainHoldsOnlyItsNewRuns) {
    // Enough phases for the first output tape's file to come round again with less to hold.
    WriteRuns(ScrambledRuns(497, 7));
    Merge();
    ASSERT_EQ(TempNameCount, 6);
    for (int j = 0; j < TempNameCount; ++j)
        EXPECT_TRUE(HoldsWholeRunsOnly(ReadFile(TempNames[j]))) << TempNames[j];
}

TEST_F(MergeTest, FullDiskWhileWritingATapeRemovesEveryTemporaryFile) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no always-full device on this host";
    // Runs 1 and 2 go to real tape files; run 3's tape cannot take a byte.
    fs::path input = dir_.parent_path() / (dir_.filename().string() + ".in");
    {
        std::ofstream in(input, std::ios::binary);
        for (int j = 0; j < 1000; ++j) in << "record " << (j * 7919) % 1000 << "\n";
    }
    fs::path out = dir_.parent_path() / (dir_.filename().string() + ".out");
    std::ofstream(out) << "keep me\n";
    std::string in_arg = input.string(), out_arg = out.string();
    // The sort path as the driver runs it, the tape planted once the run is set up.
    auto sort_onto_full_disk = [&] {
        char* argv[] = {const_cast<char*>("sort"), const_cast<char*>("-y2"),
                        const_cast<char*>("-z100"), const_cast<char*>("-o"), out_arg.data(),
                        in_arg.data(), nullptr};
        rt::prog_name = "sort";
        close_hook = CloseTapes;
        const int first_operand = parse_arguments(6, argv);
        finish_keys();
        start_run();
        Tapes[2].stream = rt::fopen("/dev/full", "w+b");
        Tapes[2].name = "/dev/full";
        Tapes[2].raw = true;
        OutputStream = MakeTempFile("w+");
        OutputName = TempNames[TempNameCount - 1];
        int status = CollectRecords(argv + first_operand);
        if (status == 0) status = FinishOutput();
        sort_exit(status != 0 ? 2 : 0);
    };
    EXPECT_EXIT(sort_onto_full_disk(), ::testing::ExitedWithCode(2),
                "^sort: temporary file error \"/dev/full\": No space left on device\n$");
    EXPECT_TRUE(fs::is_empty(dir_)) << "temporary files left behind";
    EXPECT_EQ(ReadFile(out), "keep me\n");
    fs::remove(input);
    fs::remove(out);
}

}  // namespace

// ---- runs one after another in one process ----------------------------------------------------
// Each run must set up what it uses at its start: a second run with other options and inputs
// gives what a fresh process gives.

namespace {

const std::string SORT = std::string(TEST_PROG_DIR) + "/../sort/sort";

struct EngineRun {
    std::string mode;                   // "", "-m" or "-c"
    std::string key_words;              // words as define_keys takes them, also the program's
    uint32_t kmem, maxrec;
    std::vector<std::string> contents;  // one input file each
};

// Lines "wNNN NNN" from a seed: ties in both fields, in no order.
std::string Scrambled(unsigned seed, int lines) {
    std::mt19937 random(seed);
    std::string text;
    for (int j = 0; j < lines; ++j)
        text += "w" + std::to_string(random() % 300) + " " + std::to_string(random() % 50) + "\n";
    return text;
}

class RunAgainTest : public MergeTest {
protected:
    std::vector<std::string> WriteInputs(const EngineRun& run) {
        std::vector<std::string> paths;
        for (const std::string& text : run.contents) {
            paths.push_back((dir_ / ("in" + std::to_string(++written_))).string());
            std::ofstream(paths.back(), std::ios::binary) << text;
        }
        return paths;
    }

    std::vector<std::string> Arguments(const EngineRun& run, const std::vector<std::string>& paths) {
        std::vector<std::string> args{"-y" + std::to_string(run.kmem), "-z" + std::to_string(run.maxrec)};
        if (!run.mode.empty()) args.push_back(run.mode);
        std::istringstream words(run.key_words);
        for (std::string w; words >> w;) args.push_back(w);
        args.insert(args.end(), paths.begin(), paths.end());
        return args;
    }

    ProgramEnd RunFresh(const EngineRun& run, const std::vector<std::string>& paths) {
        return run_program(SORT, {Arguments(run, paths), {"TMPDIR=" + dir_.string(), "LC_ALL=C"}, "", ""});
    }

    // As the driver starts a run: options and keys, every module set up, then the mode's work.
    // The exit status; a disorder that a check finds ends the process.
    int RunInProcess(const EngineRun& run, const std::vector<std::string>& paths, std::string* output) {
        finish(run.key_words);
        options.kmem = run.kmem;
        options.maxrec = run.maxrec;
        options.check = run.mode == "-c";
        if (run.mode == "-m") options.merge = paths.size() <= TAPE_INPUTS ? MERGE_DIRECT : MERGE_COPY;
        start_run();
        fs::path out = dir_ / "out";
        // Text mode, as the program's standard output is: lines end in CR LF on Windows.
        OutputStream = rt::fopen(out.string().c_str(), "w+");
        OutputName = "[out]";
        std::vector<char*> operands;
        for (const std::string& p : paths) operands.push_back(const_cast<char*>(p.c_str()));
        operands.push_back(nullptr);
        int status = 0;
        if (run.mode.empty()) {
            status = CollectRecords(operands.data());
        } else {
            for (const std::string& p : paths) {
                rt::Stream* stream;
                EXPECT_EQ(OpenInput(p.c_str(), &stream), INPUT_OPEN);
                status |= (run.mode == "-c" ? CheckInputFile : MergeInputFile)(stream, current_input_name);
            }
        }
        if (!options.check && status == 0) status = FinishOutput();
        rt::fclose(OutputStream);
        OutputStream = nullptr;
        *output = ReadFile(out);
        sort_cleanup();  // the end of the run, as at its exit
        return status;
    }

    int written_ = 0;
};

TEST_F(RunAgainTest, ASortAndAMergeGiveWhatAFreshProcessGives) {
    const std::string long_line = "w5 " + std::string(2500, 'x') + "\n";
    const EngineRun runs[] = {
        // many runs through the tapes, then fewer with other keys, -u and a longer maxrec
        {"", "", 2, 100, {Scrambled(1, 3000), Scrambled(2, 1000)}},
        {"", "-k 2,2n -r -u", 3, 3000, {Scrambled(3, 2500) + long_line}},
        {"", "-k 1,1", 2, 100, {Scrambled(4, 1500)}},
        // a copy merge of seven inputs, a direct merge of three
        {"-m", "", 2, 100, {"a\nc\n", "b\n", "a\nd\n", "e\n", "c\nz\n", "f\n", "b\nb\n"}},
        {"-m", "-k 2,2n -r -u", 2, 3000, {"p 9\nq 5\nr 1\n", "s 7\n" + long_line, "t 5\nu 0\n"}},
        {"-m", "-k 1,1 -r", 2, 100, {"z\nb\n", "y\na\n", "c\n", "q\n", "r\n", "s\n", "t\n"}},
    };
    for (const EngineRun& run : runs) {
        const std::vector<std::string> paths = WriteInputs(run);
        ProgramEnd fresh = RunFresh(run, paths);
        ASSERT_TRUE(fresh.exited_with(0)) << run.key_words << fresh.errors;
        std::string output;
        EXPECT_EQ(RunInProcess(run, paths, &output), 0) << run.mode << " " << run.key_words;
        EXPECT_EQ(output, fresh.output) << run.mode << " " << run.key_words;
    }
    start_work_area();  // the next test's merge buffers are its own
    start_check_and_merge();
}

TEST_F(RunAgainTest, ACheckStartsWithoutAPreviousRecord) {
    struct Case {
        const char* name;
        EngineRun first, second;
        int status;
        const char* message;
    };
    const std::string long_line = std::string(2500, 'x') + "\n";
    const Case cases[] = {
        // whatever an earlier check left in the record buffers sorts before "~" under -r
        {"the first check's last record is not the second's previous one",
         {"-c", "", 2, 100, {"a\nb\nz\n"}}, {"-c", "-r", 2, 3000, {"~\n" + long_line + "c\n"}}, 0, ""},
        {"a repeated key is found where it is",
         {"-c", "", 2, 100, {"a\nb\n"}}, {"-c", "-u", 2, 100, {"b\nb\n"}}, 1, "line 2: non-unique"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> first = WriteInputs(c.first), second = WriteInputs(c.second);
        ProgramEnd fresh = RunFresh(c.second, second);
        EXPECT_TRUE(fresh.exited_with(c.status)) << c.name;
        // Both checks in the child: the second one must not end it otherwise than a fresh one.
        EXPECT_EXIT(
            {
                rt::prog_name = "sort";
                std::string output;
                if (RunInProcess(c.first, first, &output) != 0) std::exit(3);
                std::exit(RunInProcess(c.second, second, &output));
            },
            testing::ExitedWithCode(c.status), c.message)
            << c.name;
    }
}

}  // namespace
