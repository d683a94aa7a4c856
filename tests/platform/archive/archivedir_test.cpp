// The directory: slots reused last-in first-out, several ids per stored file, the
// node hash growing by its rule, all checked against a plain map.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "platform/archive/archivedir.h"
#include "support/fatal.h"

namespace {

TEST(ArchiveDir, SlotsAreReusedLastFreedFirst) {
    ArchiveDir dir;
    for (uint32_t id = 1; id <= 5; ++id) ArchiveDirAdd(&dir, id, 16 + id);
    uint32_t lastOf;
    ASSERT_TRUE(ArchiveDirRemove(&dir, 2, &lastOf));
    EXPECT_EQ(lastOf, 18u);
    ASSERT_TRUE(ArchiveDirRemove(&dir, 4, &lastOf));
    EXPECT_EQ(dir.slots[1].id, 0u);  // freed slots are zeroed in place
    ArchiveDirAdd(&dir, 10, 30);
    EXPECT_EQ(dir.slots[3].id, 10u);  // the slot freed last
    ArchiveDirAdd(&dir, 11, 30);
    EXPECT_EQ(dir.slots[1].id, 11u);
    ASSERT_TRUE(ArchiveDirRemove(&dir, 5, &lastOf));  // the last slot: the array shrinks
    EXPECT_EQ(dir.slots.Count(), 4u);
    EXPECT_FALSE(ArchiveDirRemove(&dir, 5, &lastOf));
    EXPECT_EQ(lastOf, 0u);
    ASSERT_TRUE(ArchiveDirRemove(&dir, 10, &lastOf));
    EXPECT_EQ(lastOf, 0u);  // 11 still names index 30
    EXPECT_FATAL(ArchiveDirAdd(&dir, 11, 31), "Id already in directory");
}

TEST(ArchiveDir, HashGrowsByItsRule) {
    ArchiveDir dir;
    ArchiveDirAdd(&dir, 1, 16);
    EXPECT_EQ(dir.buckets.Count(), 512u);  // largest power of two not above 1 + 512... at 0 slots
    EXPECT_EQ(dir.nodeCapacity, 1024u);    // 512 + 256 rounded up to 512
    for (uint32_t id = 2; id <= 1025; ++id) ArchiveDirAdd(&dir, id * 7919, 16 + id % 50);
    // The add that found no free node saw 1024 slots: 1024 buckets, 1536 nodes.
    EXPECT_EQ(dir.buckets.Count(), 1024u);
    EXPECT_EQ(dir.nodeCapacity, 1536u);
    for (uint32_t id = 2; id <= 1025; ++id) EXPECT_EQ(ArchiveDirLookup(&dir, id * 7919), 16 + id % 50);
}

TEST(ArchiveDir, RandomOperationsAgainstAMap) {
    std::mt19937 rng(5);
    ArchiveDir dir;
    std::map<uint32_t, uint32_t> ids;  // id -> index
    for (int step = 0; step < 8000; ++step) {
        const uint32_t id = 1 + rng() % 3000;
        const int op = int(rng() % 4);
        if (op < 2 && !ids.count(id)) {
            const uint32_t index = 16 + rng() % 700;
            ArchiveDirAdd(&dir, id, index);
            ids[id] = index;
        } else if (op == 2) {
            uint32_t lastOf;
            const bool had = ids.count(id);
            ASSERT_EQ(ArchiveDirRemove(&dir, id, &lastOf), had);
            if (had) {
                const uint32_t index = ids[id];
                ids.erase(id);
                bool still = false;
                for (const auto& [other, at] : ids) still |= at == index;
                ASSERT_EQ(lastOf, still ? 0u : index);
            }
        } else if (ids.count(id)) {
            uint32_t lo, hi, want_lo = id, want_hi = id;
            for (const auto& [other, at] : ids) {
                if (at == ids[id]) want_lo = std::min(want_lo, other), want_hi = std::max(want_hi, other);
            }
            ASSERT_TRUE(ArchiveDirIdRange(&dir, id, &lo, &hi));
            ASSERT_EQ(lo, want_lo);
            ASSERT_EQ(hi, want_hi);
        }
    }
    for (uint32_t id = 1; id <= 3000; ++id) ASSERT_EQ(ArchiveDirLookup(&dir, id), ids.count(id) ? ids[id] : 0u);
    TArray<ArchiveDirName> names;
    ArchiveDirList(&dir, &names);
    std::set<uint32_t> indices;
    for (const auto& [id, at] : ids) indices.insert(at);
    ASSERT_EQ(names.Count(), indices.size());
    uint32_t slotsInUse = 0;
    for (const ArchiveDirSlot& slot : dir.slots) slotsInUse += slot.id != 0;
    EXPECT_EQ(slotsInUse, ids.size());
    for (uint32_t index : indices) {
        ArchiveDirRemoveIndex(&dir, index);
        EXPECT_EQ(ArchiveDirNameCount(&dir, index), 0u);
    }
    EXPECT_EQ(dir.slots.Count(), dir.freeSlots.Count());
}

}  // namespace
