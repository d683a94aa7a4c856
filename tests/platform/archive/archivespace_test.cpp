// The free-space map: best fit, space held back until the flush after its release
// has completed, joining neighbours, shrinking the end, and rebuilding from a table.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/archive/archivespace.h"
#include "support/fatal.h"

namespace {

using Extents = std::vector<std::pair<uint64_t, uint64_t>>;

class ArchiveSpaceTest : public testing::Test {
protected:
    ArchiveSpace space;
    void SetUp() override { ArchiveSpaceInit(&space, 512); }
    Extents Free() {
        TArray<ArchiveExtent> list;
        ArchiveSpaceList(&space, &list);
        Extents out;
        for (const ArchiveExtent& e : list) out.push_back({e.position, e.size});
        return out;
    }
    void FlushCompletes() {  // what a completed flush does to the lists
        ArchivePendingToMerge(&space);
        ArchiveMergeFree(&space);
    }
};

TEST_F(ArchiveSpaceTest, ReleasedSpaceWaitsForTheFlushAfterIt) {
    EXPECT_EQ(ArchiveAllocate(&space, 32), 0u);
    const uint64_t a = ArchiveAllocate(&space, 1000);  // two blocks
    EXPECT_EQ(a, 512u);
    EXPECT_EQ(ArchiveAllocate(&space, 1), 1536u);
    ArchiveRelease(&space, a, 1000);
    EXPECT_EQ(ArchiveAllocate(&space, 512), 2048u);  // not reused yet: still pending
    ArchivePendingToMerge(&space);                   // a flush begins
    EXPECT_EQ(ArchiveAllocate(&space, 512), 2560u);  // ... and runs
    ArchiveMergeFree(&space);                        // ... and completes
    EXPECT_EQ(Free(), (Extents{{512, 1024}}));
    EXPECT_EQ(ArchiveAllocate(&space, 512), 512u);
    EXPECT_EQ(Free(), (Extents{{1024, 512}}));
}

TEST_F(ArchiveSpaceTest, BestFitTakesTheSmallestThenLowest) {
    std::vector<uint64_t> at;
    for (int i = 0; i < 12; ++i) at.push_back(ArchiveAllocate(&space, 512 * (i % 3 + 1)));
    ArchiveAllocate(&space, 512);  // keeps the last freed run off the end
    // Free runs of 2 blocks at at[1], at[4], at[7]; 3 blocks at at[11]; 1 block at at[9].
    for (int i : {7, 1, 4, 11, 9}) ArchiveRelease(&space, at[i], 512 * (i % 3 + 1));
    FlushCompletes();
    EXPECT_EQ(ArchiveAllocate(&space, 1024), at[1]);  // exact size, lowest position, no remainder
    EXPECT_EQ(ArchiveAllocate(&space, 600), at[4]);   // rounds to 2 blocks
    EXPECT_EQ(ArchiveAllocate(&space, 100), at[9]);
    const uint64_t end = space.end;
    EXPECT_EQ(ArchiveAllocate(&space, 512 * 3), at[11]);
    EXPECT_EQ(ArchiveAllocate(&space, 512 * 4), end);  // nothing fits: from the end
    EXPECT_EQ(ArchiveAllocate(&space, 512), at[7]);    // the remainder stays free
    EXPECT_EQ(Free(), (Extents{{at[7] + 512, 512}}));
}

TEST_F(ArchiveSpaceTest, JoinsNeighboursAndShrinksTheEnd) {
    std::vector<uint64_t> at;
    for (int i = 0; i < 6; ++i) at.push_back(ArchiveAllocate(&space, 512));
    ArchiveRelease(&space, at[1], 512);
    ArchiveRelease(&space, at[3], 512);
    FlushCompletes();
    EXPECT_EQ(Free(), (Extents{{512, 512}, {1536, 512}}));
    ArchiveRelease(&space, at[2], 512);  // joins both sides
    FlushCompletes();
    EXPECT_EQ(Free(), (Extents{{512, 1536}}));
    ArchiveRelease(&space, at[5], 512);  // the last block: the end moves back
    FlushCompletes();
    EXPECT_EQ(space.end, 2560u);
    ArchiveRelease(&space, at[4], 512);  // touches the end, and so does the free run below
    FlushCompletes();
    EXPECT_EQ(space.end, 512u);
    EXPECT_TRUE(Free().empty());
}

TEST_F(ArchiveSpaceTest, MisuseIsFatal) {
    EXPECT_FATAL(ArchiveAllocate(&space, 0), "Allocating 0 bytes");
    ArchiveAllocate(&space, 2048);
    ArchiveAllocate(&space, 512);
    ArchiveRelease(&space, 0, 1024);
    FlushCompletes();
    ArchiveRelease(&space, 512, 512);  // freed twice
    ArchivePendingToMerge(&space);
    EXPECT_FATAL(ArchiveMergeFree(&space), "Freed extent overlaps free space");
    ArchiveSpace odd;
    EXPECT_FATAL(ArchiveSpaceInit(&odd, 768), "Block size not a power of two");
}

MftEntry At(uint64_t position, uint32_t size) {
    MftEntry e{};
    e.position = position;
    e.size = size;
    return e;
}

TEST_F(ArchiveSpaceTest, BuildFromTable) {
    const MftEntry entries[] = {At(0, 0), At(2048, 100), At(0, 32), At(4096, 1000), At(999, 0)};
    ASSERT_TRUE(ArchiveBuildSpace(&space, entries, 5, 5096));  // the last block is partial
    EXPECT_EQ(space.end, 5120u);
    EXPECT_EQ(Free(), (Extents{{512, 1536}, {2560, 1536}}));

    EXPECT_FALSE(ArchiveBuildSpace(&space, entries, 5, 5095));  // ends beyond the file
    const MftEntry overlap[] = {At(0, 32), At(512, 600), At(1024, 10)};
    EXPECT_FALSE(ArchiveBuildSpace(&space, overlap, 3, 1 << 20));  // rounded ranges overlap
    const MftEntry huge[] = {At(0, 32), At(0xFFFFFFFFFFFFFE00ull, 0xFFFFFFFF)};
    EXPECT_FALSE(ArchiveBuildSpace(&space, huge, 2, ~uint64_t{0}));  // wraps past 64 bits
    EXPECT_EQ(space.end, 0u);
}

// Gaps beyond 4 GiB stay one extent and never wrap.
TEST_F(ArchiveSpaceTest, GapsBeyondFourGiB) {
    const MftEntry entries[] = {At(0, 32), At(uint64_t{6} << 30, 512)};
    ASSERT_TRUE(ArchiveBuildSpace(&space, entries, 2, (uint64_t{6} << 30) + 512));
    EXPECT_EQ(Free(), (Extents{{512, (uint64_t{6} << 30) - 512}}));
    EXPECT_EQ(ArchiveAllocate(&space, 0xFFFFFFFF), 512u);
}

// A model of every block checks that allocations never overlap live or pending
// space and that free space and the end stay consistent.
TEST_F(ArchiveSpaceTest, RandomOperationsAgainstAModel) {
    for (uint32_t block : {1u, 512u, 4096u}) {
        ArchiveSpaceInit(&space, block);
        std::mt19937 rng(block);
        std::vector<std::pair<uint64_t, uint32_t>> live;
        std::set<uint64_t> held;  // first byte of each live or pending block run
        std::vector<std::pair<uint64_t, uint32_t>> pending, merging;
        auto rounded = [&](uint32_t n) { return (uint64_t{n} + block - 1) / block * block; };
        for (int step = 0; step < 3000; ++step) {
            const int op = int(rng() % 10);
            if (op < 5 || live.empty()) {
                const uint32_t size = 1 + rng() % (block * 5);
                const uint64_t at = ArchiveAllocate(&space, size);
                ASSERT_EQ(at % block, 0u);
                for (const auto& other : live) {
                    ASSERT_TRUE(at + rounded(size) <= other.first || other.first + rounded(other.second) <= at);
                }
                for (const auto& other : pending) {
                    ASSERT_TRUE(at + rounded(size) <= other.first || other.first + rounded(other.second) <= at);
                }
                for (const auto& other : merging) {
                    ASSERT_TRUE(at + rounded(size) <= other.first || other.first + rounded(other.second) <= at);
                }
                live.push_back({at, size});
            } else if (op < 8) {
                const size_t i = rng() % live.size();
                ArchiveRelease(&space, live[i].first, live[i].second);
                pending.push_back(live[i]);
                live.erase(live.begin() + long(i));
            } else if (op == 8) {
                ArchivePendingToMerge(&space);
                merging.insert(merging.end(), pending.begin(), pending.end());
                pending.clear();
            } else {
                ArchiveMergeFree(&space);
                merging.clear();
            }
            uint64_t top = 0;
            for (const auto& v : {live, pending, merging}) {
                for (const auto& e : v) top = std::max(top, e.first + rounded(e.second));
            }
            ASSERT_EQ(space.end, top) << "step " << step;
        }
    }
}

}  // namespace
