/*
 * Checks how a terrain cell's four corner textures become up to three drawn layers, and how those
 * layers become atlas coordinates. The corners are first ranked by order value into one packed
 * byte; that byte, the textures and a rotation then yield a base layer plus at most two overlays,
 * each a texture index with a quadrant code. The chunk routine does this for 1024 cells with
 * seeded rotations, and the atlas functions turn a layer into four corner coordinates. The last
 * test covers two global preference values and how bad input leaves them alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "map/terrain/terrain.h"
#include "map/terrain/trnfixture.h"
#include "map/terrain/trntex.h"
#include "map/terrain/trntile.h"
#include "map/terrain/trntilelayers.h"
#include "map/terrain/trnptr.h"
#include "support/loglines.h"

namespace {
// Builds an expected layer value: texture index in the low 16 bits, quadrant code above, so W(5,
// 2) is 0x00020005.
uint32_t W(uint32_t texture, uint32_t code) { return texture | code << 16; }
constexpr uint32_t R = TrnQuadrantTurned;


// One chunk of 32 x 32 cells with random texture indices over 6 textures of random orders.
TerrainPtr Painted(uint32_t seed) {
    TerrainPtr t(TrnCreate({0, -3072, 3072, 0}, 0));
    trntest::Lcg rng{seed};
    t->layers.textures.order.SetCount(6, true);
    for (uint32_t i = 0; i < 6; ++i) t->layers.textures.order[i] = static_cast<uint8_t>(rng.Range(0, 3));
    // Both bounds are inclusive because 32 cells need 33 corner samples a side; the indices stay
    // within the six order entries set above.
    for (uint32_t j = 0; j <= 32; ++j)
        for (uint32_t i = 0; i <= 32; ++i) *TrnPagedAt(&t->layers.texIndices, i, j) = static_cast<uint8_t>(rng.Range(0, 5));
    // Two bits per cell, four cells to a byte: 256 bytes for the chunk.
    for (uint32_t b = 0; b < 32 * 32 / 4; ++b) t->layers.cellBits.data[b] = static_cast<uint8_t>(rng.Next() >> 24);
    return t;
}
}  // namespace

TEST(TrnCornerOrder, SortsCornersByOrderValue) {
    struct Case {
        uint8_t orders[4];
        uint8_t byte;
    };
    // Each byte lists corner numbers, two bits apiece, with the lowest order in the low bits.
    // Orders 0, 9, 4, 4 rank the corners 0, 2, 3, 1, which packs to 0 + 8 + 48 + 64 = 120.
    const Case cases[] = {
        {{5, 5, 5, 5}, 0 | 1 << 2 | 2 << 4 | 3 << 6},
        {{3, 2, 1, 0}, 3 | 2 << 2 | 1 << 4 | 0 << 6},
        {{1, 0, 1, 0}, 1 | 3 << 2 | 2 << 4 | 0 << 6},  // the exchanges leave equal values as they fall
        {{0, 9, 4, 4}, 0 | 2 << 2 | 3 << 4 | 1 << 6},
    };
    for (const Case& c : cases) EXPECT_EQ(TrnCornerOrder(c.orders), c.byte) << int(c.orders[0]) << int(c.orders[1]);
}

TEST(TrnTexCellLayers, CornerMasksAndGroups) {
    TrnTex tex;
    LcgSeed(&tex.layerGen, 0);
    uint32_t layers[3];
    // Each reachable corner mask of one higher tile gives its table row.
    for (uint32_t mask = 1; mask < 15; ++mask) {
        uint32_t low = 0;
        while (mask >> low & 1) ++low;  // a corner outside the mask holds the lowest tile
        uint8_t textures[4], orders[4];
        for (uint32_t k = 0; k < 4; ++k) {
            const bool in = mask >> k & 1;
            // Mask 6, for instance, puts tile 5 on corners 1 and 2 and tile 1 on corners 0 and 3.
            // Masks 0 and 15 are left out because they would not mix two tiles.
            textures[k] = in ? 5 : 1;
            orders[k] = in ? 9 : 0;
        }
        // The nonzero rotation, 2, must come back as the base layer's quadrant.
        const uint32_t used = TrnTexCellLayers(&tex, textures, orders, TrnCornerOrder(orders), 2, layers);
        EXPECT_EQ(layers[0], W(1, 2)) << mask;
        EXPECT_EQ(layers[1], W(5, TrnCornerMaskLayers[mask][0])) << mask;
        const bool two = TrnCornerMaskLayers[mask][1] != TrnQuadrantNone;
        EXPECT_EQ(layers[2], two ? W(5, TrnCornerMaskLayers[mask][1]) : TrnLayerNone) << mask;
        EXPECT_EQ(used, two ? 3u : 2u);
    }
    struct Case {
        const char* what;
        uint8_t textures[4], orders[4];
        uint32_t rotation;
        uint32_t expect[3];
    };
    // Corners are grouped by order value, not by texture. In the last row corner 3 is the base and
    // corner 0 takes the first overlay; corners 1 and 2 form mask 6, which has two layers but
    // finds one slot left.
    const Case cases[] = {
        {"equal orders: layer 0 only, quadrant 3 by override", {4, 4, 4, 4}, {2, 2, 2, 2}, 3, {W(4, 3), TrnLayerNone, TrnLayerNone}},
        {"two lowest corners, then one corner each of two tiles", {1, 1, 2, 3}, {0, 0, 5, 7}, 1,
         {W(1, 1), W(2, 1 | R), W(3, 3)}},
        {"equal orders, different textures: one group under the first met", {1, 1, 2, 3}, {0, 0, 5, 5}, 2,
         {W(1, 2), W(2, 0), TrnLayerNone}},
        {"table row 6 after a single corner: its second layer dropped", {7, 2, 2, 1}, {3, 5, 5, 0}, 1,
         {W(1, 1), W(7, 3 | R), W(2, 1 | R)}},
    };
    for (const Case& c : cases) {
        TrnTexCellLayers(&tex, c.textures, c.orders, TrnCornerOrder(c.orders), c.rotation, layers);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(layers[i], c.expect[i]) << c.what << " layer " << i;
    }
    // A cell needing a third overlay layer keeps two and logs the dropped one.
    LogLines log(2);
    // Corners 1 and 2 now rank below corner 0, so mask 6 fills both overlay slots and texture 6 is
    // the one lost.
    const uint8_t textures[4] = {6, 2, 2, 1}, orders[4] = {7, 5, 5, 0};
    EXPECT_EQ(TrnTexCellLayers(&tex, textures, orders, TrnCornerOrder(orders), 1, layers), 3u);
    EXPECT_EQ(layers[1], W(2, 1 | R));
    EXPECT_EQ(layers[2], W(2, 1));
    EXPECT_EQ(log.Count("third overlay layer"), 1);
}

TEST(TrnTexChunkLayers, SeedOverridesAndTheSharedRoutine) {
    TerrainPtr t = Painted(31);
    TrnTex& tex = t->tex;
    static uint32_t first[1024][3], second[1024][3];
    TrnTexChunkLayers(&tex, t.get(), 0, 0, first);
    // A second run (the other path) over the cached corner orders draws the same numbers.
    TrnTexChunkLayers(&tex, t.get(), 0, 0, second);
    EXPECT_EQ(memcmp(first, second, sizeof first), 0);
    // The seed is y ^ (x << 16); cells with a cell-bits value take it as their rotation.
    LcgGen gen;
    LcgSeed(&gen, 0 ^ (0u << 16));
    for (uint32_t cell = 0; cell < 1024; ++cell) {
        // One number is drawn for every cell, even where the cell bits override it; skipping a
        // draw would shift the rotations of all later cells.
        const uint32_t drawn = LcgNext(&gen) & 3;
        // Cell 37 is row 1, column 5: byte 8 + 1 = 9, shifted right by 2.
        const uint32_t bits = t->layers.cellBits.data[(cell / 32) * 8 + (cell % 32) / 4] >> (2 * (cell % 4)) & 3;
        ASSERT_EQ(first[cell][0] >> 16, bits ? bits : drawn) << cell;
    }
}

TEST(TrnAtlasLayout, SlotsQuadrantsAndCoordinates) {
    struct Case {
        uint32_t tiles, columns, rows;
    };
    // One slot stays blank, so n tiles need n + 1 slots: 7 tiles fill 4 x 2. Columns double before
    // rows do.
    for (const Case& c : {Case{0, 1, 1}, Case{1, 2, 1}, Case{3, 2, 2}, Case{7, 4, 2}, Case{15, 4, 4}, Case{31, 8, 4}, Case{63, 8, 8}}) {
        const TrnAtlasLayout a = TrnAtlasLayoutFor(c.tiles);
        EXPECT_EQ(a.columns, c.columns) << c.tiles;
        EXPECT_EQ(a.rows, c.rows) << c.tiles;
        // Atlas size in texels. This W hides the packing function until the loop body ends.
        const float W = 256.0f * float(c.columns), H = 256.0f * float(c.rows);
        // A quadrant is 128 texels wide and is inset on both sides: 8.5 + 111 + 8.5 = 128.
        EXPECT_NEAR(a.quadW, 111.0f / W, 1e-6f);
        EXPECT_NEAR(a.quadH, 111.0f / H, 1e-6f);
        EXPECT_NEAR(a.quadOrigin[0][0], 8.5f / W, 1e-7f);
        EXPECT_NEAR(a.quadOrigin[3][1], 0.5f / float(c.rows) + 8.5f / H, 1e-7f);
    }
    const TrnAtlasLayout a = TrnAtlasLayoutFor(3);  // 2 x 2 slots of 256: W = H = 512
    float origins[2][2];
    // Slot 0 is the blank one, so tiles 0 and 1 take slots 1 and 2.
    TrnAtlasSlotOrigin(&a, 1, origins[0]);
    TrnAtlasSlotOrigin(&a, 2, origins[1]);
    EXPECT_EQ(origins[1][0], 0.0f);
    EXPECT_EQ(origins[1][1], 0.5f);
    float uv[4][2];
    TrnTileLayerCoords(&a, origins, 2, W(1, 1), uv);  // tile 1 at (0, 0.5), quadrant 1
    // Quadrant 1 starts half a slot to the right, 128 / 512 = 0.25, in the second row of slots.
    const float ou = 0.25f + 8.5f / 512, ov = 0.5f + 8.5f / 512, w = 111.0f / 512;
    EXPECT_NEAR(uv[0][0], ou, 1e-6f);
    EXPECT_NEAR(uv[0][1], ov, 1e-6f);
    EXPECT_NEAR(uv[3][0], ou + w, 1e-6f);
    TrnTileLayerCoords(&a, origins, 2, W(1, 1 | R), uv);  // turned: corners reversed
    EXPECT_NEAR(uv[0][0], ou + w, 1e-6f);
    EXPECT_NEAR(uv[0][1], ov + w, 1e-6f);
    EXPECT_NEAR(uv[3][0], ou, 1e-6f);
    for (uint32_t layer : {TrnLayerNone, W(2, 0)}) {  // none, or a tile past the count: the blank centre
        // Slot 0 spans 0 to 0.5 here, so its centre is 0.25, and the corners lie only one texel
        // apart.
        TrnTileLayerCoords(&a, origins, 2, layer, uv);
        EXPECT_EQ(uv[0][0], 0.25f);
        EXPECT_EQ(uv[3][1], 0.25f + 1.0f / 512);
    }
}

TEST(TrnPrefs, SetChecksBeforeItStores) {
    LogLines log(2);
    struct Case {
        uint32_t which;
        int32_t value;
        int32_t option, detail;
    };
    // Each row gives the state after its call, so the rows depend on their order. The values are
    // global: the first row relies on detail already being 2, and the last row puts it back. Rows
    // three to six must change nothing, though only three refusals are logged.
    const Case cases[] = {
        {1, 3, 3, 2}, {2, 4, 3, 4}, {1, 4, 3, 4}, {2, 5, 3, 4}, {2, -1, 3, 4}, {7, 1, 3, 4}, {1, 1, 1, 4}, {2, 2, 1, 2},
    };
    for (const Case& c : cases) {
        TrnPrefsSet(c.which, c.value);
        EXPECT_EQ(TrnPrefsGet(1), c.option) << c.which << " " << c.value;
        EXPECT_EQ(TrnPrefsGet(2), c.detail) << c.which << " " << c.value;
    }
    EXPECT_EQ(log.Count("refused"), 3);
}
