/*
 * Checks a block allocator through its public state: how many blocks a new chunk holds, the order
 * in which blocks are handed out, and what destroy resets. Freed blocks go back on a list that
 * later allocations draw from first.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "base/containers/pool.h"

namespace {

// Chunk sizes seen while taking blocks one at a time until `chunks` chunks exist.
std::vector<uint32_t> ChunkSizes(uint32_t blockSize, int chunks) {
    Pool pool;
    std::vector<uint32_t> sizes;
    while (static_cast<int>(sizes.size()) < chunks) {
        // An empty free list means the next PoolAlloc has to add a chunk, so blocksPerChunk is
        // recorded only after such a call.
        const bool grows = !pool.freeHead;
        PoolAlloc(&pool, blockSize, "PoolTest");
        if (grows) sizes.push_back(pool.blocksPerChunk);
    }
    PoolDestroy(&pool);
    return sizes;
}

}  // namespace

TEST(Pool, ChunksGrowGeometricallyToTheClamp) {
    // 16-byte blocks start at 256 / 16 = 16 per chunk; for 1024 bytes the quotient 0 is raised to
    // 1. The ceiling differs too: 2048 blocks against 512.
    EXPECT_EQ(ChunkSizes(16, 10),
              (std::vector<uint32_t>{16, 32, 64, 128, 256, 512, 1024, 2048, 2048, 2048}));
    EXPECT_EQ(ChunkSizes(1024, 12),
              (std::vector<uint32_t>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512, 512}));
}

TEST(Pool, BlocksComeFromTheChunkEndAndFreedOnesFirst) {
    Pool pool;
    auto* first = static_cast<uint8_t*>(PoolAlloc(&pool, 64, "PoolTest"));
    ASSERT_EQ(pool.blocksPerChunk, 4u);  // max(1, 256 / 64)
    auto* second = static_cast<uint8_t*>(PoolAlloc(&pool, 64, "PoolTest"));
    EXPECT_EQ(second, first - 64);
    PoolFree(&pool, first);
    EXPECT_EQ(PoolAlloc(&pool, 64, "PoolTest"), first);
    PoolDestroy(&pool);
    EXPECT_EQ(pool.freeHead, nullptr);
    EXPECT_EQ(pool.chunkHead, nullptr);
    EXPECT_EQ(pool.blocksPerChunk, 0u);
}

// Blocks narrower than a pointer and sizes that leave blocks unaligned still work.
TEST(Pool, OddAndNarrowBlocksStayDistinctAndWritable) {
    for (uint32_t size : {1u, 4u, 12u, 13u}) {
        Pool pool;
        std::set<uint8_t*> seen;
        for (int i = 0; i < 3000; ++i) {
            auto* block = static_cast<uint8_t*>(PoolAlloc(&pool, size, "PoolTest"));
            // Insertion fails if a live block is handed out twice.
            ASSERT_TRUE(seen.insert(block).second);
            for (uint32_t k = 0; k < size; ++k) block[k] = static_cast<uint8_t>(i);
        }
        // With 3000 blocks back, the next 3000 requests must be met from those same addresses.
        for (uint8_t* block : seen) PoolFree(&pool, block);
        for (int i = 0; i < 3000; ++i)
            ASSERT_TRUE(seen.count(static_cast<uint8_t*>(PoolAlloc(&pool, size, "PoolTest"))));
    }
}
