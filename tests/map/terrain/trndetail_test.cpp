#include <gtest/gtest.h>

#include <memory>

#include "map/terrain/terrain.h"
#include "map/terrain/trndetail.h"
#include "map/terrain/trnptr.h"

TEST(TrnChooseDetail, LevelsFlagsAndResultsOverDistancesAndPreferences) {
    TerrainPtr t(TrnCreate({0, -6144 * 4, 6144 * 4, 0}, 0));
    TrnSetLodScale(t.get(), 1.0f);
    ASSERT_NEAR(TrnLodScale(), 1.0f, 3e-3f);  // the table reciprocal
    EXPECT_TRUE(t->update.flags & TrnUpdateFlagRevisit);
    // Chunk (1, 1): x 3072 .. 6144, y -6144 .. -3072. Eyes to its east at distance e.
    struct Case {
        int32_t pref;
        float e;            // distance east of the chunk; 0 = above it
        int32_t level;
        uint32_t result;    // starting from a fresh record (level -1, no near flags)
        uint32_t nearFlags; // near, hi-detail, near-pending afterwards
    };
    const Case cases[] = {
        {0, 0, 0, 2, TrnChunkFlagNear},
        {1, 1500, 0, 2, TrnChunkFlagNear},
        {1, 1600, 1, 2, 0},
        {1, 1535.6929f + 3072 * 1.5f, 2, 2, 0},
        {0, 1535.6929f + 3072 * 2.5f, 3, 2, 0},
        {1, 60000, 3, 2, 0},
        {2, 0, 0, 1, TrnChunkFlagNear | TrnChunkFlagHiDetail | TrnChunkFlagNearPending},
        {3, 3070, 0, 1, TrnChunkFlagNear | TrnChunkFlagHiDetail | TrnChunkFlagNearPending},
        {2, 3200, 1, 2, 0},
        {4, 3071.6929f + 3072 * 1.5f, 2, 2, 0},
        {4, 3071.6929f + 3072 * 2.5f, 3, 2, 0},
    };
    for (const Case& c : cases) {
        TrnChunk* k = TrnChunkAcquire(&t->chunks, 1, 1);
        const float rect[4] = {0, -6144 * 4, 6144 * 4, 0};
        TrnChunkSetOrigin(k, 1, 1, rect);
        t->tex.detail = c.pref;
        EXPECT_EQ(TrnChooseDetail(k, t.get(), 6144 + c.e, -4000), c.result) << c.pref << " " << c.e;
        EXPECT_EQ(k->targetLevel, c.level) << c.pref << " " << c.e;
        EXPECT_EQ(k->flags & (TrnChunkFlagNear | TrnChunkFlagHiDetail | TrnChunkFlagNearPending), c.nearFlags);
        EXPECT_NEAR(k->distance, c.e, 1.0f + c.e * 3e-3f);
        // The same eye again changes nothing.
        EXPECT_EQ(TrnChooseDetail(k, t.get(), 6144 + c.e, -4000), 0u);
        TrnChunkRelease(&t->chunks, 1, 1);
    }
    // Preference 2: leaving the near range reports a rebuild, not a texture change.
    TrnChunk* k = TrnChunkAcquire(&t->chunks, 1, 1);
    const float rect[4] = {0, -6144 * 4, 6144 * 4, 0};
    TrnChunkSetOrigin(k, 1, 1, rect);
    t->tex.detail = 2;
    EXPECT_EQ(TrnChooseDetail(k, t.get(), 5000, -4000), 1u);
    EXPECT_EQ(TrnChooseDetail(k, t.get(), 20000, -4000), 1u);
    EXPECT_EQ(TrnChooseDetail(k, t.get(), 23000, -4000), 0u);  // level 3 both times
    // A larger scale shrinks G and with it the distances.
    TrnSetLodScale(nullptr, 10.0f);
    EXPECT_EQ(TrnChooseDetail(k, t.get(), 6144 + 40000, -4000), 2u);  // 4000 after scaling
    EXPECT_EQ(k->targetLevel, 1);
    TrnSetLodScale(nullptr, 0.0f);  // below 0.1 counts as 0.1
    EXPECT_NEAR(TrnLodScale(), 10.0f, 0.05f);
    TrnSetLodScale(nullptr, 1.0f);
}
