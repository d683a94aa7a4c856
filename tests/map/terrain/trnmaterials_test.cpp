/*
 * Checks how terrain chooses and renews its materials: the single trial of the staged high
 * material, the light and shadow colours, the effect of a render mode change, and when chunks ask
 * for a reflection. Fake sources for capabilities, preparation and cube maps replace the device
 * and report through globals, so the tests can count calls. A MatDevice has to exist before
 * materials are requested. Tests that go through the view must update it and flush the queued work
 * before they look at the results.
 */
#include <gtest/gtest.h>

#include "graphics/material/grmaterial.h"
#include "graphics/build/grbuild.h"
#include "graphics/material/grmatstages.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnmaterial.h"
#include "map/terrain/trnptr.h"
#include "map/terrain/trnwork.h"

namespace {

uint32_t g_matCaps = 0;
bool g_matAccept = true;
// Counts the calls to MatPrepare. Each MatDevice sets it back to 0, so a count covers one device
// only.
uint32_t g_matPrepared = 0;

uint32_t MatCaps() { return g_matCaps; }
// Plays the device's verdict on a staged material: it counts the request and gives the answer the
// test chose.
bool MatPrepare(Handle) {
    ++g_matPrepared;
    return g_matAccept;
}

struct MatDevice {
    MatDevice(uint32_t caps, bool accept) {
        g_matCaps = caps;
        g_matAccept = accept;
        g_matPrepared = 0;
        TrnSetCapsSource(&MatCaps);
        TrnSetPrepareSource(&MatPrepare);
    }
    ~MatDevice() {
        TrnSetCapsSource(nullptr);
        TrnSetPrepareSource(nullptr);
    }
};

TerrainPtr MatTerrain() { return TerrainPtr(TrnCreate({0, -6144, 6144, 0}, 0)); }

}  // namespace

TEST(TrnMaterial, StagedHighMaterialIsTriedOnce) {
    Handle basic;
    {
        // A device without stages' trial: the basic material, never prepared.
        MatDevice dev(TrnCapStages, true);
        TerrainPtr t = MatTerrain();
        // 0 is the state a refusal leaves behind, so the staged material is passed over from the
        // start.
        t->tex.programTrial[1] = 0;
        // Kept beyond this scope as the yardstick for the two blocks below, and closed at the end
        // of the test.
        basic = TrnMaterialHigh(&t->tex, nullptr, nullptr, false);
        EXPECT_EQ(g_matPrepared, 0u);
    }
    {
        MatDevice dev(TrnCapStages, true);
        TerrainPtr t = MatTerrain();
        Handle a = TrnMaterialHigh(&t->tex, nullptr, nullptr, false);
        EXPECT_EQ(g_matPrepared, 1u);
        // 2 records the acceptance, and it is what spares the second request another trial.
        EXPECT_EQ(t->tex.programTrial[1], 2u);
        Handle b = TrnMaterialHigh(&t->tex, nullptr, nullptr, false);
        EXPECT_EQ(g_matPrepared, 1u) << "accepted once, used without preparing after";
        EXPECT_EQ(GrMaterialFromHandle(a), GrMaterialFromHandle(b));
        EXPECT_NE(GrMaterialFromHandle(a)->stages, GrMaterialFromHandle(basic)->stages);
        HandleClose(a);
        HandleClose(b);
    }
    {
        MatDevice dev(TrnCapStages, false);
        TerrainPtr t = MatTerrain();
        Handle a = TrnMaterialHigh(&t->tex, nullptr, nullptr, false);
        EXPECT_EQ(g_matPrepared, 1u);
        EXPECT_EQ(t->tex.programTrial[1], 0u);
        // The stages are the same object although the two materials come from different terrains.
        EXPECT_EQ(GrMaterialFromHandle(a)->stages, GrMaterialFromHandle(basic)->stages) << "the basic one after a refusal";
        Handle b = TrnMaterialHigh(&t->tex, nullptr, nullptr, false);
        EXPECT_EQ(g_matPrepared, 1u) << "a refused choice is not tried again";
        HandleClose(a);
        HandleClose(b);
    }
    HandleClose(basic);
}

TEST(TrnMaterial, LightAndShadowColours) {
    const float down[3] = {0, 0, 0.5f};
    float out[2][4];
    // Row 1 of out is the lit colour, row 0 the ambient part alone. White light of strength 1
    // along a direction of length 0.5 gives 0.5.
    TrnSetLightConstants(0xFFFFFFFF, 1.0f, 0xFF000000, 1.0f, down, out);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(out[1][i], 0.5f);
        EXPECT_FLOAT_EQ(out[0][i], 0.0f);
    }
    EXPECT_EQ(out[1][3], 1.0f);
    EXPECT_EQ(out[0][3], 1.0f);
    // Clamped at 1, ambient added per channel.
    TrnSetLightConstants(0xFFFFFFFF, 2.0f, 0xFF804020, 0.5f, down, out);
    // 2.0 * 0.5 is already 1, and the ambient red adds about 0.25, so the result has to be cut
    // back to 1.
    EXPECT_FLOAT_EQ(out[1][0], 1.0f);
    EXPECT_NEAR(out[0][0], 128.0f / 255 * 0.5f, 1e-6f);
    EXPECT_NEAR(out[0][2], 32.0f / 255 * 0.5f, 1e-6f);

    // Green has six bits: a full 255 is first lowered to 38, then (38 * 63 + 128) / 255 = 9. Alpha
    // plays no part, as the third case has alpha 0 and still gives a colour.
    struct Case {
        uint32_t argb;
        uint16_t rgb565;
    };
    // The brightest channel 255 becomes 38: (38 x 31 + 128) / 255 = 5.
    const Case cases[] = {{0xFFFF0000, 5 << 11},
                          {0xFF00FF00, 9 << 5},
                          {0x00FF8000, 5 << 11 | 5 << 5},        // 128 -> round(19.1) = 19
                          {0xFF202020, 4 << 11 | 8 << 5 | 4},    // 32 is below 0.15 x 255: unchanged
                          {0xFF000000, 0}};
    for (const Case& c : cases) EXPECT_EQ(TrnShadowColorFromArgb(c.argb), c.rgb565) << std::hex << c.argb;
}

TEST(TrnMaterial, RenderModeRedoesTheView) {
    MatDevice dev(TrnCapStages, true);
    TerrainPtr t = MatTerrain();
    const float eye[3] = {3000, -3000, -500}, target[3] = {3000, -3000, 0};
    TrnUpdateView(t.get(), eye, target, true);
    // The chunks' materials are read only after both flushes, tasks first and finalizing second.
    TrnFlushTasks(t.get());
    TrnFlushFinalize(t.get());
    // Each redo makes new textures, so the materials are told apart by how they draw.
    std::vector<uint8_t> before[4];
    for (uint32_t k = 0; k < 4; ++k) {
        TrnChunk* c = TrnChunkGet(&t->chunks, k % 2, k / 2);
        ASSERT_TRUE(c && c->material);
        before[k] = GrMaterialFromHandle(c->material)->stages->key;
    }
    const ArgbColor red = 0xFFFF0000;
    Handle overlay = GrBuildSolidTexture(&red);
    TrnSetOverlayTexture(t.get(), overlay);
    HandleClose(overlay);
    // Works off the overlay's own tasks, so that what follows comes from the mode change.
    TrnFlushTasks(t.get());
    TrnFlushFinalize(t.get());
    TrnSetRenderMode(t.get(), 1);
    TrnFlushFinalize(t.get());
    for (uint32_t k = 0; k < 4; ++k) EXPECT_NE(GrMaterialFromHandle(TrnChunkGet(&t->chunks, k % 2, k / 2)->material)->stages->key, before[k]);
    TrnSetRenderMode(t.get(), 0);
    TrnFlushFinalize(t.get());
    // The overlay is still set, so equal keys also show that it has no influence on how mode 0
    // draws.
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(GrMaterialFromHandle(TrnChunkGet(&t->chunks, k % 2, k / 2)->material)->stages->key, before[k]);
    // The same mode again queues nothing.
    const uint32_t stamp = t->update.stampCounter;
    TrnSetRenderMode(t.get(), 0);
    EXPECT_EQ(t->update.stampCounter, stamp);
    EXPECT_EQ(t->tasks.total, 0u);
}

namespace {
uint32_t g_matCubeAsks = 0;
// Always answers that there is no cube map; only the fact of being asked matters.
Handle MatCube(float, float, float) {
    ++g_matCubeAsks;
    return nullptr;
}
}  // namespace

TEST(TrnMaterial, ShinyOnlyWithStrengthAndLowGround) {
    struct Case {
        float strength, height;
        bool asks;  // chunks look for a reflection
    };
    // Ground at altitude 0: shiny below a height of 50, not with strength 0 at any height.
    for (const Case& c : {Case{0.0f, 50.0f, false}, Case{0.0f, 1e6f, false}, Case{0.7f, 50.0f, true}, Case{0.7f, -10.0f, false}}) {
        MatDevice dev(TrnCapStages, true);
        // MatDevice does not cover the cube source, so each case sets it and clears it by hand.
        TrnSetCubeSource(&MatCube);
        g_matCubeAsks = 0;
        TerrainPtr t = MatTerrain();
        // Entry 1 is the height limit and entry 3 the strength. The last case has strength, but
        // its limit of -10 lies below the ground at 0, so nothing asks.
        const float params[4] = {1.0f, c.height, 64.0f, c.strength};
        TrnTexSetShiny(&t->tex, nullptr, params);
        const float eye[3] = {3000, -3000, -500}, target[3] = {3000, -3000, 0};
        TrnUpdateView(t.get(), eye, target, true);
        TrnFlushTasks(t.get());
        EXPECT_EQ(g_matCubeAsks > 0, c.asks) << c.strength << " " << c.height;
        TrnSetCubeSource(nullptr);
    }
}
