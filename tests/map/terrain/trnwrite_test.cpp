/*
 * Checks that terrain survives being written in its compact form and loaded again. The first test
 * runs the 4 x 4 height block transform forward and back by itself; the others write a whole
 * terrain, expand the bytes and import them through one helper, then compare the result with the
 * terrain they started from. Heights may drift by up to 4 units, while indices, cell bits and
 * shadow data must match exactly. Heights outside the codec's range must make the writer return an
 * empty vector.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "map/progress/msprogress.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trngen.h"
#include "map/terrain/trnlayers.h"
#include "map/terrain/trnptr.h"
#include "map/terrain/trntex.h"
#include "map/terrain/trnwrite.h"

namespace {

// The Stripped chunk bloated and imported again, as a map load does.
Terrain* WriteRoundTrip(const std::vector<uint8_t>& source, const MapRect& rect) {
    // Returns null if the expansion fails. The caller owns the terrain, and both callers hand it
    // straight to a TerrainPtr.
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> bloated;
    if (!TrnDataBloat(rect, uint32_t(source.size()), source.data(), &progress, &bloated)) return nullptr;
    // The import gets freshly initialised progress instead of what the expansion left behind.
    MsProgressInit(&progress, nullptr, 0);
    return TrnImport(rect, 0, bloated.Count(), bloated.Data(), u"", &progress);
}

}  // namespace

TEST(TrnWrite, BlocksComeBackWithinAFewUnits) {
    // Hand-worked: a block whose rows step by 8 and columns by 2 codes exactly.
    float ramp[16];
    for (int m = 0; m < 4; ++m)
        for (int n = 0; n < 4; ++n) ramp[4 * m + n] = float(100 + 8 * m + 2 * n);
    // The mean is 100 + 8 * 1.5 + 2 * 1.5 = 115, which the first coefficient must hold.
    int32_t coef[16], back[16];
    TrnHeightForwardBlock(ramp, coef);
    EXPECT_EQ(coef[0], 115);  // the mean
    TrnHeightInverseBlock(coef, back);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], int32_t(ramp[i])) << i;
    // Any heights: back within a few units.
    float wild[16];
    // Fractional heights cannot return exactly, since the inverse yields integers; hence a
    // tolerance below instead of equality.
    for (int i = 0; i < 16; ++i) wild[i] = -300.0f + 97.3f * std::sin(float(i) * 1.7f) + float(i * i);
    TrnHeightForwardBlock(wild, coef);
    TrnHeightInverseBlock(coef, back);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(float(back[i]), wild[i], 4.0f) << i;
}

// The generated terrain written, bloated and imported: heights within a few units,
// texture indices, tables, cell bits and shadow blocks as they were, the header's
// terms through their bytes.
TEST(TrnWrite, TheGeneratedTerrainSurvivesTheBloat) {
    const MapRect rect{0, -6144, 6144, 0};
    TerrainPtr t(TrnCreate(rect, 0));
    TrnGenFill(t.get());
    // 0x9C holds the two-bit values 0, 3, 1, 2 from the low end, so each possible cell value is
    // present.
    t->layers.cellBits.data[5] = 0x9C;
    const std::vector<uint8_t> source = TrnWriteStripped(t.get(), 10);
    ASSERT_FALSE(source.empty());
    TerrainPtr back(WriteRoundTrip(source, rect));
    ASSERT_TRUE(back);
    // The sizes must agree before the loops index both terrains with the same coordinates.
    ASSERT_EQ(back->width, t->width);
    ASSERT_EQ(back->height, t->height);
    float worst = 0;
    for (uint32_t j = 0; j < t->height; ++j)
        for (uint32_t i = 0; i < t->width; ++i) {
            worst = std::max(worst, std::fabs(*TrnPagedAt(&back->layers.heights, i, j) -
                                              *TrnPagedAt(&t->layers.heights, i, j)));
            ASSERT_EQ(*TrnPagedAt(&back->layers.texIndices, i, j), *TrnPagedAt(&t->layers.texIndices, i, j));
        }
    EXPECT_LE(worst, 4.0f);
    // Comparing as vectors checks the count as well as the contents; for the flags only the count
    // is compared.
    EXPECT_EQ(std::vector<uint8_t>(back->layers.textures.order.begin(), back->layers.textures.order.end()),
              std::vector<uint8_t>(t->layers.textures.order.begin(), t->layers.textures.order.end()));
    EXPECT_EQ(back->layers.textures.flags.Count(), t->layers.textures.flags.Count());
    const size_t cellBytes = size_t{t->width} * t->height / 4;
    EXPECT_EQ(memcmp(back->layers.cellBits.data, t->layers.cellBits.data, cellBytes), 0);
    const size_t blockBytes = size_t{t->chunksX} * t->chunksY * TrnShadowBlockBytes;
    EXPECT_EQ(memcmp(back->layers.shadows.blocks, t->layers.shadows.blocks, blockBytes), 0);
    for (uint32_t k = 0; k < t->chunksX * t->chunksY; ++k) {
        const TrnShadowEntry &a = t->layers.shadows.entries[k], &b = back->layers.shadows.entries[k];
        // The lengths must match first, because the memcmp reads a.length bytes from both entries.
        ASSERT_EQ(a.length, b.length) << k;
        EXPECT_EQ(memcmp(a.data, b.data, a.length), 0) << k;
    }
    // These terms lose precision when stored as bytes, so they are compared loosely; the shadow
    // colour must be exact.
    EXPECT_NEAR(back->tex.ambient, t->tex.ambient, 0.005f);
    EXPECT_NEAR(back->tex.sunTerm, t->tex.sunTerm, 0.005f);
    EXPECT_NEAR(back->tex.sunAngle, t->tex.sunAngle, 0.01f);
    EXPECT_EQ(back->tex.shadowColor, t->tex.shadowColor);
}

TEST(TrnWrite, HeightsTheCodecCannotHoldAreRefused) {
    const MapRect rect{0, -3072, 3072, 0};
    TerrainPtr t(TrnCreate(rect, 0));
    *TrnPagedAt(&t->layers.heights, 3, 3) = 1e6f;
    // An empty vector is the writer's refusal. One bad sample among the whole grid is enough.
    EXPECT_TRUE(TrnWriteStripped(t.get(), 10).empty());
    *TrnPagedAt(&t->layers.heights, 3, 3) = std::nanf("");
    // NaN compares false against any limit, so a range check has to account for it separately.
    EXPECT_TRUE(TrnWriteStripped(t.get(), 10).empty());
    // The widest heights the codec holds: blocks 62000 apart, single samples far out.
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 4; ++i) {
            *TrnPagedAt(&t->layers.heights, i, j) = -31000;
            *TrnPagedAt(&t->layers.heights, 8 + i, 8 + j) = 31000;
        }
    *TrnPagedAt(&t->layers.heights, 17, 17) = -31999;
    *TrnPagedAt(&t->layers.heights, 18, 17) = 31999;
    // The low block covers samples 0 to 3 both ways, so it also replaced the NaN at (3, 3);
    // otherwise this write would be refused too. Samples (17, 17) and (18, 17) are neighbours in
    // one 4 x 4 block, 63998 units apart.
    const std::vector<uint8_t> source = TrnWriteStripped(t.get(), 10);
    ASSERT_FALSE(source.empty());
    TerrainPtr back(WriteRoundTrip(source, rect));
    ASSERT_TRUE(back);
    for (const auto& [i, j] : {std::pair{0u, 0u}, {9u, 9u}, {17u, 17u}, {18u, 17u}, {30u, 30u}})
        EXPECT_NEAR(*TrnPagedAt(&back->layers.heights, i, j), *TrnPagedAt(&t->layers.heights, i, j), 4.0f) << i;
}
