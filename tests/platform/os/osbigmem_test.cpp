/*
 * Checks the large-block allocator from outside: alignment, contents, the count of live blocks and
 * the huge-page request made for large blocks. The plain tests run with the advice in force and
 * can read the kernel's answer back from the process's own map list. The fixture tests swap in a
 * callback that records each request and refuses it, so requests can be counted. Tests that count
 * blocks compare with a count taken at their start, because the counter belongs to the whole
 * process. The callback does too, so the fixture puts the previous one back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/osbigmem.h"
#include "platform/os/osbigmem_internal.h"

namespace {

// The flags of the mapping holding p, from the process's own map list; empty if none.
std::string BigMemVmFlags(const void* p) {
    // Each mapping starts with a header line that begins with its hex range, followed by detail
    // lines such as "Size:" that do not parse as a range. So inside keeps its value from one
    // header to the next.
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = uintptr_t(p) >= from && uintptr_t(p) < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            // Dropping the eight characters of "VmFlags:" keeps the space after it. The added
            // space at the end lets a caller search for " hg " even when that flag comes last.
            return line.substr(8) + " ";
        }
    }
    return {};
}

// The kernel offers this file only when it supports transparent huge pages, whichever mode is
// chosen in it.
bool BigMemHugePagesKnown() { return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good(); }

struct BigMemAsk {
    // The callback is a plain function without an object, so its record has to be static.
    static inline std::vector<std::pair<void*, size_t>> seen;
    static int Refuse(void* block, size_t bytes) {
        seen.emplace_back(block, bytes);
        return -1;
    }
};

class BigMemRefusing : public ::testing::Test {
protected:
    void SetUp() override {
        BigMemAsk::seen.clear();
        // Setting a callback also drops freed blocks kept for reuse, so the first large allocation
        // of a test is really mapped and asked for.
        previous_ = OsBigSetAdvise(&BigMemAsk::Refuse);
    }
    void TearDown() override { OsBigSetAdvise(previous_); }
    OsBigAdviseFn previous_ = nullptr;
};

TEST(OsBigAlloc, BlocksAreAlignedWholeAndFreed) {
    struct Case {
        size_t bytes;
        size_t align;
    };
    // The sizes lie on both sides of the limit: one byte below kOsBigPage only needs 64-byte
    // alignment, from kOsBigPage on the block starts on a huge page.
    const Case cases[] = {
        {1, 64}, {24, 64}, {4096, 64}, {kOsBigPage - 1, 64}, {kOsBigPage, kOsBigPage},
        {kOsBigPage + 1, kOsBigPage}, {6'300'000, kOsBigPage}, {3 * kOsBigPage, kOsBigPage},
    };
    const size_t live = OsBigLiveBlocks();
    std::vector<uint8_t*> blocks;
    for (const Case& c : cases) {
        auto* p = static_cast<uint8_t*>(OsBigAlloc(c.bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(uintptr_t(p) % c.align, 0u) << c.bytes;
        // The fill is the low byte of the size: 1 gives 0x01, 24 gives 0x18 and 6'300'000 gives
        // 0x60.
        std::memset(p, int(c.bytes & 0xFF), c.bytes);
        blocks.push_back(p);
    }
    EXPECT_EQ(OsBigLiveBlocks(), live + std::size(cases));
    // Every byte stays its block's own while the others are written.
    for (size_t i = 0; i < blocks.size(); ++i) {
        const uint8_t want = uint8_t(cases[i].bytes & 0xFF);
        EXPECT_EQ(blocks[i][0], want) << cases[i].bytes;
        EXPECT_EQ(blocks[i][cases[i].bytes - 1], want) << cases[i].bytes;
    }
    // A free takes the size the block was asked with, so blocks and cases are walked together.
    for (size_t i = 0; i < blocks.size(); ++i) OsBigFree(blocks[i], cases[i].bytes);
    OsBigFree(nullptr, kOsBigPage);
    EXPECT_EQ(OsBigLiveBlocks(), live);
}

TEST(OsBigAlloc, LargeBlocksAskForHugePages) {
    if (!BigMemHugePagesKnown()) GTEST_SKIP() << "no transparent huge pages on this system";
    const size_t bytes = 5 * kOsBigPage / 2;
    void* big = OsBigAlloc(bytes);
    // The hg flag marks a mapping advised to use huge pages.
    EXPECT_NE(BigMemVmFlags(big).find(" hg "), std::string::npos) << BigMemVmFlags(big);
    OsBigFree(big, bytes);
}

TEST_F(BigMemRefusing, ARefusedAskLeavesAPlainUsableBlock) {
    const size_t live = OsBigLiveBlocks();
    // One huge page and 12345 bytes round up to two, the length the callback must see.
    const size_t bytes = kOsBigPage + 12345;
    auto* p = static_cast<uint8_t*>(OsBigAlloc(bytes));
    ASSERT_EQ(BigMemAsk::seen.size(), 1u);
    EXPECT_EQ(BigMemAsk::seen[0].first, p);
    // The whole block is asked for, in whole huge pages.
    EXPECT_EQ(BigMemAsk::seen[0].second, 2 * kOsBigPage);
    EXPECT_EQ(uintptr_t(p) % kOsBigPage, 0u);
    if (BigMemHugePagesKnown()) {
        EXPECT_EQ(BigMemVmFlags(p).find(" hg "), std::string::npos);
    }
    // One write in each 4096 bytes touches every page of the block. The value is the page number
    // cut to a byte, so page 257 holds 1 again.
    for (size_t i = 0; i < bytes; i += 4096) p[i] = uint8_t(i >> 12);
    for (size_t i = 0; i < bytes; i += 4096) ASSERT_EQ(p[i], uint8_t(i >> 12));
    OsBigFree(p, bytes);
    EXPECT_EQ(OsBigLiveBlocks(), live);
    // Small blocks never ask.
    void* small = OsBigAlloc(1000);
    OsBigFree(small, 1000);
    EXPECT_EQ(BigMemAsk::seen.size(), 1u);
}

TEST_F(BigMemRefusing, AFreedLargeBlockServesTheNextAskOfItsSizeUntilTheAskChanges) {
    const size_t live = OsBigLiveBlocks();
    const size_t bytes = 3 * kOsBigPage;
    auto* p = static_cast<uint8_t*>(OsBigAlloc(bytes));
    p[0] = 0x5A, p[bytes - 1] = 0xA5;
    OsBigFree(p, bytes);
    // A freed block kept for reuse does not count as live.
    EXPECT_EQ(OsBigLiveBlocks(), live);
    // Fewer bytes in the same whole huge pages: the same block, as it was left, not asked again.
    auto* q = static_cast<uint8_t*>(OsBigAlloc(bytes - 100));
    EXPECT_EQ(q, p);
    EXPECT_EQ(q[0], 0x5A);
    EXPECT_EQ(OsBigLiveBlocks(), live + 1);
    // Taken, it is no one else's; a larger ask gets a mapping of its own.
    auto* r = static_cast<uint8_t*>(OsBigAlloc(bytes - 100));
    auto* s = static_cast<uint8_t*>(OsBigAlloc(bytes + 1));
    EXPECT_NE(r, q);
    EXPECT_NE(s, q);
    EXPECT_NE(s, r);
    // The three requests came from p, r and s; q reused the block of p and asked for nothing.
    EXPECT_EQ(BigMemAsk::seen.size(), 3u);
    s[bytes] = 1;
    OsBigFree(q, bytes - 100);
    OsBigFree(r, bytes - 100);
    OsBigFree(s, bytes + 1);
    EXPECT_EQ(OsBigLiveBlocks(), live);
    // A new ask drops what was kept: the next block is mapped and asked for afresh.
    OsBigSetAdvise(&BigMemAsk::Refuse);
    BigMemAsk::seen.clear();
    void* t = OsBigAlloc(bytes);
    ASSERT_EQ(BigMemAsk::seen.size(), 1u);
    EXPECT_EQ(BigMemAsk::seen[0].first, t);
    OsBigFree(t, bytes);
    EXPECT_EQ(OsBigLiveBlocks(), live);
}

TEST(OsBigAllocator, AContainerGrowsAcrossTheHugePageSizeAndFreesEverything) {
    const size_t live = OsBigLiveBlocks();
    {
        std::vector<uint32_t, OsBigAllocator<uint32_t>> values;
        const uint32_t count = uint32_t(3 * kOsBigPage / sizeof(uint32_t));
        // The multiplier is odd, so the products stay distinct modulo 2^32 and a misplaced element
        // would show.
        for (uint32_t i = 0; i < count; ++i) values.push_back(i * 2654435761u);
        EXPECT_EQ(uintptr_t(values.data()) % kOsBigPage, 0u);
        for (uint32_t i = 0; i < count; i += 997) ASSERT_EQ(values[i], i * 2654435761u);
        // Value-initialised by the container, whatever the block held.
        values.assign(count, 0);
        values.resize(count + 100);
        EXPECT_EQ(values.back(), 0u);
        // Growing went through several blocks; the one in use is all that may be left.
        EXPECT_EQ(OsBigLiveBlocks(), live + 1);
    }
    EXPECT_EQ(OsBigLiveBlocks(), live);
}

}  // namespace
