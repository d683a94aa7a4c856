// The zones' draw lists and fading: cells by the visibility bits of each pass, the
// per-pass rules of the render lists (range skip, one step per frame, step factors),
// the occlusion fade of level 2..4 placements, and the clusters' distance alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "graphics/fvf/grfvf.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "map/zones/znfixture.h"
#include "support/fatal.h"

namespace {
using namespace zntest;

// Visibility tables the test paints: [kind][table], rows of MapVisLevelWords words.
struct ZdwVis {
    // Every table gets the size of the finest one: 400 bits need 13 words a row, for 400 rows.
    // Coarser tables use only the front of theirs.
    std::vector<uint32_t> bits[2][5];
    ZdwVis() {
        for (auto& kind : bits)
            for (uint32_t t = 0; t < 5; ++t) kind[t].assign(size_t(13) * 400, 0);
    }
    // The row stride shrinks with the table, from 13 words at t = 0 to 7 at t = 1. Set(1, 1, 98,
    // 100) therefore lands in word 100 * 7 + 3 = 703, bit 2.
    void Set(uint32_t kind, uint32_t t, uint32_t x, uint32_t y) {
        const uint32_t words = (((400u >> t) + 31) / 32);
        bits[kind][t][size_t(y) * words + x / 32] |= 1u << (x % 32);
    }
    void All(uint32_t kind) {
        for (auto& table : bits[kind]) std::fill(table.begin(), table.end(), 0xFFFFFFFFu);
    }
};
// The bits callback is a plain function without a context argument, so it reaches the running
// test's tables through this pointer, which must be set while the callback is installed.
ZdwVis* g_zdwVis = nullptr;
const uint32_t* ZdwBits(uint32_t kind, uint32_t t) { return g_zdwVis->bits[kind][t].data(); }

// Steps and flags each model update received, in call order.
struct ZdwStep {
    Handle model;
    float step;
    uint32_t flags;
};
// Global because the update operation is a lambda without captures; SetUp empties it so that no
// steps carry over from an earlier test.
std::vector<ZdwStep> g_zdwSteps;

class ZdwTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_zdwVis = &vis;
        ZnSetVisBits(&ZdwBits);
        // Starts from the recording table and replaces update alone, so instances are still
        // recorded in models. The later ZnSetModelOps call takes over from the table ScopedModels
        // installed.
        ops = DoubleOps();
        ops.update = [](Handle m, TArray<void*>*, float step, uint32_t flags) { g_zdwSteps.push_back({m, step, flags}); };
        GiveRadius(&models.Get(), u"box.mdl", 10.0f);
        ZnSetModelOps(&ops);
        g_zdwSteps.clear();
    }
    void TearDown() override {
        ZnSetVisBits(nullptr);
        g_zdwVis = nullptr;
    }
    // The assertion leaves only this method, not the calling test. The closing View builds the
    // first draw lists, from whatever bits are set by then.
    void Load() {
        z.reset(BloatAndImport(F7Rect(), {F7Def()}, {}, {F7Zone()}));
        ASSERT_TRUE(z);
        terrain.reset(TrnCreate(F7Rect(), 0));
        ZnSetTerrain(z.get(), terrain.get());
        View();
    }
    void View(const Vec3& eye = {1536, 1536, -300}, const Vec3& target = {1600, 1600, 0}) {
        // Painting bits does not tell the zones that anything changed, and an unchanged eye and
        // target give no cause for a rebuild, so the flag is raised by hand.
        z->map.listsDirty = 1;
        ZnUpdateView(z.get(), eye, target);
    }
    ZdwVis vis;
    // Members are destroyed in reverse order, so the zones go first, while the terrain, the
    // operations table and the recorded instances they refer to still exist.
    ScopedModels models;
    ZnModelOps ops{};
    TerrainPtr terrain;
    ZonesPtr z;
};

TEST_F(ZdwTest, CellsJoinTheListsOfTheirSetBits) {
    Load();
    EXPECT_TRUE(z->map.drawLists[0].Empty());
    EXPECT_TRUE(z->map.drawLists[1].Empty());
    // The eye (1536, 1536) is in chunk column 0, row 1 from the north edge: level-2
    // cell (2, 3) is bit (2 + 96, (16 - 1 - 3) + 88) of table 1.
    vis.Set(1, 1, 98, 100);
    View();
    EXPECT_TRUE(z->map.drawLists[0].Empty());
    ASSERT_EQ(z->map.drawLists[1].Count(), 5u);
    ZonePlacement* first = nullptr;
    uint32_t mask = 0;
    ASSERT_EQ(ZnCellLookup(&z->map, 2, 2, 3, &first, &mask), 5u);
    // The list must point at the placement inside the cell's own block, not at a copy, since
    // drawing changes its alpha and step state.
    EXPECT_EQ(z->map.drawLists[1][0], first);
    vis.Set(0, 1, 98, 100);
    vis.Set(0, 1, 99, 100);  // cell (3, 3) as well, normal pass only
    View();
    // Two visible cells of 5 placements each make 10 here, while the other pass still has the
    // single bit and stays at 5.
    EXPECT_EQ(z->map.drawLists[0].Count(), 10u);
    EXPECT_EQ(z->map.drawLists[1].Count(), 5u);
}

TEST_F(ZdwTest, PassesStepOncePerFrameWithDriftingFactors) {
    Load();
    vis.All(0);
    vis.All(1);
    View();
    // The loop over the factors reads four recorded steps, so the lists must hold at least that
    // many.
    ASSERT_GT(z->map.drawLists[0].Count(), 4u);
    TArray<void*> list;
    // Shadow pass first: no range skip, flags 2, factors from frame 3 + 1 on.
    ZnRender(z.get(), 1, 0.5f, 0, 3, &list);
    ASSERT_EQ(g_zdwSteps.size(), z->map.drawLists[1].Count());
    // With a frame time of 0.5 the first four steps are 0.5, 0.505, 0.495 and 0.5025.
    const float factors[4] = {1.0f, 1.01f, 0.99f, 1.005f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(g_zdwSteps[i].step, 0.5f * factors[i]) << i;
        EXPECT_EQ(g_zdwSteps[i].flags, 2u);
    }
    // The normal pass of the same frame: every placement drawn already steps by 0.
    g_zdwSteps.clear();
    ZnRender(z.get(), 0, 0.5f, 0, 3, &list);
    // Both passes draw the same models, so a second full step would run their animation at double
    // speed.
    for (const ZdwStep& s : g_zdwSteps) EXPECT_EQ(s.step, 0.0f);
    EXPECT_EQ(g_zdwSteps.size(), z->map.drawLists[0].Count());  // all within range here
    // Far away, the normal pass skips by distance; the shadow pass does not and keeps alpha.
    View({1536 + 12000, 1536, -300}, {1600 + 12000, 1600, 0});
    g_zdwSteps.clear();
    ZnRender(z.get(), 0, 0.5f, 0, 4, &list);
    EXPECT_TRUE(g_zdwSteps.empty());
    g_zdwSteps.clear();
    std::vector<float> alphas;
    for (ZonePlacement* p : z->map.drawLists[1]) {
        p->alpha = 0.75f;  // neither the distance's nor an occlusion's value
        alphas.push_back(p->alpha);
    }
    ZnRender(z.get(), 1, 0.5f, 0, 4, &list);
    EXPECT_EQ(g_zdwSteps.size(), z->map.drawLists[1].Count());
    for (size_t i = 0; i < alphas.size(); ++i) EXPECT_EQ(z->map.drawLists[1][uint32_t(i)]->alpha, alphas[i]);
}

TEST_F(ZdwTest, StaleListsAreFatal) {
    Load();
    // Load has just refreshed the lists, which leaves this flag as the sole cause of the fatal
    // error.
    z->map.listsDirty = 1;
    TArray<void*> list;
    EXPECT_FATAL(ZnRender(z.get(), 0, 0.1f, 0, 1, &list), "ZnRender: the draw lists are stale (no ZnUpdateView since the change)");
}

// A box 40 wide and 200 high at the origin as a graphics model, between an eye at
// x = -300 and its target at x = 300.
struct ZdwFade : ::testing::Test {
    HGrGeoset geoset = nullptr;
    HGrTexture texture = nullptr;
    HGrMaterial material = nullptr;
    HGrModel box = nullptr;
    ZoneMap map;
    ZoneDefEntry entry{};
    ZoneModel model;
    ZonePlacement p;
    void SetUp() override {
        std::vector<float> v;
        // The bits of i pick the signs of x, y and z in turn: corner 5 (binary 101) is (20, -20,
        // 100).
        for (uint32_t i = 0; i < 8; ++i)
            for (float c : {(i & 1) ? 20.0f : -20.0f, (i & 2) ? 20.0f : -20.0f, (i & 4) ? 100.0f : -100.0f})
                v.push_back(c);
        std::vector<uint16_t> idx;
        const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        // Each face is written as two triangles and then the same two with reversed winding, 72
        // indices in all, so a hit does not depend on which side the eye is on.
        for (const auto& f : faces)
            for (uint16_t k : {f[0], f[1], f[2], f[0], f[2], f[3], f[2], f[1], f[0], f[3], f[2], f[0]}) idx.push_back(k);
        geoset = GrGeosetCreate(8, GrFvfPosition, v.data(), uint32_t(idx.size()), idx.data(), 0);
        const ImgSize size{8, 8};
        texture = GrTextureCreateEmpty(ImgFormatArgb8888, &size, 0, 0);
        ASSERT_NE(texture, nullptr);
        const HGrTexture textures[1] = {texture};
        const uint32_t op[1] = {0}, stage[1] = {0};
        const int32_t arrays[1] = {-1}, transforms[1] = {-1};
        material = GrMaterialCreate(1, textures, op, stage, arrays, transforms, 0, 0);
        ASSERT_NE(material, nullptr);
        box = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        ASSERT_NE(box, nullptr);
        GrTransLoadIdentity(GrTransWorld);
        GrModelSetTransform(box, 0);
        map.q = 1;
        // No ZnUpdateView runs here, so eye, target, direction and distance have to be kept in
        // agreement by hand. At z = -50 the line of sight passes through the box.
        map.eye = {-300, 0, -50};
        map.target = {300, 0, -50};
        map.direction = {1, 0, 0};
        map.distance = 600;
        // Far beyond the placement's distance from the eye, so the distance alone leaves alpha at
        // 1 and any drop comes from occlusion.
        entry.fadeStart = 5000;
        entry.radius = 30;
        model.height = 100;
        p.level = 2;
        p.entry = &entry;
        p.zoneModel = &model;
    }
    void TearDown() override {
        HandleCloseSafe(box);
        HandleCloseSafe(material);
        HandleCloseSafe(texture);
        HandleCloseSafe(geoset);
    }
    // Without a model the count is 0 although the array is still filled, which stands for a
    // placement with nothing drawn.
    void Frame(float dt, bool withModel = true) {
        void* models[1] = {box};
        ZnPlacementFade(&map, &p, models, withModel ? 1 : 0, dt);
    }
};

TEST_F(ZdwFade, LevelTwoFadesAfterTheGraceTimeAndReturns) {
    // Six frames of 0.25 use up the grace time of 1.5 exactly, and alpha does not move until the
    // seventh.
    for (int i = 0; i < 6; ++i) {
        Frame(0.25f);
        EXPECT_EQ(p.alpha, 1.0f) << i;
    }
    Frame(0.25f);
    EXPECT_FLOAT_EQ(p.alpha, 0.5f);
    Frame(0.25f);
    // Another drop of 0.5 would reach 0, but the occlusion fade stops at 0.2.
    EXPECT_FLOAT_EQ(p.alpha, 0.2f);
    map.target = {-200, 0, -50};  // the view clears
    // The line of sight now ends at x = -200, short of the box's near side at x = -20, and the
    // distance must shrink with it. Alpha then holds for two frames and is back at 1 on the third,
    // with the full grace time restored.
    map.distance = 100;
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_FLOAT_EQ(p.alpha, 0.2f);
    Frame(0.25f);
    EXPECT_EQ(p.alpha, 1.0f);
    EXPECT_EQ(p.occlusionTimer, 1.5f);
}

TEST_F(ZdwFade, NeverOccluding) {
    struct Case {
        const char* what;
        uint32_t level;
        float height;
        uint32_t noOcclusion, frozen;
        bool models;
    } cases[] = {
        {"level 1", 1, 100, 0, 0, true},          {"height 36", 2, 36, 0, 0, true},
        {"no-occlusion flag", 3, 100, 1, 0, true}, {"frozen map", 4, 100, 0, 1, true},
        {"nothing drawn", 2, 100, 0, 0, false},
    };
    // Placement, model and map are shared by the cases, so every field a case depends on is set
    // again. Twelve frames make 3 seconds, twice the grace time, enough for a wrongly occluding
    // placement to show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.level = uint8_t(c.level);
        model.height = c.height;
        model.noOcclusion = c.noOcclusion;
        map.frozen = c.frozen;
        p.alpha = 1.0f;
        p.occlusionTimer = 1.5f;
        for (int i = 0; i < 12; ++i) Frame(0.25f, c.models);
        EXPECT_EQ(p.alpha, 1.0f);
    }
}

TEST_F(ZdwFade, DistanceFadeAndAClampedAlpha) {
    entry.fadeStart = 100;
    p.position = {-300 + 1000, 0, 0};  // level 2 with Q = 1: D = 19 x 384 = 7296
    Frame(0.25f);
    // That is 6296 / 7196, about 0.875. The three frames of this test add up to 0.75 seconds,
    // within the grace time, so the box cannot disturb the result.
    EXPECT_NEAR(p.alpha, (7296.0f - 1000.0f) / (7296.0f - 100.0f), 0.002f);
    p.position = {-300 + 7400, 0, 0};
    Frame(0.25f);
    EXPECT_EQ(p.alpha, 0.0f);
    p.position = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
    Frame(0.25f);
    // A NaN alpha would fail both comparisons, so the pair also proves that the result is a
    // number.
    EXPECT_GE(p.alpha, 0.0f);
    EXPECT_LE(p.alpha, 1.0f);
}

TEST(ZdwCluster, AlphaByDistanceWithQOne) {
    EXPECT_EQ(ZnClusterRadius(1), 2208.0f);
    EXPECT_EQ(ZnClusterRadius(2), 7968.0f);
    ZoneMap map;
    map.q = 1;
    map.eye = {0, 0, -100};
    struct Case {
        float d;
        uint8_t byte;
    } cases[] = {{1000, 255}, {1440, 255}, {2016, 64}, {2208, 0}, {2300, 0}};
    // Alpha falls linearly from 1440 to 2208: at 2016 it is 192 / 768 = 0.25, and 63.75 rounds to
    // 64.
    for (const Case& c : cases) {
        ZoneCluster cluster;
        // The factors 0.6 and 0.8 give a horizontal offset of length d. The eye's z must not
        // count: with it, 1440 would become about 1443.5 and the byte 254.
        cluster.centre[0] = c.d * 0.6f;
        cluster.centre[1] = c.d * 0.8f;
        ZnClusterAlpha(&map, &cluster);
        EXPECT_EQ(cluster.alpha, c.byte) << c.d;
    }
}

}  // namespace
