// The shore component: its reader, strips, materials, window and animation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "graphics/model/grmodel_internal.h"
#include "graphics/xform/grtrans.h"
#include "map/vis/mapvis.h"
#include "path/mapsoundwriter.h"
#include "path/shorewriter.h"
#include "support/loglines.h"

namespace {

// Covers the shore component from chunk bytes to animated layers. ShtImport feeds written chunks
// to the reader, while most strip checks hand chains from ShtChain straight to ShrBuildStrip and
// so need no chunk. The view tests call ShrUpdateView, which builds the blocks around the eye and
// sets each layer's colour and transforms, and then look into the cells. They hold a
// ShtPrepareCount meanwhile, because the prepare hook is process-wide and its answer decides which
// materials are used. Blocks are 3072 units square.
const std::u16string kShtTexture = MsnIdName(0x30303);
const std::u16string kShtDeps = MsnDeps({kShtTexture});
constexpr MapRect kShtMap{0, 0, 20 * 3072.0f, 20 * 3072.0f};

ShoreComponent* ShtImport(const std::vector<ShwChain>& chains, const MapRect& rect = kShtMap) {
    const std::vector<uint8_t> bytes = ShwChunk(chains);
    return ShrImport(rect, uint32_t(bytes.size()), bytes.data(), kShtDeps.c_str());
}

ShoreChain ShtChain(std::vector<Vec2> points, bool closed, uint32_t tex = 64) {
    ShoreChain c{};
    c.level = 11;
    // An opacity of 0.5 becomes a vertex alpha of 127, as 0.5 x 255 = 127.5 is cut down; the ends
    // of an open chain get 0 instead.
    c.opacity = 0.5f;
    c.closed = closed;
    c.texWidth = c.texHeight = tex;
    for (const Vec2& p : points) c.points.Add(p);
    return c;
}

constexpr float kShtBlock0[4] = {0, 0, 3072, 3072};
constexpr float kShtBlock1[4] = {3072, 0, 6144, 3072};

uint32_t ShtAlpha(uint32_t argb) { return argb >> 24; }

// The z of the face normal of the second triangle of each quad.
float ShtSecondFaceZ(const TArray<ShoreVertex>& v, const TArray<uint16_t>& ix, uint32_t quad) {
    const ShoreVertex &a = v[ix[6 * quad + 3]], &b = v[ix[6 * quad + 4]], &c = v[ix[6 * quad + 5]];
    // The z part of the cross product (c - b) x (a - b), whose sign is the winding: (0, 0), (1,
    // 0), (1, 1) gives 1, and the reverse order -1. The tests want it negative, the side they take
    // as facing up.
    return (c.x - b.x) * (a.y - b.y) - (c.y - b.y) * (a.x - b.x);
}

// The hook is a plain function pointer with no context, so the count and the answer are static.
// The constructor resets both and the destructor removes the hook, so two of these must not live
// at once.
struct ShtPrepareCount {
    static inline int calls = 0;
    static inline bool accept = false;
    static bool Prepare(Handle) {
        ++calls;
        return accept;
    }
    explicit ShtPrepareCount(bool yes) {
        calls = 0;
        accept = yes;
        ShrSetPrepareHook(&Prepare);
    }
    ~ShtPrepareCount() { ShrSetPrepareHook(nullptr); }
};

TEST(ShoreData, ReadsChainsAsWritten) {
    ShoreComponent* s = ShtImport({{true, 5, 0.25f, 2, {{10, 20}, {-30, 40}, {50, -60}}, 0}});
    ASSERT_TRUE(s);
    ASSERT_EQ(s->chains.Count(), 1u);
    const ShoreChain& c = *s->chains[0];
    EXPECT_TRUE(c.closed);
    EXPECT_EQ(c.level, 5.0f);
    EXPECT_EQ(c.opacity, 0.25f);
    EXPECT_EQ(c.frequency, 2.0f);
    EXPECT_EQ(c.minX, -30.0f);
    EXPECT_EQ(c.maxX, 50.0f);
    EXPECT_EQ(c.minY, -60.0f);
    EXPECT_EQ(c.maxY, 40.0f);
    EXPECT_EQ(std::u16string(c.textureName), kShtTexture);
    EXPECT_EQ(c.texWidth, 0u);
    EXPECT_EQ(s->grid.materialMode, kShoreStagedUntried);
    ShrDestroy(s);
}

TEST(ShoreData, RefusedChunks) {
    LogLines log(2);
    // NaN fails both a less-than and a greater-than comparison, so the reader's range check has to
    // accept only values inside 0 to 1 rather than reject those outside.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<uint8_t> good = ShwChunk({{false, 1, 1, 0, {{0, 0}, {1, 1}}, 0}});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The three entries that hold an unchanged good chunk are spoiled below by index (5, 6 and
    // 10), so a case added or moved here can shift them.
    std::vector<Case> cases = {
        {"opacity outside", ShwChunk({{false, 1, nan, 0, {{0, 0}, {1, 1}}, 0}})},
        {"opacity outside", ShwChunk({{false, 1, 1.1f, 0, {{0, 0}, {1, 1}}, 0}})},
        {"opacity outside", ShwChunk({{false, 1, -0.01f, 0, {{0, 0}, {1, 1}}, 0}})},
        {"texture index past", ShwChunk({{false, 1, 1, 0, {{0, 0}, {1, 1}}, 1}})},
        {"fewer than 2 points", ShwChunk({{false, 1, 1, 0, {{0, 0}}, 0}})},
        {"wrong magic", good},
        {"wrong version", good},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 7)},
        {"short chain points", std::vector<uint8_t>(good.begin(), good.begin() + 12 + 20 + 9)},
        {"missing end sub-chunk", ShwChunk({{false, 1, 1, 0, {{0, 0}, {1, 1}}, 0}}, false)},
        {"end sub-chunk", good},  // its length runs past the data
    };
    // Byte 0 lies in the magic and byte 4 in the version. The last four bytes are the end
    // sub-chunk's length, so a 1 there promises a byte that does not exist.
    cases[5].bytes[0] ^= 1;
    cases[6].bytes[4] = 2;
    cases[10].bytes[cases[10].bytes.size() - 4] = 1;
    for (const Case& c : cases) {
        EXPECT_EQ(ShrImport(kShtMap, uint32_t(c.bytes.size()), c.bytes.data(), kShtDeps.c_str()), nullptr) << c.what;
        EXPECT_EQ(log.Count(c.what), 1) << c.what;
    }
    // A huge point count is refused before anything is reserved for it.
    std::vector<uint8_t> huge = good;
    huge[12 + 16] = 0xFF, huge[12 + 17] = 0xFF, huge[12 + 18] = 0xFF, huge[12 + 19] = 0x7F;
    EXPECT_EQ(ShrImport(kShtMap, uint32_t(huge.size()), huge.data(), kShtDeps.c_str()), nullptr);
}

TEST(ShoreStrip, AnOpenChainOfTwoPointsIsOneQuadFadedAtBothEnds) {
    const ShoreChain c = ShtChain({{100, 200}, {1100, 700}}, false);
    TArray<ShoreVertex> v;
    TArray<uint16_t> ix;
    ASSERT_TRUE(ShrBuildStrip(c, kShtBlock0, &v, &ix));
    ASSERT_EQ(v.Count(), 4u);
    ASSERT_EQ(ix.Count(), 6u);
    // The strip is 6/7 of the texture size wide: 64 x 0.857 is about 54.86 units. The segment
    // (1000, 500) has the unit normal (-0.447, 0.894), so the edge away from the shore line starts
    // near (75.5, 249.1).
    const float k = 0.857142865f * 64;
    const Vec2 n{-500 / std::sqrt(1250000.0f), 1000 / std::sqrt(1250000.0f)};
    // The far end's u is 1118.03 x 1.1667 / 64, about 20.4, which is one texture repeat per strip
    // width. It uses the table square root because u is compared exactly below, and std::sqrt
    // could differ in the last bits.
    const float u = FloatSqrtTable(1250000.0f) * 1.16666663f / 64;
    uint32_t shoreLine = 0;
    for (const ShoreVertex& p : v) {
        EXPECT_EQ(ShtAlpha(p.color), 0u);
        EXPECT_EQ(p.color & 0xFFFFFF, 0xFFFFFFu);
        if (p.v == 0) {
            ++shoreLine;
            EXPECT_EQ(p.z, 10.0f);
        } else {
            EXPECT_EQ(p.z, 5.0f);
            const bool first = p.u == 0;
            EXPECT_NEAR(p.x, (first ? 100 : 1100) + k * n.x, 1e-3);
            EXPECT_NEAR(p.y, (first ? 200 : 700) + k * n.y, 1e-3);
        }
        EXPECT_TRUE(p.u == 0 || p.u == u);
    }
    EXPECT_EQ(shoreLine, 2u);
    EXPECT_LT(ShtSecondFaceZ(v, ix, 0), 0.0f);
}

TEST(ShoreStrip, ASegmentIntoTheNextBlockIsDrawnByItsStartBlockOnly) {
    // Along the x axis: chains lying along an axis are drawn too.
    const ShoreChain two = ShtChain({{3000, 100}, {3300, 100}}, false);
    TArray<ShoreVertex> v;
    TArray<uint16_t> ix;
    ASSERT_TRUE(ShrBuildStrip(two, kShtBlock0, &v, &ix));
    EXPECT_EQ(v.Count(), 4u);
    // The segment is not cut at the block border at 3072: block 0 draws it whole, to 3300. Block 1
    // must then refuse it, or it would be drawn twice.
    EXPECT_EQ(v[3].x, 3300.0f);
    v.Truncate(0), ix.Truncate(0);
    EXPECT_FALSE(ShrBuildStrip(two, kShtBlock1, &v, &ix));
    const ShoreChain three = ShtChain({{3000, 100}, {3200, 150}, {3400, 100}}, false);
    ASSERT_TRUE(ShrBuildStrip(three, kShtBlock1, &v, &ix));
    EXPECT_EQ(v.Count(), 4u);  // the second segment, closed at its end
    EXPECT_EQ(ix.Count(), 6u);
    // The block's own shore-line vertices: the far end of an open chain fades.
    for (const ShoreVertex& p : v)
        if (p.v == 0) {
            // Alpha is 0 at the chain's last point, 3400, but 127 at 3200, which is an inner point
            // of the chain even though this block's run begins there.
            EXPECT_EQ(ShtAlpha(p.color), p.x == 3400 ? 0u : 127u);
        }
}

TEST(ShoreStrip, ClosedLoopsRunRoundAndFaceUp) {
    const ShoreChain loop = ShtChain({{1000, 1000}, {2000, 1000}, {2000, 2000}, {1000, 2000}}, true);
    TArray<ShoreVertex> v;
    TArray<uint16_t> ix;
    ASSERT_TRUE(ShrBuildStrip(loop, kShtBlock0, &v, &ix));
    // One run of four segments: A, B per point and the closing C, D back at point 0.
    EXPECT_EQ(v.Count(), 10u);
    EXPECT_EQ(ix.Count(), 24u);
    EXPECT_LT(ShtSecondFaceZ(v, ix, 3), 0.0f);  // the last quad settled keeps its winding
    for (const ShoreVertex& p : v)
        if (p.v == 0) {
            EXPECT_EQ(ShtAlpha(p.color), 127u);
        }
    // Fewer than 8 points of a loop: the normal spans one segment each side (a corner's bisector).
    const Vec2 n = ShrNormalAt(loop, 0);
    // The sides meeting at (1000, 1000) have the inward normals (0, 1) and (1, 0); their sum,
    // normalised, is (0.7071, 0.7071).
    EXPECT_NEAR(n.x, 0.70710677f, 1e-6);
    EXPECT_NEAR(n.y, 0.70710677f, 1e-6);
}

// The offset rises along a sine from -1 at phase 0 to the crest of 0.0625 at 0.5, then falls along
// a slower cosine: about -0.249 at 0.25 but -0.018 at 0.75. Alpha is still about 0.5016 at 0.25,
// as the eighth power keeps the gain late, and reaches 0.9 at the crest.
TEST(ShoreWave, ProfileAtTheQuarterPhases) {
    const float pi = std::numbers::pi_v<float>;
    struct Case {
        float p, offset, alpha;
    } cases[] = {{0, -1, 0.5f},
                 {0.25f, std::sin(pi / 4) * 1.0625f - 1, 0.4f * std::pow(0.5f, 8.0f) + 0.5f},
                 {0.5f, 0.0625f, 0.9f},
                 {0.75f, std::cos(pi / 8) * 1.0625f - 1, std::cos(pi / 4) * 0.9f}};
    for (const Case& c : cases) {
        const ShoreWave w = ShrWaveProfile(c.p);
        EXPECT_NEAR(w.offset, c.offset, 1e-6) << c.p;
        EXPECT_NEAR(w.alpha, c.alpha, 1e-6) << c.p;
    }
}

TEST(ShoreView, StandingWavesHoldBothLayersAtTheCrest) {
    ShtPrepareCount refuse(false);
    ShoreComponent* s = ShtImport({{false, 1, 1, 0, {{100, 100}, {900, 500}}, 0}});
    ASSERT_TRUE(s);
    // The chain's frequency is 0, so the 0.37 passed here has no effect and both layers hold the
    // phase 0.5 values: offset 0.0625 and alpha 0.9, where 0.9 x 255 = 229.5 is cut to 229.
    ShrUpdateView(s, {10, 10, -100}, 0.37f, 0);
    ShoreCell* cell = ShrCellOf(&s->grid, 0, 0);
    ASSERT_TRUE(cell && cell->modelA && cell->modelB);
    for (Handle m : {cell->modelA, cell->modelB}) {
        GrModel* model = GrModelFromHandle(m);
        EXPECT_EQ(ShtAlpha(model->parts[0].color), 229u);  // 0.9 x 255
        EXPECT_EQ(model->parts[0].color & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_FLOAT_EQ(model->texTransforms[0].m[1][3], 0.0625f);
        EXPECT_FLOAT_EQ(model->texTransforms[0].m[0][3], m == cell->modelA ? 0.0f : -0.65f);
    }
    ShrDestroy(s);
}

TEST(ShoreView, LayersRunHalfAPeriodApart) {
    ShtPrepareCount refuse(false);
    ShoreComponent* s = ShtImport({{false, 1, 1, 0.5f, {{100, 100}, {900, 500}}, 0}});
    ShrUpdateView(s, {10, 10, 0}, 0.5f, 0);  // t = 0.5 s of a 2 s period: phases 0.25 and 0.75
    ShoreCell* cell = ShrCellOf(&s->grid, 0, 0);
    ASSERT_TRUE(cell && cell->modelA);
    EXPECT_EQ(cell->periods[0], 2.0f);
    const ShoreWave a = ShrWaveProfile(0.25f), b = ShrWaveProfile(0.75f);
    EXPECT_FLOAT_EQ(GrModelFromHandle(cell->modelA)->texTransforms[0].m[1][3], a.offset);
    EXPECT_FLOAT_EQ(GrModelFromHandle(cell->modelB)->texTransforms[0].m[1][3], b.offset);
    EXPECT_EQ(ShtAlpha(GrModelFromHandle(cell->modelA)->parts[0].color), uint32_t(a.alpha * 255));
    EXPECT_EQ(ShtAlpha(GrModelFromHandle(cell->modelB)->parts[0].color), uint32_t(b.alpha * 255));
    ShrDestroy(s);
}

TEST(ShoreView, OnlyANegativeWaterLevelLowersTheStrips) {
    ShtPrepareCount refuse(false);
    ShoreComponent* s = ShtImport({{false, 1, 1, 0, {{100, 100}, {900, 500}}, 0}});
    for (float water : {-50.0f, 50.0f, 0.0f}) {
        ShrUpdateView(s, {10, 10, 0}, 0.1f, water);
        ShoreCell* cell = ShrCellOf(&s->grid, 0, 0);
        for (Handle m : {cell->modelA, cell->modelB}) {
            // Loading puts the model's transform on the world stack, so it has to come before the
            // top is read; the z shift is in row 2, column 3.
            GrModelLoadTransform(m, 0);
            EXPECT_EQ(GrTransGetTop(GrTransWorld)->m[2][3], water < 0 ? water : 0.0f) << water;
        }
    }
    ShrDestroy(s);
}

TEST(ShoreView, TheWindowBuildsOnlyTheBlocksThatEnterIt) {
    ShtPrepareCount refuse(false);
    ShoreComponent* s = ShtImport({{false, 1, 1, 0, {{100, 100}, {900, 500}}, 0}});
    // This is 100 units into block 10, so the window spans blocks 5 to 14 on each axis, its end
    // being exclusive: 10 x 10 = 100 builds, empty blocks included.
    const float mid = 10 * 3072 + 100;
    ShrUpdateView(s, {mid, mid, 0}, 0, 0);
    EXPECT_EQ(s->grid.cellBuilds, 100u);
    EXPECT_EQ(s->grid.x0, 5);
    EXPECT_EQ(s->grid.x1, 15);
    // Still in block 10, as 32820 / 3072 is about 10.7, so nothing is rebuilt.
    ShrUpdateView(s, {mid + 2000, mid + 50, 0}, 0, 0);
    EXPECT_EQ(s->grid.cellBuilds, 100u);
    ShrUpdateView(s, {mid + 3072, mid, 0}, 0, 0);
    EXPECT_EQ(s->grid.cellBuilds, 110u);  // one column
    ShrUpdateView(s, {mid + 3072, mid - 3072, 0}, 0, 0);
    EXPECT_EQ(s->grid.cellBuilds, 120u);  // one row
    // Far off: the whole window again, clamped to the map's blocks.
    ShrUpdateView(s, {-1e9f, -1e9f, 0}, 0, 0);
    // The window is now blocks 0 to 4 on both axes. The last one began at x block 6, so the two
    // share no block and 25 builds are added to the 120.
    EXPECT_EQ(s->grid.cellBuilds, 145u);
    EXPECT_EQ(s->grid.x0, 0);
    EXPECT_EQ(s->grid.x1, 5);
    // The chain's block is back in the window and holds its two models.
    ShoreCell* cell = ShrCellOf(&s->grid, 0, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->partCount, 1u);
    ShrDestroy(s);
}

TEST(ShoreView, CollectsTheVisibleBlocksModels) {
    ShtPrepareCount refuse(false);
    ShoreComponent* s = ShtImport({{false, 1, 1, 0, {{100, 100}, {900, 500}}, 0},
                                   {false, 1, 1, 0, {{3100, 100}, {3900, 500}}, 0}});
    TArray<void*> models;
    EXPECT_EQ(ShrCollectModels(s, &models), 0u);  // before any view update
    ShrUpdateView(s, {10, 10, 0}, 0, 0);
    MapVisFillVisible();
    EXPECT_EQ(ShrCollectModels(s, &models), 4u);
    ASSERT_EQ(models.Count(), 4u);
    EXPECT_EQ(models[0], ShrCellOf(&s->grid, 0, 0)->modelA);
    EXPECT_EQ(models[3], ShrCellOf(&s->grid, 1, 0)->modelB);
    MapVisReset();
    ShrDestroy(s);
}

TEST(ShoreMaterial, ARefusedStagedMaterialMeansPlainOnesForGood) {
    for (bool accept : {false, true}) {
        ShtPrepareCount prepare(accept);
        ShoreComponent* s = ShtImport({{false, 1, 1, 0, {{100, 100}, {900, 500}}, 0},
                                       {false, 1, 1, 0, {{3100, 100}, {3900, 500}}, 0},
                                       {false, 1, 1, 0, {{200, 100}, {900, 900}}, 0}});
        ShrUpdateView(s, {10, 10, 0}, 0, 0);
        // Two blocks and three chains need materials, yet the hook runs once per component: its
        // first answer is kept in materialMode, where a refusal is 0.
        EXPECT_EQ(ShtPrepareCount::calls, 1) << accept;
        EXPECT_EQ(s->grid.materialMode, accept ? kShoreStagedAccepted : 0u);
        EXPECT_EQ(ShrCellOf(&s->grid, 0, 0)->partCount, 2u);
        ShrDestroy(s);
    }
}

TEST(ShoreLight, TheShoreColourFollowsTheSunAndTheAmbientLight) {
    ShoreComponent* s = ShrCreate(kShtMap);
    struct Case {
        uint32_t diffuse;
        float di;
        uint32_t ambient;
        float ai, sunZ;
    } cases[] = {{0xFF804020, 1.0f, 0xFF102030, 0.5f, 0.5f},
                 {0xFFFFFFFF, 2.0f, 0xFFFFFFFF, 1.0f, 1.0f},
                 {0xFFFFFFFF, 1.0f, 0xFF000000, 1.0f, -1.0f}};
    for (const Case& c : cases) {
        // Each byte is ambient plus the sun's z times diffuse. In the first case the lowest byte
        // is 48 x 0.5 + 0.5 x 32 = 40; the second case overflows and is clamped to 255, and the
        // third, with a negative z, is clamped to 0.
        ShrSetLight(s, {0, 0, c.sunZ}, c.diffuse, c.di, c.ambient, c.ai);
        for (uint32_t k = 0; k < 3; ++k) {
            const float d = float((c.diffuse >> (8 * k)) & 0xFF) * c.di / 255;
            const float m = float((c.ambient >> (8 * k)) & 0xFF) * c.ai / 255;
            const float want = std::clamp(std::floor(255 * (m + c.sunZ * d)), 0.0f, 255.0f);
            EXPECT_EQ(s->grid.color[k], uint8_t(want)) << k;
        }
        EXPECT_EQ(s->grid.sun.z, c.sunZ);
    }
    EXPECT_EQ(s->grid.color[0], 0);
    ShrDestroy(s);
}

TEST(ShoreTexture, AnUnreadableSizeIsTakenAs128WithOneMessage) {
    LogLines log(2);
    ShoreChain c = ShtChain({{0, 0}, {1, 1}}, false, 0);
    std::u16string name = kShtTexture;
    c.textureName = name.data();
    ShrTextureSize(&c);
    // The first call stored 128, so the size is no longer 0 and this call adds no second message.
    ShrTextureSize(&c);
    EXPECT_EQ(c.texWidth, 128u);
    EXPECT_EQ(c.texHeight, 128u);
    EXPECT_EQ(log.Count("Could not get texture dimensions for shore texture."), 1);
}

}  // namespace
