#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "map/terrain/terrain.h"
#include "map/terrain/trnbox.h"
#include "map/terrain/trnline.h"
#include "map/terrain/trnptr.h"
#include "map/terrain/trnquery.h"

namespace {

float Slope(float x, float y) { return -0.1f * x + 0.05f * y; }

// 64 x 64 cells over (0, -6144) .. (6144, 0) on a plane; chunk (0, 0) taken up.
TerrainPtr Make(TrnChunk** chunk) {
    TerrainPtr t(TrnCreate({0, -6144, 6144, 0}, 0));
    for (uint32_t j = 0; j <= 64; ++j)
        for (uint32_t i = 0; i <= 64; ++i) *TrnPagedAt(&t->layers.heights, i, j) = Slope(96.0f * i, -96.0f * j);
    TrnUpdateAllChunkBounds(&t->layers.heights);
    *chunk = TrnChunkAcquire(&t->chunks, 0, 0);
    return t;
}

}  // namespace

TEST(TrnQueryLine, OffTheTerrainAndInsideOneTriangle) {
    TrnChunk* c = nullptr;
    TerrainPtr t = Make(&c);
    TArray<Vec3> out{8};
    EXPECT_FALSE(TrnQueryLine(t.get(), {-500, 100}, {-100, 900}, &out));
    ASSERT_EQ(out.Count(), 2u);
    EXPECT_EQ(out[0].x, -500.0f);
    EXPECT_EQ(out[0].z, 0.0f);
    EXPECT_EQ(out[1].y, 900.0f);
    EXPECT_EQ(out[1].z, 0.0f);

    // The coarse chunk draws two triangles; this segment stays in the top-left one.
    TArray<Vec3> in{8};
    ASSERT_TRUE(TrnQueryLine(t.get(), {100, -1000}, {300, -1100}, &in));
    ASSERT_EQ(in.Count(), 2u);
    float alt = 0;
    TrnQueryAltitudeLod(t.get(), {100, -1000, 0}, &alt);
    EXPECT_EQ(in[0].z, alt);
    EXPECT_EQ(in[1].x, 300.0f);
    EXPECT_NEAR(in[1].z, Slope(300, -1100), 1e-3f);
}

TEST(TrnQueryLine, FollowsTheDrawnEdgesOfARefinedChunk) {
    TrnChunk* c = nullptr;
    TerrainPtr t = Make(&c);
    TrnChunkBoxReset(c->box);
    TArray<Vec3> out{8};
    // Along a row: every cell gives its left edge and its diagonal.
    ASSERT_TRUE(TrnQueryLine(t.get(), {100, -1000.5f}, {2000, -1000.5f}, &out));
    ASSERT_GT(out.Count(), 30u);
    // The entry point takes the altitude query's height (the highest within radius 1).
    EXPECT_NEAR(out[0].z, Slope(100, -1000.5f) - std::sqrt(0.1f * 0.1f + 0.05f * 0.05f), 0.01f);
    for (uint32_t i = 1; i < out.Count(); ++i) {
        EXPECT_NEAR(out[i].z, Slope(out[i].x, out[i].y), 0.05f) << i;
        EXPECT_NEAR(out[i].y, -1000.5f, 0.01f);
        EXPECT_GT(out[i].x, out[i - 1].x + 0.1f) << i;
    }
    EXPECT_NEAR(out[out.Count() - 1].x, 2000.0f, 0.01f);
    // Through cell corners: crossings at one corner collapse into one point.
    TArray<Vec3> diag{8};
    ASSERT_TRUE(TrnQueryLine(t.get(), {96 * 3, -96 * 3}, {96 * 20, -96 * 20}, &diag));
    for (uint32_t i = 1; i < diag.Count(); ++i) {
        const Vec3 a = diag[i - 1], b = diag[i];
        EXPECT_TRUE(std::fabs(a.x - b.x) > 0.1f || std::fabs(a.y - b.y) > 0.1f || std::fabs(a.z - b.z) > 0.1f) << i;
    }
    // A chunk without a record adds nothing: the profile jumps from its entry to the next chunk.
    TArray<Vec3> jump{8};
    ASSERT_TRUE(TrnQueryLine(t.get(), {3100, -1000}, {3500, -1000}, &jump));
    EXPECT_EQ(jump.Count(), 2u);
}
