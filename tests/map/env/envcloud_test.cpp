/*
 * Tests the cloud layer in three steps: the disc mesh and its strength as plain functions, the
 * alpha image sampled from terrain heights, and whole environments that are updated and then
 * rendered. The terrain is a double reached through the host operations, so these must be set
 * before alpha textures are built. The update chooses the layer's entries and model, and the
 * render works out its strength and lists the model if there is anything to see.
 */
#include <cmath>

#include "map/env/envfixture.h"
#include "support/loglines.h"

namespace {

TEST(EnvCloudDisc, CentreAndSevenRings) {
    std::vector<EnvSkyVertex> v(EnvCloudVertexCount);
    EnvCloudDiscVertices(v.data());
    // One centre vertex and 7 rings of 24 make 1 + 7 x 24 = 169, so vertex i of a ring sits at 1 +
    // 24 x ring + i.
    EXPECT_EQ(EnvCloudVertexCount, 169u);
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(v[0].position.x, 0.0f);
    const struct {
        uint32_t ring;
        uint32_t alpha;
    } rings[] = {{0, 255}, {1, 247}, {3, 191}, {5, 77}, {6, 0}};
    // The alphas fit 255 x (1 - t^2) cut to an integer: ring 3 has t = 0.5, and 191.25 gives 191.
    // Ring 0 has t = 0, so its vertices coincide with the centre.
    for (const auto& r : rings) {
        const float t = float(r.ring) / 6;
        for (uint32_t i : {0u, 5u, 23u}) {
            const EnvSkyVertex& x = v[1 + 24 * r.ring + i];
            // 24 vertices span 23 steps, so vertex 23 returns to the place of vertex 0 and closes
            // the ring.
            const float a = 2 * 3.14159265f * float(i) / 23;
            EXPECT_NEAR(x.position.x, std::cos(a) * 28072 * t, 0.05f);
            EXPECT_NEAR(x.position.y, std::sin(a) * 28072 * t, 0.05f);
            EXPECT_EQ(x.color >> 24, r.alpha) << r.ring;
            EXPECT_NEAR(x.u, std::cos(a) * t / 2, 1e-6f);
        }
    }
    std::vector<uint16_t> idx(EnvCloudIndexCount);
    EnvCloudDiscIndices(idx.data());
    EXPECT_EQ(std::vector<uint16_t>(idx.begin(), idx.begin() + 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    // The first 23 fan triangles fill 69 indices. The 24th, 0 24 1, wraps to the ring's first
    // vertex, and the quads between ring 0 (1 to 24) and ring 1 (from 25) follow.
    EXPECT_EQ(std::vector<uint16_t>(idx.begin() + 69, idx.begin() + 78),
              (std::vector<uint16_t>{0, 24, 1, 1, 26, 2, 1, 25, 26}));
}

TEST(EnvCloudDisc, StrengthNearTheLayer) {
    EXPECT_EQ(EnvCloudAlpha(1600, 1600, 1, 1), 0u);
    EXPECT_EQ(EnvCloudAlpha(2100, 1600, 1, 1), 255u);
    EXPECT_EQ(EnvCloudAlpha(1100, 1600, 1, 1), 255u);
    EXPECT_EQ(EnvCloudAlpha(9000, 1600, 0.5f, 1), 127u);
    // The strength goes with the square of g = 250 / 500: 255 x 0.25 = 63.75 is cut to 63.
    EXPECT_EQ(EnvCloudAlpha(1850, 1600, 1, 1), 63u);  // g = 0.5
}

// A terrain of 64 x 32 cells whose ground rises along x: height z = -20 x.
struct EnvTerrainDouble {
    static bool Rect(void*, int32_t r[4]) {
        r[0] = 0, r[1] = 0, r[2] = 64, r[3] = 32;
        return true;
    }
    static float Height(void*, int32_t x, int32_t) { return -20.0f * float(x); }
};
const EnvHostOps kEnvTerrainOps = [] {
    EnvHostOps ops{};
    ops.terrainCellRect = &EnvTerrainDouble::Rect;
    ops.terrainHeight = &EnvTerrainDouble::Height;
    return ops;
}();

using EnvCloudTest = EnvTest;

TEST_F(EnvCloudTest, AlphaFollowsTheTerrainHeights) {
    EnvSetHostOps(&kEnvTerrainOps);
    int terrain = 0;
    TArray<uint8_t> alpha;
    uint32_t w = 0, d = 0;
    // H = 1000, fade 0.25: low = 500, fading over 500 units.
    ASSERT_TRUE(EnvCloudAlphaImage(&terrain, 1000, 0.25f, &alpha, &w, &d));
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(d, 16u);
    for (uint32_t q = 0; q < w; ++q) {
        // The image has half the cells each way, so column q reads cell 2q. Column 12 lies at 480
        // and stays 255; column 13 lies at 520 and gets 0.96 x 255, cut to 244.
        const float altitude = 20.0f * float(q * 64 / 32);
        const float a = altitude <= 500 ? 1 : 1 - std::min(1.0f, (altitude - 500) / 500);
        EXPECT_EQ(alpha[5 * w + q], uint8_t(a * 255)) << q;
    }
    EnvSetHostOps(nullptr);
    EXPECT_FALSE(EnvCloudAlphaImage(&terrain, 1000, 0.25f, &alpha, &w, &d));
}

EnvChunkWriter EnvCloudWriter(const std::vector<uint32_t>& heights) {
    EnvChunkWriter w = EnvChunkWriterWithDefaults();
    for (uint32_t h : heights) {
        w.clouds.push_back({255, 64, h, 0, 0, 0});
        // Slot 0 of the indices selects the cloud entry. Entry 0 is the writer's default, so the
        // first height pushed is entry 1.
        EnvWIndices idx{};
        idx.i[0] = uint16_t(w.clouds.size() - 1);
        // Regions stand 100 apart with an outer radius of 20, so a camera at x = 500 meets the
        // sixth alone.
        w.regions.push_back({idx, int32_t(100 * w.regions.size()), 0, 10, 20});
    }
    return w;
}

TEST_F(EnvCloudTest, AlphaTexturesAreSharedByHeightAndNumberFive) {
    EnvSetHostOps(&kEnvTerrainOps);
    int terrain = 0;
    Environment* env = Make(EnvCloudWriter({1000, 1000, 2000}));
    EnvCloudBuildAlphaTextures(&env->clouds, &terrain);
    EXPECT_NE(env->clouds.alpha[0], nullptr);
    EXPECT_NE(env->clouds.alpha[1], nullptr);
    EXPECT_EQ(env->clouds.alpha[2], nullptr);
    EXPECT_EQ(env->clouds.heights[0], 1000.0f);
    EXPECT_EQ(env->clouds.heights[1], 2000.0f);
    EXPECT_EQ(env->clouds.key, -2);
    LogLines log(1);
    env = Make(EnvCloudWriter({1000, 2000, 3000, 4000, 5000, 6000}));
    EnvCloudBuildAlphaTextures(&env->clouds, &terrain);
    EXPECT_EQ(log.Count("Maps can have a maximum of 5 cloud alpha textures."), 1);
    for (HGrTexture t : env->clouds.alpha) EXPECT_NE(t, nullptr);
    // The sixth layer draws without an alpha texture; the first with one.
    EnvUpdate(env, nullptr, 0, {500, 0, -3000}, {1, 0, 0});
    EXPECT_EQ(env->clouds.entries[0].key, 5);
    EXPECT_NE(env->clouds.models[0], nullptr);
    EXPECT_EQ(env->clouds.hasAlpha[0], 0u);
    EnvUpdate(env, nullptr, 0, {0, 0, -3000}, {1, 0, 0});
    EXPECT_EQ(env->clouds.entries[0].key, 0);
    EXPECT_EQ(env->clouds.hasAlpha[0], 1u);
}

TEST_F(EnvCloudTest, ACameraAtTheLayersHeightDrawsNoLayer) {
    EnvChunkWriter w = EnvCloudWriter({});
    w.clouds[0].texture = 0;
    Environment* env = Make(w);
    EnvUpdate(env, nullptr, 0, {0, 0, 0}, {1, 0, 0});
    ASSERT_NE(env->clouds.models[0], nullptr);
    TArray<void*> models;
    EnvRender(env, {0, 0, -1600}, &models);
    for (void* m : models) EXPECT_NE(m, env->clouds.models[0]);
    EXPECT_EQ(env->clouds.lastAlpha[0], 0u);
    // Emptied so that models[0] below comes from the second render.
    models.Truncate(0);
    EnvRender(env, {0, 0, -2100}, &models);
    EXPECT_EQ(models[0], env->clouds.models[0]);
    EXPECT_EQ(env->clouds.lastAlpha[0], 254u);  // full strength x opacity 255/256
    // Without a texture name the layer has no model.
    env = Make(EnvCloudWriter({}));
    EnvUpdate(env, nullptr, 0, {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(env->clouds.models[0], nullptr);
}

}  // namespace
