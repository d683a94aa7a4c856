#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "map/terrain/terrain.h"
#include "map/terrain/trnblock.h"
#include "map/terrain/trnchunk.h"
#include "map/terrain/trndetail.h"
#include "map/terrain/trnshadow.h"
#include "map/terrain/trnsynth.h"
#include "map/terrain/trntasks.h"
#include "map/terrain/trntile.h"
#include "map/terrain/trntilelayers.h"
#include "map/terrain/trnptr.h"
#include "support/loglines.h"

namespace {

// One chunk at detail level L with a texture task at stage 2, every corner intensity
// 200 and no shadow, tiles loaded (the solid substitute: no names).
TerrainPtr Chunk(int32_t level, bool hiDetail = false) {
    TerrainPtr t(TrnCreate({0, -3072, 3072, 0}, 0));
    TrnChunk* c = TrnChunkAcquire(&t->chunks, 0, 0);
    c->level = level;
    if (hiDetail) c->flags |= TrnChunkFlagHiDetail;
    TrnTaskAdd(&t->tasks, TrnTaskTexture, 1, 0, 0);
    TrnTextureTask* task = TrnTaskCurrentTexture(&t->tasks);
    task->stage = 2;
    task->scratch = 0;
    for (uint32_t j = 0; j <= 32; ++j)
        for (uint32_t i = 0; i <= 32; ++i) *TrnPagedAt(&t->layers.intensity, i, j) = 200;
    memset(t->tex.shadowBuffer, 0, TrnShadowMaskBytes);
    t->layers.textures.order.SetCount(1, true);
    return t;
}

TrnTextureTask* Task(Terrain* t) { return TrnTaskCurrentTexture(&t->tasks); }
uint32_t Budget() { return 1000000; }
}  // namespace

TEST(TrnSynth, CostsPerLevel) {
    struct Case {
        uint32_t level, rows, image;
    };
    for (const Case& c : {Case{0, 1000, 1000}, Case{1, 1000, 601}, Case{2, 210, 151}, Case{3, 125, 38}}) {
        const TrnSynthCosts k = TrnSynthCostsFor(c.level);
        EXPECT_EQ(k.lightRows, c.rows) << c.level;
        EXPECT_EQ(k.lightImage, c.image) << c.level;
        EXPECT_EQ(k.blendStep, 1000u) << c.level;  // capped at every level
    }
}

TEST(TrnSynth, LightRowsKernelAndShadowedCells) {
    TerrainPtr t = Chunk(0);
    // Cell (0, 0): TL = TR = BL = 0, BR = 255. Cell (1, 0) wholly in shadow.
    *TrnPagedAt(&t->layers.intensity, 0, 0) = 0;
    *TrnPagedAt(&t->layers.intensity, 1, 0) = 0;
    *TrnPagedAt(&t->layers.intensity, 0, 1) = 0;
    *TrnPagedAt(&t->layers.intensity, 1, 1) = 255;
    t->layers.shadows.entries[0].block[0] = 0x40;
    uint32_t budget = 999;
    EXPECT_FALSE(TrnTexLightStep(t.get(), &budget));  // the rows cost 1000 at level 0
    EXPECT_EQ(budget, 999u);
    budget = 2000;
    ASSERT_TRUE(TrnTexLightStep(t.get(), &budget));
    ASSERT_TRUE(TrnTexLightStep(t.get(), &budget));
    EXPECT_EQ(budget, 0u);
    EXPECT_EQ(Task(t.get())->scratch, 0x10000u);  // two parts at level 0
    const uint8_t* light = t->tex.lightBuffer;
    for (uint32_t j = 0; j < 8; ++j)
        for (uint32_t i = 0; i < 8; ++i) {
            if (i + j <= 8) {
                EXPECT_EQ(light[j * 256 + i], 0) << i << "," << j;
            }
            EXPECT_EQ(light[j * 256 + 8 + i], 0);  // the shadowed cell
        }
    EXPECT_EQ(light[7 * 256 + 7], 191);
    EXPECT_EQ(light[200 * 256 + 100], 200);  // lit flat ground in the second part
    // A shadow bit darkens by its 1-2-1 weights: the texel's own bit takes 4 of 16.
    TerrainPtr s = Chunk(0);
    s->tex.shadowBuffer[(8 + 8) * TrnShadowRowBytes + 1 + 2] = 0x80;  // cell (2, 1), texel (0, 0)
    budget = 2000;
    ASSERT_TRUE(TrnTexLightStep(s.get(), &budget));
    EXPECT_EQ(s->tex.lightBuffer[8 * 256 + 16], (12 * 200) >> 4);
    EXPECT_EQ(s->tex.lightBuffer[8 * 256 + 17], (14 * 200) >> 4);
    EXPECT_EQ(s->tex.lightBuffer[8 * 256 + 15], (14 * 200) >> 4);  // from the next cell's mask byte
}

TEST(TrnSynth, LevelThreeRunsOnePartOnePassAndTheMips) {
    TerrainPtr t = Chunk(3);
    uint32_t budget = Budget();
    ASSERT_TRUE(TrnTexLightStep(t.get(), &budget));
    EXPECT_EQ(Task(t.get())->scratch, 0x10000u);  // one part
    ASSERT_TRUE(TrnTexLightStep(t.get(), &budget));
    EXPECT_EQ(Task(t.get())->stage, 3u);
    ASSERT_NE(t->tex.lightImage, nullptr);
    ASSERT_EQ(t->tex.blendImage, nullptr);
    // One blend step: pass d = 3, all 32 rows at once; then the mips.
    budget = 999;
    EXPECT_FALSE(TrnTexBlendLoStep(t.get(), &budget));
    EXPECT_EQ(t->tex.blendImage, nullptr);
    budget = 1000;
    ASSERT_TRUE(TrnTexBlendLoStep(t.get(), &budget));
    EXPECT_EQ(budget, 0u);
    EXPECT_EQ(Task(t.get())->stage, 4u);
    // Every block of level 0 is the solid tile's base piece: layer 0's colour block as it stands.
    const TrnTile* solid = t->tex.tiles[0];
    const auto* blended = static_cast<const uint8_t*>(t->tex.blendImage[0]);
    for (uint32_t b = 0; b < 32 * 32; ++b) ASSERT_EQ(memcmp(blended + 8 * b, static_cast<const uint8_t*>(solid->blend[3]) + 8, 8), 0);
    budget = 264;
    EXPECT_FALSE(TrnTexBlendLoMips(t.get(), &budget));
    budget = 265;
    ASSERT_TRUE(TrnTexBlendLoMips(t.get(), &budget));
    EXPECT_EQ(Task(t.get())->stage, 5u);
    // From 64 texels down every level halves white into white.
    for (uint32_t l = 1; l < 8; ++l) {
        TrnColor565 texels[16];
        TrnBlockDecode(static_cast<const uint8_t*>(t->tex.blendImage[l]), texels);
        EXPECT_EQ(texels[0], (TrnColor565{31, 63, 31})) << l;
    }
    TrnTexReleaseImages(&t->tex);
}

TEST(TrnSynth, LevelZeroBlendsOneRowAStepInFourPasses) {
    TerrainPtr t = Chunk(0);
    uint32_t budget = Budget();
    while (Task(t.get())->stage == 2) ASSERT_TRUE(TrnTexLightStep(t.get(), &budget));
    uint32_t steps = 0;
    while (Task(t.get())->stage == 3) {
        budget = 1000;
        ASSERT_TRUE(TrnTexBlendLoStep(t.get(), &budget));
        ++steps;
    }
    EXPECT_EQ(steps, 32u + 8 + 2 + 1);  // 1, 4, 16 and 32 cell rows a step for d = 0..3
    TrnTexReleaseImages(&t->tex);
}

TEST(TrnSynth, HiDetailChunksSkipTheBlend) {
    TerrainPtr t = Chunk(1, true);
    uint32_t budget = Budget();
    while (Task(t.get())->stage == 2) ASSERT_TRUE(TrnTexLightStep(t.get(), &budget));
    EXPECT_EQ(Task(t.get())->stage, 5u);
    EXPECT_EQ(t->tex.blendImage, nullptr);
    EXPECT_NE(t->tex.lightImage, nullptr);
    TrnTexReleaseImages(&t->tex);
}
