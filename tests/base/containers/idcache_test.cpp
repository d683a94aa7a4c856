/*
 * Tests an id set kept in an open-addressed slot table, a manager that hands out ids for objects,
 * and a preset lookup by index. The set takes ids in batches, and each batch is either inserted
 * into the present slots or leads to a rebuild with more of them. Lookups start at the slot given
 * by the low bits of the id and step on from there, wrapping at the end. The manager numbers
 * objects from 1 and treats 0 as no object.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "base/containers/idcache.h"
#include "base/core/musicpreset.h"
#include "support/fatal.h"

// For n = 5, twice the count is 10, which rounds up to 16 slots. Since the slot count is a power
// of two, the mask of slots - 1 reduces any id to a slot index.
TEST(IdCache, InitRoundsTwiceTheCountUpToAPowerOfTwo) {
    const struct {
        uint32_t n, slots;
    } cases[] = {{1, 2}, {3, 8}, {4, 8}, {5, 16}, {8, 16}, {9, 32}};
    for (const auto& c : cases) {
        IdCache set;
        IdCacheInit(&set, c.n);
        EXPECT_EQ(set.slots.Count(), c.slots) << c.n;
        EXPECT_EQ(set.mask, c.slots - 1);
    }
    IdCache set;
    EXPECT_FATAL(IdCacheInit(&set, 0), nullptr);
    const uint32_t id = 7;
    IdCacheAddList(&set, 1, &id);
    IdCacheInit(&set, 100);  // only an empty set is resized
    EXPECT_TRUE(IdCacheContains(&set, 7));
}

TEST(IdCache, LoadRuleInsertsOrRebuilds) {
    IdCache set;
    IdCacheInit(&set, 4);
    const uint32_t four[] = {1, 2, 3, 4};
    IdCacheAddList(&set, 4, four);
    ASSERT_EQ(set.slots.Count(), 8u);
    const uint32_t five = 5;
    IdCacheAddList(&set, 1, &five);  // 3 x 5 < 16: direct
    EXPECT_EQ(set.slots.Count(), 8u);
    const uint32_t two[] = {6, 7};
    IdCacheAddList(&set, 2, two);  // 3 x 7 >= 16: rebuild for 7 ids
    EXPECT_EQ(set.slots.Count(), 16u);
    EXPECT_EQ(set.count, 7u);
    for (uint32_t id = 1; id <= 7; ++id) EXPECT_TRUE(IdCacheContains(&set, id)) << id;
    EXPECT_FALSE(IdCacheContains(&set, 8));

    // Even if all three counted as new, 3 x 10 = 30 is below 2 x 16 = 32, so this batch goes in
    // without a rebuild.
    const uint32_t again[] = {3, 3, 0};  // duplicates collapse; 0 cannot be stored
    IdCacheAddList(&set, 3, again);
    EXPECT_EQ(set.count, 7u);
    EXPECT_FALSE(IdCacheContains(&set, 0));
}

TEST(IdCache, ProbeRunsWrapPastTheEnd) {
    IdCache set;
    IdCacheInit(&set, 4);  // 8 slots
    const uint32_t ids[] = {7, 15, 23};  // all start at slot 7
    IdCacheAddList(&set, 3, ids);
    EXPECT_EQ(set.slots[7], 7u);
    EXPECT_EQ(set.slots[0], 15u);
    EXPECT_EQ(set.slots[1], 23u);
    for (uint32_t id : ids) EXPECT_TRUE(IdCacheContains(&set, id));
    // 31 also starts at slot 7, so the search has to pass all three stored ids before it reaches a
    // free slot and gives up.
    EXPECT_FALSE(IdCacheContains(&set, 31));

    IdCacheClear(&set);
    // Clearing drops the ids but keeps the slots.
    EXPECT_EQ(set.slots.Count(), 8u);
    for (uint32_t id : ids) EXPECT_FALSE(IdCacheContains(&set, id));
}

TEST(IdCache, RandomBatchesMatchASet) {
    std::mt19937 rng(5);
    // No init call is made, so the first batch also tests adding to a fresh set.
    IdCache cache;
    std::set<uint32_t> model;
    for (int round = 0; round < 200; ++round) {
        std::vector<uint32_t> batch(rng() % 40 + 1);
        // The range includes 0, which the set drops, so the model has to skip it too.
        for (auto& id : batch) id = rng() % 5000;
        IdCacheAddList(&cache, static_cast<uint32_t>(batch.size()), batch.data());
        for (uint32_t id : batch)
            if (id) model.insert(id);
        ASSERT_EQ(cache.count, model.size());
        // The load limit is 3 x count < 2 x slots. The extra 3 x 40 allows for one whole batch of
        // the largest size.
        ASSERT_LT(3 * cache.count, 2 * cache.slots.Count() + 3 * 40u);
    }
    for (uint32_t id = 0; id < 5000; ++id)
        ASSERT_EQ(IdCacheContains(&cache, id), model.count(id) > 0) << id;
}

TEST(IdMgr, ReusesTheLastFreedIdFirst) {
    TIdMgr<int> ids;
    int objects[6];
    EXPECT_EQ(ids.Add(&objects[0]), 1u);
    EXPECT_EQ(ids.Add(&objects[1]), 2u);
    EXPECT_EQ(ids.Add(&objects[2]), 3u);
    // Freed ids come back last in, first out: 3 and then 2. Only when none is left does a new id,
    // 4, appear.
    ids.Remove(2);
    ids.Remove(3);
    EXPECT_EQ(ids.Add(&objects[3]), 3u);
    EXPECT_EQ(ids.Add(&objects[4]), 2u);
    EXPECT_EQ(ids.Add(&objects[5]), 4u);
    EXPECT_EQ(ids.Get(2), &objects[4]);
    EXPECT_EQ(ids.Get(0), nullptr);

    EXPECT_FATAL(ids.Add(nullptr), nullptr);
    // 5 was never given out and 4 has just been freed, and both are fatal to look up. Get accepts
    // 0 and returns null, but Remove does not.
    EXPECT_FATAL(ids.Get(5), nullptr);
    ids.Remove(4);
    EXPECT_FATAL(ids.Get(4), nullptr);
    EXPECT_FATAL(ids.Remove(4), nullptr);
    EXPECT_FATAL(ids.Remove(0), nullptr);
}

TEST(MusicPreset, ModesAndRange) {
    // 9 is a mode that none of the checks expect, so a call that failed to write would be noticed.
    uint32_t mode = 9, theme = 0;
    MusicPresetGet(0, &mode, &theme);
    EXPECT_EQ(mode, 4u);
    EXPECT_EQ(theme, 0x3060A72Du);
    MusicPresetGet(21, &mode, &theme);
    EXPECT_EQ(mode, 4u);
    MusicPresetGet(22, &mode, &theme);
    EXPECT_EQ(mode, 0u);
    // Index 22 is the last one accepted.
    EXPECT_FATAL(MusicPresetGet(23, &mode, &theme), nullptr);
}
