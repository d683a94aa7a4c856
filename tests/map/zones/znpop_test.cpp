#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "map/zones/znfixture.h"

namespace {
using namespace zntest;

constexpr float kPopSlotX[5] = {0.6f, 0.8f, 0.4f, 0.0f, 0.2f};
constexpr float kPopSlotY[5] = {0.8f, 0.2f, 0.4f, 0.6f, 0.0f};

class ZnF7Test : public ::testing::Test {
protected:
    void Load(std::vector<DefSpec> defs, std::vector<ZoneSpec> zones = {F7Zone()}) {
        GiveRadius(&models.Get(), u"box.mdl", 10.0f);
        z.reset(BloatAndImport(F7Rect(), defs, {}, zones));
        ASSERT_TRUE(z);
        terrain.reset(TrnCreate(F7Rect(), 0));
        ZnSetTerrain(z.get(), terrain.get());
        ZnUpdateView(z.get(), {1536, 1536, -300}, {1600, 1600, 0});
    }
    ScopedModels models;
    TerrainPtr terrain;
    ZonesPtr z;
};

TEST_F(ZnF7Test, EveryLevelTwoCellHoldsFivePlacementsAtTheKindFourOffsets) {
    Load({F7Def()});
    const float W = 384.0f, off = (0.4f * W - 2.0f * 20.0f) + 20.0f;  // J + r = 133.6
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            ZonePlacement* p = nullptr;
            uint32_t mask = 0;
            const uint32_t n = ZnCellLookup(&z->map, 2, x, y, &p, &mask);
            if (x >= 8 || y >= 8) {
                EXPECT_EQ(n, 0u) << x << "," << y;
                continue;
            }
            ASSERT_EQ(n, 5u) << x << "," << y;
            EXPECT_EQ(mask, 0x1Fu);
            for (uint32_t s = 0; s < 5; ++s) {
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
            EXPECT_GE(dx * dx + dy * dy, 10.0f * 10.0f);
        }
    }
}

// Park-Miller with multiplier 48271 by Schrage's steps, a negative step corrected by
// 2^31 as the stored sequences were made.
struct ZnTestParkMiller {
    uint32_t state;
    explicit ZnTestParkMiller(uint32_t seed) : state(seed ? seed : 123459876u) {}
    uint32_t Next() {
        int64_t t = 48271 * int64_t(state % 44488) - 3399 * int64_t(state / 44488);
        if (t < 0) t += 0x80000000;
        if (t == 0) t = 123459876;
        state = static_cast<uint32_t>(t);
        return state;
    }
    float Float() {
        const float v = static_cast<float>(Next()) * 0x1p-31f;
        return v < 1.0f ? v : std::nextafter(1.0f, 0.0f);
    }
};

struct ZnPredicted {
    uint32_t slot, model;
    float x, y, angle, scale;
};

std::vector<ZnPredicted> PredictCell(const EntrySpec& e, uint32_t level, uint32_t zoneSeed, int32_t x, int32_t y) {
    const float W = static_cast<float>(96u << level);
    ZnTestParkMiller pm(((((((static_cast<uint32_t>(x) << 4) ^ static_cast<uint32_t>(y)) << 8) ^ level) << 12) ^ zoneSeed));
    const float r = e.radius, J = 0.4f * W - 2.0f * r;
    std::vector<ZnPredicted> out;
    for (uint32_t slot = 0; slot < 5; ++slot) {
        const float v = e.kind == 0 ? pm.Float() : 1.0f;
        if (pm.Float() > v * e.density) continue;
        float ox = J + r, oy = J + r;
        if (e.kind != 4) {
            ox = r + pm.Float() * J;
            oy = r + pm.Float() * J;
        }
        ZnPredicted p{slot, 0, static_cast<float>(x) * W + W * kPopSlotX[slot] + ox,
                      static_cast<float>(y) * W + W * kPopSlotY[slot] + oy, 0.0f, 1.0f};
        const float pick = pm.Float();
        p.model = e.weights[0] >= pick ? 0 : 1;
        p.angle = pm.Float() * 6.2831855f;
        if (e.scaleVar != 0.0f)
            p.scale = std::nearbyint(250.0f * (1.0f + (2.0f * pm.Float() - 1.0f) * e.scaleVar)) * 0.004f;
        out.push_back(p);
    }
    return out;
}

TEST(ZnPopDrawOrder, AnOwnGeneratorPredictsEveryPlacementOfACell) {
    for (uint8_t kind : {0, 4}) {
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
            EXPECT_GT(placed, 20u);
            EXPECT_LT(placed, 300u);
        }
    }
}

}  // namespace
