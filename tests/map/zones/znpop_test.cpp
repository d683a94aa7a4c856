/*
 * Checks where zones put model placements: slot positions within a cell, the random draws behind
 * them, spacing between levels, tests against the ground, and collection into records. The tests
 * build a small zone map from specs, attach a terrain and call ZnUpdateView, which fills cells
 * near the eye; ZnCellLookup then reads single cells back. PredictCell repeats the draws with its
 * own generator and shares only the noise lattice with the tested code. Terrain content has to be
 * complete before the view update, because the cells are filled against it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "map/terrain/trngeo.h"
#include "map/zones/znfixture.h"

namespace {
using namespace zntest;

constexpr float kPopSlotX[5] = {0.6f, 0.8f, 0.4f, 0.0f, 0.2f};
constexpr float kPopSlotY[5] = {0.8f, 0.2f, 0.4f, 0.6f, 0.0f};

class ZnF7Test : public ::testing::Test {
protected:
    // Has to return void, because ASSERT_TRUE leaves the function with a plain return. The radius
    // of box.mdl is registered first, since the view update at the end already creates model
    // instances.
    void Load(std::vector<DefSpec> defs, std::vector<ZoneSpec> zones = {F7Zone()}) {
        GiveRadius(&models.Get(), u"box.mdl", 10.0f);
        z.reset(BloatAndImport(F7Rect(), defs, {}, zones));
        ASSERT_TRUE(z);
        terrain.reset(TrnCreate(F7Rect(), 0));
        ZnSetTerrain(z.get(), terrain.get());
        ZnUpdateView(z.get(), {1536, 1536, -300}, {1600, 1600, 0});
    }
    // Members are destroyed in reverse order: the zones go first, then the terrain they were
    // given, then the model doubles that their instances came from. Keep the declarations in this
    // order.
    ScopedModels models;
    TerrainPtr terrain;
    ZonesPtr z;
};

TEST_F(ZnF7Test, EveryLevelTwoCellHoldsFivePlacementsAtTheKindFourOffsets) {
    Load({F7Def()});
    // Kept in the form (0.4 * W - 2 * r) + r instead of the shorter 0.4 * W - r, because the
    // positions below are compared for exact float equality and another order of operations may
    // round differently.
    const float W = 384.0f, off = (0.4f * W - 2.0f * 20.0f) + 20.0f;  // J + r = 133.6
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            ZonePlacement* p = nullptr;
            uint32_t mask = 0;
            const uint32_t n = ZnCellLookup(&z->map, 2, x, y, &p, &mask);
            // Only the first 8 by 8 cells hold placements, which with five slots each gives the 8
            // * 8 * 5 = 320 that the live counts here expect. Lookups past them have to report
            // zero.
            if (x >= 8 || y >= 8) {
                EXPECT_EQ(n, 0u) << x << "," << y;
                continue;
            }
            ASSERT_EQ(n, 5u) << x << "," << y;
            EXPECT_EQ(mask, 0x1Fu);
            for (uint32_t s = 0; s < 5; ++s) {
                // For cell 0 and slot 0 this is 0.6 * 384 + 133.6 = 364 in x. In y the same slot
                // gives 0.8 * 384 + 133.6 = 440.8, which lies 56.8 past the cell's far edge of
                // 384.
                EXPECT_EQ(p[s].position.x, static_cast<float>(x) * W + W * kPopSlotX[s] + off);
                EXPECT_EQ(p[s].position.y, static_cast<float>(y) * W + W * kPopSlotY[s] + off);
                EXPECT_EQ(p[s].up.z, -1.0f);
                EXPECT_EQ(p[s].scale, 1.0f);
                const ModelCall* m = CallOf(p[s].model);
                ASSERT_NE(m, nullptr);
                EXPECT_EQ(m->name, u"box.mdl");
                EXPECT_EQ(m->group, 8u);
                EXPECT_EQ(m->position.x, p[s].position.x);
            }
        }
    }
    EXPECT_NEAR(off, 133.6f, 1e-4f);
    EXPECT_EQ(models->Live(), 320u);
}

// A cell's content may depend only on the zone data, the cell and the terrain, not on how often it
// was filled. The eye first moves far off the map, which drops the live count to 0, and then
// returns to the starting view; the dumps are compared without tolerance.
TEST_F(ZnF7Test, ReleasingAndPopulatingAgainGivesTheSameContent) {
    Load({F7Def()});
    const std::vector<double> before = DumpCells(z.get());
    ZnUpdateView(z.get(), {-900000, -900000, 0}, {0, 0, 0});
    EXPECT_EQ(models->Live(), 0u);
    ZnUpdateView(z.get(), {1536, 1536, -300}, {1600, 1600, 0});
    EXPECT_EQ(DumpCells(z.get()), before);
    EXPECT_EQ(models->Live(), 320u);
}

TEST_F(ZnF7Test, DensityZeroPlacesNothing) {
    Load({F7Def(0.0f)});
    // The made list also keeps instances that were released since, so an empty list shows that
    // nothing was created even for a moment. A live count of 0 would not show that.
    EXPECT_EQ(models->made.size(), 0u);
    TArray<ZonePlacementRecord> out;
    ZnCollectPlacements(z.get(), 0, false, &out);
    EXPECT_EQ(out.Count(), 0u);
}

TEST_F(ZnF7Test, CollectingLevelTwoSolidOnlyGivesEachPlacementOnce) {
    Load({F7Def()});
    const std::vector<double> before = DumpCells(z.get());
    const size_t made = models->made.size();
    TArray<ZonePlacementRecord> out;
    ZnCollectPlacements(z.get(), 2, true, &out);
    ASSERT_EQ(out.Count(), 320u);
    // The record count alone would miss one placement reported twice while another is lost; 320
    // distinct positions rule that out.
    std::set<std::pair<float, float>> seen;
    for (const ZonePlacementRecord& r : out) {
        EXPECT_EQ(std::u16string(r.name), u"box.mdl");
        EXPECT_EQ(r.scaledRadius, 10.0f);
        EXPECT_EQ(r.scale, 1.0f);
        EXPECT_EQ(r.up.z, -1.0f);
        seen.insert({r.position.x, r.position.y});
    }
    EXPECT_EQ(seen.size(), 320u);
    // Collecting made no instance: only the windows' own repopulation did.
    EXPECT_EQ(models->made.size(), made + 320);
    EXPECT_EQ(models->Live(), 320u);
    EXPECT_EQ(DumpCells(z.get()), before);
    EXPECT_EQ(z->pop.chunks.First(), nullptr);
}

// The solid-only switch goes by the model's collision radius, not by the level: box.mdl got a
// radius of 10 in Load, while grass.mdl got none and is reported with 0. Collecting from level 1
// takes in level 2 as well, so the unfiltered result is the 320 boxes plus the grass.
TEST_F(ZnF7Test, SolidOnlyLeavesOutPlacementsWithoutACollisionRadius) {
    DefSpec def = F7Def();
    EntrySpec grass;  // level 1, a model without a collision stream
    grass.radius = 10.0f;
    grass.models = {u"grass.mdl"};
    def.entries.push_back(grass);
    Load({def});
    TArray<ZonePlacementRecord> solid, all;
    ZnCollectPlacements(z.get(), 1, true, &solid);
    ZnCollectPlacements(z.get(), 1, false, &all);
    EXPECT_EQ(solid.Count(), 320u);
    ASSERT_GT(all.Count(), 320u);
    uint32_t grassCount = 0;
    for (const ZonePlacementRecord& r : all) {
        if (std::u16string(r.name) != u"grass.mdl") continue;
        ++grassCount;
        EXPECT_EQ(r.scaledRadius, 0.0f);
    }
    EXPECT_EQ(grassCount, all.Count() - 320);
    // Placements of level 1 keep their distance from the level-2 ones.
    for (const ZonePlacementRecord& g : all) {
        if (std::u16string(g.name) != u"grass.mdl") continue;
        for (const ZonePlacementRecord& b : solid) {
            const float dx = g.position.x - b.position.x, dy = g.position.y - b.position.y;
            // 10 is the radius of the grass entry. Squared values are compared, so no square root
            // is needed.
            EXPECT_GE(dx * dx + dy * dy, 10.0f * 10.0f);
        }
    }
}

// Park-Miller with multiplier 48271 by Schrage's steps, a negative step corrected by
// 2^31 as the stored sequences were made.
struct ZnTestParkMiller {
    uint32_t state;
    // A zero state would make t zero in the first step, so seed 0 is replaced by the same constant
    // that Next uses.
    explicit ZnTestParkMiller(uint32_t seed) : state(seed ? seed : 123459876u) {}
    uint32_t Next() {
        int64_t t = 48271 * int64_t(state % 44488) - 3399 * int64_t(state / 44488);
        if (t < 0) t += 0x80000000;
        // Zero can also come from a nonzero state: 2147483647 splits into remainder 3399 and
        // quotient 48271, and the two products cancel.
        if (t == 0) t = 123459876;
        state = static_cast<uint32_t>(t);
        return state;
    }
    // States close to 2^31 round up to 2^31 when converted to float, which would give exactly 1.
    // Such a draw becomes the largest float below 1, so the result stays above 0 and below 1.
    float Float() {
        const float v = static_cast<float>(Next()) * 0x1p-31f;
        return v < 1.0f ? v : std::nextafter(1.0f, 0.0f);
    }
};

// One expected placement. The slot is kept because rejected slots leave no entry, so the index in
// the list is not the slot number.
struct ZnPredicted {
    uint32_t slot, model;
    float x, y, angle, scale;
};

// Blends the four lattice points around (nx * s, ny * s) linearly, first along x and then along y.
// For nx = 77 and s = 0.5, X is 38.5, so columns 38 and 39 wrap to 6 and 7 and count half each.
float ZnTestNoise(int32_t nx, int32_t ny, float s) {
    const float X = static_cast<float>(nx) * s, Y = static_cast<float>(ny) * s;
    const float ix = std::floor(X), iy = std::floor(Y);
    // The cast goes through a signed 64-bit integer because a negative float has no defined
    // conversion to an unsigned type. Masking with 15 then wraps the index, so -1 becomes 15.
    const auto at = [](float row, float col) {
        return ZnNoiseLattice(static_cast<uint32_t>(static_cast<int64_t>(row)) & 15,
                              static_cast<uint32_t>(static_cast<int64_t>(col)) & 15);
    };
    const float fx = X - ix, fy = Y - iy;
    const float top = at(iy, ix) + fx * (at(iy, ix + 1) - at(iy, ix));
    const float bottom = at(iy + 1, ix) + fx * (at(iy + 1, ix + 1) - at(iy + 1, ix));
    return top + fy * (bottom - top);
}

// Replays one cell's draws in order. What matters is how many draws each path takes: a slot
// skipped by v > 1 in kinds 1 to 3 takes none, one refused by density stops after that draw, and a
// placed one goes on to offset, model, angle and scale. One draw more or less shifts the rest of
// the cell.
std::vector<ZnPredicted> PredictCell(const EntrySpec& e, uint32_t level, uint32_t zoneSeed, int32_t x, int32_t y) {
    const float W = static_cast<float>(96u << level);
    // Packs the cell into the seed: x starts at bit 24, y at bit 20 and the level at bit 12, with
    // the zone seed mixed in at the bottom. Cell (1, 2) at level 2 with seed 77 gives 4610 * 4096
    // + 77 = 18882637.
    ZnTestParkMiller pm(((((((static_cast<uint32_t>(x) << 4) ^ static_cast<uint32_t>(y)) << 8) ^ level) << 12) ^ zoneSeed));
    const float r = e.radius, J = 0.4f * W - 2.0f * r;
    std::vector<ZnPredicted> out;
    for (uint32_t slot = 0; slot < 5; ++slot) {
        // The noise position depends on the cell and zone seed but not on the slot, so in kinds 1
        // to 3 the five slots share one v. A v above 1 therefore empties the whole cell.
        const int32_t nx = static_cast<int32_t>(zoneSeed ^ static_cast<uint32_t>(x));
        const int32_t ny = static_cast<int32_t>(zoneSeed ^ static_cast<uint32_t>(y));
        float v = 1.0f;
        switch (e.kind) {
            case 0: v = pm.Float(); break;
            case 1: v = ZnTestNoise(nx, ny, 0.5f) + ZnTestNoise(nx, ny, 0.125f); break;
            case 2: v = 2.0f * ZnTestNoise(nx, ny, 0.5f); break;
            case 3: v = 2.5f * ZnTestNoise(nx, ny, 0.5f); break;
            default: break;
        }
        if (v > 1.0f) continue;
        // v scales the density: with v = 0.6 and density 0.5 the slot is kept for draws up to 0.3.
        if (pm.Float() > v * e.density) continue;
        float ox = J + r, oy = J + r;
        // Kind 4 takes the far end of the offset range and draws nothing. The other kinds draw x
        // before y, each between r and J + r, which leaves a margin of r on both sides of the
        // 0.4-wide box.
        if (e.kind != 4) {
            ox = r + pm.Float() * J;
            oy = r + pm.Float() * J;
        }
        ZnPredicted p{slot, 0, static_cast<float>(x) * W + W * kPopSlotX[slot] + ox,
                      static_cast<float>(y) * W + W * kPopSlotY[slot] + oy, 0.0f, 1.0f};
        const float pick = pm.Float();
        // The weights are running totals: with {0.5, 1.0} a draw up to 0.5 picks model 0 and a
        // larger one model 1. This covers entries with two models.
        p.model = e.weights[0] >= pick ? 0 : 1;
        p.angle = pm.Float() * 6.2831855f;
        // The scale draw happens only with a variation set, so leaving out the condition would
        // shift the later slots. Scales are rounded to steps of 1/250: variation 0.2 and a draw of
        // 0.75 give 1.1, stored as 275 * 0.004.
        if (e.scaleVar != 0.0f)
            p.scale = std::nearbyint(250.0f * (1.0f + (2.0f * pm.Float() - 1.0f) * e.scaleVar)) * 0.004f;
        out.push_back(p);
    }
    return out;
}

// Runs the five kinds with and without scale variation, since each combination takes a different
// number of draws. Comparisons are exact, so the draws and the order of the float operations both
// have to match.
TEST(ZnPopDrawOrder, AnOwnGeneratorPredictsEveryPlacementOfACell) {
    for (uint8_t kind : {0, 1, 2, 3, 4}) {
        for (float variation : {0.0f, 0.2f}) {
            ScopedModels models;
            DefSpec def;
            EntrySpec& e = def.entries[0];
            e.kind = kind;
            e.density = 0.5f;
            e.scaleVar = variation;
            e.models = {u"a.mdl", u"b.mdl"};
            e.weights = {0.5f, 1.0f};
            e.flags = {0x1, 0x1};
            ZoneSpec zone = F7Zone();
            zone.seed = 77;
            ZonesPtr z(BloatAndImport(F7Rect(), {def}, {}, {zone}));
            ASSERT_TRUE(z);
            TerrainPtr t(TrnCreate(F7Rect(), 0));
            ZnSetTerrain(z.get(), t.get());
            ZnUpdateView(z.get(), {1536, 1536, 0}, {0, 0, 0});
            uint32_t placed = 0;
            for (int32_t y = 0; y < 8; ++y) {
                for (int32_t x = 0; x < 8; ++x) {
                    const std::vector<ZnPredicted> want = PredictCell(e, 2, 77, x, y);
                    ZonePlacement* p = nullptr;
                    uint32_t mask = 0;
                    const uint32_t n = ZnCellLookup(&z->map, 2, x, y, &p, &mask);
                    ASSERT_EQ(n, want.size()) << int(kind) << " " << variation << " " << x << "," << y;
                    uint32_t wantMask = 0;
                    // The cell stores its placements packed in slot order, so entry i is compared
                    // with the i-th prediction and the slot only shows in the mask. Slots 1 and 3
                    // alone would give n = 2 and mask 0xA.
                    for (uint32_t i = 0; i < n; ++i) {
                        wantMask |= 1u << want[i].slot;
                        EXPECT_EQ(p[i].position.x, want[i].x);
                        EXPECT_EQ(p[i].position.y, want[i].y);
                        EXPECT_EQ(p[i].modelIndex, want[i].model);
                        EXPECT_EQ(p[i].forward.x, std::cos(want[i].angle));
                        EXPECT_EQ(p[i].forward.y, std::sin(want[i].angle));
                        EXPECT_EQ(p[i].scale, want[i].scale);
                        EXPECT_EQ(CallOf(p[i].model)->name, want[i].model ? u"b.mdl" : u"a.mdl");
                    }
                    EXPECT_EQ(mask, wantMask);
                    placed += n;
                }
            }
            // Guards against a run in which prediction and result agree on nearly nothing or on a
            // full map. At density 0.5, kind 4 keeps about 160 of the 320 slots and kind 0 about
            // 80. The noise kinds get no bounds, as their v can empty whole cells.
            if (kind == 0 || kind == 4) {
                EXPECT_GT(placed, 20u);
                EXPECT_LT(placed, 300u);
            }
        }
    }
}

TEST(ZnPopDrawOrder, TheLatticeStartsWithTheGivenValues) {
    const float given[8] = {0.0607f, 0.5044f, 0.0287f, 0.6449f, 0.9366f, 0.6452f, 0.6232f, 0.2550f};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ZnNoiseLattice(0, i), given[i]);
    for (uint32_t r = 0; r < 16; ++r) {
        for (uint32_t c = 0; c < 16; ++c) {
            EXPECT_GE(ZnNoiseLattice(r, c), 0.0f);
            EXPECT_LT(ZnNoiseLattice(r, c), 1.0f);
            // Both indices wrap at 16, so a shift by one or two full periods must give the same
            // value.
            EXPECT_EQ(ZnNoiseLattice(r + 16, c + 32), ZnNoiseLattice(r, c));
        }
    }
}

// Smaller placements keep their distance from the larger ones of the parent cell and
// from slot 0 of the cell below and slot 1 of the cell to the left, which reach in.
class ZnSpacingTest : public ::testing::Test {
protected:
    // May be called twice in one test. Resetting z first destroys the old zones while their
    // terrain still exists; only then is the terrain replaced.
    void Load(float clearance) {
        DefSpec def;
        def.entries[0].radius = 200.0f;  // level 4: J + r = 414.4
        def.entries[0].clearance = clearance;
        EntrySpec small;                 // level 3: J + r = 267.2
        small.radius = 40.0f;
        small.models = {u"small.mdl"};
        def.entries.push_back(small);
        ZoneSpec zone;
        zone.v = Square(-50, -50, 12338, 12338);
        z.reset(BloatAndImport(kRect, {def}, {}, {zone}));
        ASSERT_TRUE(z);
        terrain.reset(TrnCreate(kRect, 0));
        ZnSetTerrain(z.get(), terrain.get());
        ZnUpdateView(z.get(), {6144, 6144, 0}, {0, 0, 0});
    }
    // Bit s is set when slot s of the cell holds a placement.
    uint32_t Mask(uint32_t level, int32_t x, int32_t y) {
        ZonePlacement* p = nullptr;
        uint32_t mask = 0;
        ZnCellLookup(&z->map, level, x, y, &p, &mask);
        return mask;
    }
    const MapRect kRect{0.0f, 0.0f, 12288.0f, 12288.0f};
    ScopedModels models;
    TerrainPtr terrain;
    ZonesPtr z;
};

TEST_F(ZnSpacingTest, NeighbourSlotsReachingIntoTheParentAreKeptClearOf) {
    Load(0.0f);
    ASSERT_EQ(Mask(4, 2, 2), 0x1Fu);
    // Without clearance the level-3 slots next to the neighbours' placements are taken.
    EXPECT_TRUE(Mask(3, 6, 4) & (1u << 3));  // beside slot 1 of level-4 cell (2, 2)
    // The large placement stands at (4408, 4715.2) and the small one would stand at (4260.8,
    // 4875.2), about 217 apart. That is more than the small radius of 40 but less than 40 plus the
    // clearance of 200, so the second Load has to refuse it. For the slot pair tested above, the
    // distance is about 160.
    EXPECT_TRUE(Mask(3, 5, 6) & (1u << 4));  // beside slot 0 of level-4 cell (2, 2)
    Load(200.0f);
    ASSERT_EQ(Mask(4, 2, 2), 0x1Fu);
    EXPECT_FALSE(Mask(3, 6, 4) & (1u << 3));
    EXPECT_FALSE(Mask(3, 5, 6) & (1u << 4));
    // And none stands within reach of a larger one of its own parent cell.
    for (int32_t y = 0; y < 16; ++y) {
        // A cell is twice as wide as one of the level below, so halving the level-3 coordinates
        // gives the parent at level 4. The required 240 is the clearance of 200 plus the small
        // radius of 40.
        for (int32_t x = 0; x < 16; ++x) {
            ZonePlacement *small = nullptr, *big = nullptr;
            uint32_t mask = 0;
            const uint32_t n = ZnCellLookup(&z->map, 3, x, y, &small, &mask);
            const uint32_t m = ZnCellLookup(&z->map, 4, x >> 1, y >> 1, &big, &mask);
            for (uint32_t i = 0; i < n; ++i) {
                for (uint32_t k = 0; k < m; ++k) {
                    const float dx = small[i].position.x - big[k].position.x, dy = small[i].position.y - big[k].position.y;
                    EXPECT_GE(dx * dx + dy * dy, 240.0f * 240.0f);
                }
            }
        }
    }
}

// The terrain tests: texture flags, heights against the zone's level, slope.
struct ZnTerrainCase {
    const char* name;
    uint32_t flags;
    uint16_t altitude;  // the zone's level: 32768 is 0, 32506 is -200, 32375 is -300
    bool textureTwo;    // every cell carries a texture flagged 0x2
    bool placed;
};

TEST(ZnPopTerrain, TestsAgainstTheGroundUnderThePlacement) {
    // TrnCreate's ground lies at z = -100 (z grows downward).
    const ZnTerrainCase cases[] = {
        {"below level", 0x0, 32768, false, true},       // -100 <= 0 - 16
        {"not below level", 0x0, 32506, false, false},  // -100 > -216
        {"at or below 0x80", 0x80, 32506, false, true},
        {"at or below 0x80 fails", 0x80, 32768, false, false},
        {"far below 0x100", 0x100, 32375, false, true},  // -100 >= -180
        {"far below 0x100 fails", 0x100, 32506, false, false},
        {"level test skipped", 0x1, 32506, false, true},
        {"texture 0x2 refused", 0x1, 32768, true, false},
        {"texture 0x2 allowed", 0x201, 32768, true, true},
        {"needs texture 0x40", 0x401, 32768, false, false},
        {"flat ground", 0x11, 32768, false, true},
        {"steep ground", 0x9, 32768, false, false},
    };
    // Terrain and zones are built anew for each case. The instance count is then either the full
    // 320 or 0, because the ground is flat and uniform and so treats the slots alike.
    for (const ZnTerrainCase& c : cases) {
        ScopedModels models;
        DefSpec def = F7Def();
        def.entries[0].flags = {c.flags};
        ZoneSpec zone = F7Zone();
        zone.altitude = c.altitude;
        ZonesPtr z(BloatAndImport(F7Rect(), {def}, {}, {zone}));
        ASSERT_TRUE(z) << c.name;
        TerrainPtr t(TrnCreate(F7Rect(), 0));
        // The texture is written to the grid points before the zones get the terrain and the view
        // update fills the cells.
        if (c.textureTwo) {
            t->layers.textures.flags.Add(0x2);
            t->layers.textures.order.Add(1);
            for (uint32_t j = 0; j <= t->height; ++j)
                for (uint32_t i = 0; i <= t->width; ++i) *TrnPagedAt(&t->layers.texIndices, i, j) = 1;
        }
        ZnSetTerrain(z.get(), t.get());
        ZnUpdateView(z.get(), {1536, 1536, 0}, {0, 0, 0});
        EXPECT_EQ(models->made.size(), c.placed ? 320u : 0u) << c.name;
    }
}

TEST(ZnPopTerrain, PlacementsStandOnTheGroundOrAtTheZoneLevel) {
    // Each set includes 0x1, which skips the level test. Without it, the ground at -100 would fail
    // against a zone level of -200 and the cell would be empty. 0x40 is the flag that moves the
    // placement to the zone's level.
    for (uint32_t flags : {0x1u, 0x41u, 0x5u}) {
        ScopedModels models;
        DefSpec def = F7Def();
        def.entries[0].flags = {flags};
        ZoneSpec zone = F7Zone();
        zone.altitude = 32506;  // -200
        ZonesPtr z(BloatAndImport(F7Rect(), {def}, {}, {zone}));
        TerrainPtr t(TrnCreate(F7Rect(), 0));
        ZnSetTerrain(z.get(), t.get());
        ZnUpdateView(z.get(), {1536, 1536, 0}, {0, 0, 0});
        ZonePlacement* p = nullptr;
        uint32_t mask = 0;
        ASSERT_EQ(ZnCellLookup(&z->map, 2, 3, 3, &p, &mask), 5u);
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(p[i].position.z, (flags & 0x40) ? -200.0f : -100.0f) << flags;
            // Upright on level ground whether or not it follows the normal.
            EXPECT_NEAR(p[i].up.z, -1.0f, 0.01f);
            EXPECT_NEAR(p[i].forward.x * p[i].forward.x + p[i].forward.y * p[i].forward.y, 1.0f, 0.02f);
            EXPECT_NEAR(p[i].forward.z, 0.0f, 1e-6f);
        }
    }
}

// On a slope of about 64 degrees (200 units of height per 96-unit cell along x).
TEST(ZnPopTerrain, SlopeTestsAndOrientationsFollowTheNormal) {
    // 0x10 asks for flat ground and 0x8 for steep ground, while 0x4 and 0x20 only change the
    // orientation. 0x1 is set throughout so that the rising heights do not run into the level
    // test.
    const struct {
        uint32_t flags;
        bool placed;
    } cases[] = {{0x11, false}, {0x9, true}, {0x5, true}, {0x21, true}};
    for (const auto& c : cases) {
        ScopedModels models;
        DefSpec def = F7Def();
        def.entries[0].flags = {c.flags};
        ZonesPtr z(BloatAndImport(F7Rect(), {def}, {}, {F7Zone()}));
        TerrainPtr t(TrnCreate(F7Rect(), 0));
        for (uint32_t j = 0; j <= t->height; ++j)
            for (uint32_t i = 0; i <= t->width; ++i) *TrnPagedAt(&t->layers.heights, i, j) = 200.0f * float(i);
        ZnSetTerrain(z.get(), t.get());
        ZnUpdateView(z.get(), {1536, 1536, 0}, {0, 0, 0});
        ZonePlacement* p = nullptr;
        uint32_t mask = 0;
        const uint32_t n = ZnCellLookup(&z->map, 2, 3, 3, &p, &mask);
        ASSERT_EQ(n, c.placed ? 5u : 0u) << c.flags;
        for (uint32_t i = 0; i < n; ++i) {
            Vec3 normal{};
            ASSERT_TRUE(TrnQueryNormal(t.get(), {p[i].position.x, p[i].position.y}, &normal));
            // The slope gives about 0.81 here, as 200 / sqrt(200^2 + 96^2) is about 0.90. Without
            // this check, a flat terrain could let the orientation tests pass for the wrong
            // reason.
            ASSERT_GT(normal.x * normal.x, 0.5f);  // steep along x
            if (c.flags & 0x8) {
                // Forward along the slope's horizontal direction, standing upright.
                EXPECT_NEAR(p[i].forward.x, normal.x > 0 ? 1.0f : -1.0f, 0.01f);
                EXPECT_NEAR(p[i].forward.y, 0.0f, 1e-6f);
                EXPECT_EQ(p[i].up.z, -1.0f);
            } else if (c.flags & 0x4) {
                // The stored rows end in the normal: the model's -z axis turns onto it.
                EXPECT_NEAR(p[i].forward.z, normal.y, 0.01f);
                EXPECT_NEAR(p[i].up.z, normal.z, 0.01f);
            } else {
                // A 35 % blend with the vertical: tilted, but less than the ground.
                EXPECT_LT(p[i].up.z, -std::fabs(normal.z) + 0.01f);
                EXPECT_GT(p[i].up.z, -1.0f);
            }
        }
    }
}

// The collection sweeps the map in pieces of the lowest level's grid with widened
// parent pieces above it: with the small grids of detail 1 a 12288-unit map takes four
// pieces at level 1, with detail 2 one. Both must report the same placements.
TEST(ZnPopCollect, PiecesGiveTheSameRecordsAsOneWholeSweep) {
    ScopedModels models;
    const MapRect rect{0.0f, 0.0f, 12288.0f, 12288.0f};
    DefSpec def;
    def.entries.clear();
    const float radii[] = {12.0f, 25.0f, 50.0f, 90.0f};
    for (uint32_t l = 0; l < 4; ++l) {
        EntrySpec e;
        e.radius = radii[l];
        e.clearance = 2.0f * radii[l];
        e.density = 0.7f;
        // Alternates noise and random density, so pieces have to agree for both ways of computing
        // v.
        e.kind = static_cast<uint8_t>(l % 2 ? 0 : 1);
        e.scaleVar = 0.1f;
        def.entries.push_back(e);
    }
    ZoneSpec a, b;
    a.v = Square(500, 700, 11000, 9000);
    a.seed = 3;
    b.v = {{2000, 2000}, {4000, 11500}, {10000, 10000}, {7000, 3000}};
    b.seed = 200;
    std::vector<std::tuple<float, float, float, float, float>> sweeps[2];
    for (uint32_t q = 1; q <= 2; ++q) {
        ZnSetDetailLevel(q);
        ZonesPtr z(BloatAndImport(rect, {def}, {}, {a, b}));
        // Goes back to 1 before the assertion, whose early return would otherwise leave detail 2
        // set for later tests.
        ZnSetDetailLevel(1);
        ASSERT_TRUE(z);
        TerrainPtr t(TrnCreate(rect, 0));
        ZnSetTerrain(z.get(), t.get());
        TArray<ZonePlacementRecord> out;
        ZnCollectPlacements(z.get(), 1, false, &out);
        for (const ZonePlacementRecord& r : out)
            sweeps[q - 1].emplace_back(r.position.x, r.position.y, r.forward.x, r.scale, r.scaledRadius);
        // The two sweeps may report in different orders, so both lists are sorted before they are
        // compared. Sorting also puts equal records side by side, which lets adjacent_find catch a
        // placement reported twice at a seam between pieces.
        std::sort(sweeps[q - 1].begin(), sweeps[q - 1].end());
        EXPECT_EQ(std::adjacent_find(sweeps[q - 1].begin(), sweeps[q - 1].end()), sweeps[q - 1].end());
    }
    EXPECT_EQ(ZnHalfSize(1, 1) * 2, 48u);  // 64 level-1 cells a side: two pieces each way
    // Two empty sweeps would be equal too, so a minimum is required first.
    ASSERT_GT(sweeps[0].size(), 100u);
    EXPECT_EQ(sweeps[0], sweeps[1]);
}

}  // namespace

// Ground cover on flat ground: every level-0 cell near the corner of the zone fills
// its five slots with the ground-cover number of its texture.
TEST(ZnPopGroundCover, LevelZeroCellsOnFlatGroundHoldPlacements) {
    ScopedModels models;
    DefSpec def;
    def.entries[0].radius = 5.0f;
    def.entries[0].models = {u"grass.mdl"};
    TexSpec tex;
    tex.indices = {0};
    tex.codes = {2};
    ZonesPtr z(BloatAndImport(F7Rect(), {def}, tex, {F7Zone()}));
    ASSERT_TRUE(z);
    TerrainPtr t(TrnCreate(F7Rect(), 0));
    ZnSetTerrain(z.get(), t.get());
    // The eye stands close to the corner because level 0 has the smallest cells: the 4 by 4 cells
    // read below cover only 4 * 96 = 384 units each way.
    ZnUpdateView(z.get(), {200, 200, -300}, {210, 200, 0});
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            ZonePlacement* p = nullptr;
            uint32_t mask = 0;
            const uint32_t n = ZnCellLookup(&z->map, 0, x, y, &p, &mask);
            ASSERT_EQ(n, 5u) << x << "," << y;
            EXPECT_EQ(mask, 0x1Fu);
            for (uint32_t s = 0; s < n; ++s) EXPECT_EQ(p[s].groundCover, 1u);
        }
    }
}
