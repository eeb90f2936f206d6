/*
 * Tests the runtime heap: rt::malloc and rt::realloc hand out zeroed memory even where freed
 * blocks lay, realloc keeps old contents, impossible sizes fail with error number 8 in rt::errnum,
 * and success leaves rt::errnum unchanged. The cases about bad frees run a child process through
 * run_process_child and check its exit status and its error output. Two of those are skipped on
 * Windows because the report goes to a message box there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "portable.h"
#include "process_child.h"
#include "rt/diag.h"
#include "rt/error.h"
#include "rt/process.h"

namespace {

// Returns true when every byte in [from, to) equals value; an empty range gives true.
bool all_bytes(const void* block, size_t from, size_t to, unsigned char value) {
    auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = from; i < to; ++i)
        if (bytes[i] != value) return false;
    return true;
}

TEST(Heap, MallocGivesZeroedMemoryEvenWhereOldBlocksLay) {
    // For each size the first block is dirtied with 0xAB and freed, so a reused block would show
    // those bytes if zeroing were skipped.
    for (size_t size : {1u, 16u, 1000u, 70000u, 1u << 20}) {
        void* used = rt::malloc(size);
        ASSERT_NE(used, nullptr);
        std::memset(used, 0xAB, size);
        rt::free(used);
        void* block = rt::malloc(size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(all_bytes(block, 0, size, 0)) << size;
        rt::free(block);
    }
}

TEST(Heap, ReallocKeepsContentsAndZeroesWhatItAdds) {
    auto* block = static_cast<unsigned char*>(rt::malloc(100));
    std::memset(block, 0xAB, 100);
    // Growing 100 bytes to 5000 must copy the first 100 and zero the other 4900.
    block = static_cast<unsigned char*>(rt::realloc(block, 5000));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(all_bytes(block, 0, 100, 0xAB));
    EXPECT_TRUE(all_bytes(block, 100, 5000, 0));
    std::memset(block, 0xCD, 5000);
    // Shrinking and growing again must not bring back the bytes cut off.
    block = static_cast<unsigned char*>(rt::realloc(block, 10));
    block = static_cast<unsigned char*>(rt::realloc(block, 64));
    // Only the 10 bytes kept by the shrink may still hold 0xCD; bytes 10 to 63 must read as zero.
    EXPECT_TRUE(all_bytes(block, 0, 10, 0xCD));
    EXPECT_TRUE(all_bytes(block, 10, 64, 0));
    rt::free(block);
}

TEST(Heap, ReallocOfNullAllocates) {
    // A null block makes realloc act as a fresh allocation, zeroed like malloc.
    void* block = rt::realloc(nullptr, 32);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(all_bytes(block, 0, 32, 0));
    rt::free(block);
}

TEST(Heap, ImpossibleSizeFailsWithNotEnoughMemory) {
    rt::errnum = 0;
    // No request this large can be met; the failure sets rt::errnum to 8.
    EXPECT_EQ(rt::malloc(SIZE_MAX - 8), nullptr);
    EXPECT_EQ(rt::errnum, 8);
    void* block = rt::malloc(8);
    rt::errnum = 0;
    // The block is still freed below, so the test relies on a failed realloc leaving the original
    // block in place.
    EXPECT_EQ(rt::realloc(block, SIZE_MAX - 8), nullptr);
    EXPECT_EQ(rt::errnum, 8);
    rt::free(block);
}

TEST(Heap, SuccessLeavesTheErrorNumberAlone) {
    // A preset value of 2 must survive a successful allocation and free.
    rt::errnum = 2;
    rt::free(rt::malloc(10));
    EXPECT_EQ(rt::errnum, 2);
}

TEST(Heap, FreeOfNullIsIgnoredOnceTheHeapIsKnown) {
    // The "free-null" child must exit 0 and write nothing to its error output.
    ProgramEnd end = run_process_child({"free-null"});
    EXPECT_TRUE(end.exited_with(0));
    EXPECT_EQ(end.errors, "");
}

// The message box here is one line on descriptor 2, captioned with the program name.
TEST(Heap, FreeOfAForeignBlockShowsAMessageAndGoesOn) {
    if (ON_WINDOWS) GTEST_SKIP() << "the message goes to a message box on Windows";
    ProgramEnd end = run_process_child({"free-foreign"});
    EXPECT_TRUE(end.exited_with(0)) << end.errors;
    // The report begins with the program caption and the block's address, ends with a newline, and
    // the child still exits 0.
    EXPECT_EQ(end.errors.rfind("sort: free(0x", 0), 0u) << end.errors;
    EXPECT_EQ(end.errors.back(), '\n');
    EXPECT_NE(end.errors.find(") failed: HeapFree() failed: "), std::string::npos) << end.errors;
}

// A fresh process: the heap becomes known only at the first allocation.
TEST(Heap, FreeBeforeAnyAllocationReportsTheHeapNotInitialized) {
    if (ON_WINDOWS) GTEST_SKIP() << "the message goes to a message box on Windows";
    ProgramEnd end = run_process_child({"free-first"});
    EXPECT_TRUE(end.exited_with(0)) << end.status;
    std::string expected = "failed: heap not initialized\n";
    // The output must start with a report on a non-null block, contain one for the null pointer,
    // and hold no further "free" report after that one.
    size_t first = end.errors.find("free(0x");
    size_t second = end.errors.find("free(0x0) failed: heap not initialized\n");
    EXPECT_EQ(first, 0u) << end.errors;
    EXPECT_NE(end.errors.find(expected), std::string::npos) << end.errors;
    EXPECT_NE(second, std::string::npos) << end.errors;
    EXPECT_EQ(end.errors.find("free", second + 1), std::string::npos) << end.errors;
}

}  // namespace
