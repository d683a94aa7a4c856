/*
 * Tests a pool of scratch buffers that lends memory out and keeps it on return for the next
 * request. A request gets the largest free buffer, which is enlarged if still too small; sizes
 * above 0x10000 bypass the pool and are released on free. BufferCount covers lent and free
 * buffers, FreeCount only those waiting for reuse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "base/core/mem.h"
#include "base/containers/space.h"
#include "base/containers/space_internal.h"
#include "support/fatal.h"

TEST(Space, LargestFreeBufferIsReusedFirst) {
    CSpacePool pool;
    void* small = pool.Alloc(1000, false);
    void* large = pool.Alloc(4096, false);
    void* middle = pool.Alloc(2000, false);
    // The largest is returned second of three, so neither stack nor queue order would pass the
    // checks below.
    pool.Free(small);
    pool.Free(large);
    pool.Free(middle);
    EXPECT_EQ(pool.Alloc(100, false), large);  // even when far larger than asked
    EXPECT_EQ(pool.Alloc(100, false), middle);
    EXPECT_EQ(pool.Alloc(100, false), small);
    EXPECT_EQ(pool.BufferCount(), 3u);
    pool.Free(small);
    pool.Free(middle);
    pool.Free(large);
}

TEST(Space, TooSmallFreeBufferGrowsToTheRequest) {
    CSpacePool pool;
    void* p = pool.Alloc(4096, false);
    pool.Free(p);
    auto* grown = static_cast<uint8_t*>(pool.Alloc(5000, false));
    EXPECT_GE(MemSize(grown), 5000u);
    EXPECT_EQ(pool.BufferCount(), 1u);  // the same record, resized
    std::memset(grown, 0xAB, 5000);
    pool.Free(grown);
    // 4097 is one more than the old size, so it fits only the enlarged one.
    EXPECT_EQ(pool.Alloc(4097, false), grown);  // found again under its new address
    pool.Free(grown);
}

TEST(Space, LargeRequestsBypassThePool) {
    CSpacePool pool;
    void* pooled = pool.Alloc(0x10000, false);  // the limit itself is pooled
    pool.Free(pooled);
    EXPECT_EQ(pool.FreeCount(), 1u);
    void* big = pool.Alloc(70000, false);
    EXPECT_NE(big, pooled);
    EXPECT_EQ(pool.FreeCount(), 1u);
    // A large buffer is counted while it is lent out, beside the free pooled one.
    EXPECT_EQ(pool.BufferCount(), 2u);
    pool.Free(big);  // released at once
    EXPECT_EQ(pool.BufferCount(), 1u);
    EXPECT_EQ(pool.FreeCount(), 1u);
}

TEST(Space, ZeroFillClearsAReusedBuffer) {
    CSpacePool pool;
    auto* p = static_cast<uint8_t*>(pool.Alloc(300, false));
    std::memset(p, 0xFF, 300);
    pool.Free(p);
    auto* q = static_cast<uint8_t*>(pool.Alloc(200, true));
    ASSERT_EQ(q, p);
    // Only the 200 bytes asked for have to be zero.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(q[i], 0) << i;
    pool.Free(q);
}

TEST(Space, MisuseIsFatal) {
    CSpacePool pool;
    EXPECT_FATAL(pool.Alloc(0, false), nullptr);
    int local = 0;
    EXPECT_FATAL(pool.Free(&local), "SpaceFree of a pointer the pool did not hand out");
    EXPECT_FATAL(pool.Free(nullptr), "SpaceFree of a pointer the pool did not hand out");
    void* p = pool.Alloc(64, false);
    EXPECT_FATAL(pool.Shutdown(), "Scratch buffer still lent out");
    // The refused shutdown left the buffer usable, so it can still be returned.
    pool.Free(p);
    EXPECT_FATAL(pool.Free(p), nullptr);  // already back in the pool
    pool.Shutdown();
    EXPECT_EQ(pool.BufferCount(), 0u);
}

TEST(Space, ProcessPoolAcrossThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                // Sizes run from 1 to 80000, on both sides of the 65536 limit, so the threads mix
                // pooled and direct buffers. A size of at least 1 keeps the index size - 1 valid.
                const uint32_t size = 1 + static_cast<uint32_t>((i * 7919 + t * 131) % 80000);
                auto* p = static_cast<uint8_t*>(SpaceAlloc(size, i % 3 == 0));
                p[0] = p[size - 1] = static_cast<uint8_t>(i);
                SpaceFree(p);
            }
        });
    }
    for (auto& thread : threads) thread.join();
}
