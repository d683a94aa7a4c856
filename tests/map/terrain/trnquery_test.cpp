#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "graphics/texture/grtex2d.h"
#include "image/dxt/imgdxt.h"
#include "image/mem/imgmem.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnchunk.h"
#include "map/terrain/trngeo.h"
#include "map/terrain/trnline.h"
#include "map/terrain/trnquery.h"
#include "map/terrain/trnshadow.h"
#include "map/terrain/trnsynth.h"
#include "map/terrain/trnbox.h"
#include "map/terrain/trnfixture.h"
#include "map/terrain/trnlod.h"
#include "map/terrain/trnptr.h"

namespace {

// A 64 x 64-cell terrain over (0, -6144) .. (6144, 0) whose samples follow f(x, y) in world units.
TerrainPtr Make(const std::function<float(float, float)>& f, uint32_t flags = 0) {
    TerrainPtr t(TrnCreate({0, -6144, 6144, 0}, flags));
    for (uint32_t j = 0; j <= t->height; ++j)
        for (uint32_t i = 0; i <= t->width; ++i) *TrnPagedAt(&t->layers.heights, i, j) = f(96.0f * i, -96.0f * j);
    TrnUpdateAllChunkBounds(&t->layers.heights);
    return t;
}

void ExpectUp(const Vec3& n) {
    EXPECT_NEAR(n.x, 0.0f, 1e-3f);
    EXPECT_NEAR(n.y, 0.0f, 1e-3f);
    EXPECT_NEAR(n.z, -1.0f, 5e-3f);  // the table reciprocal square root
}

}  // namespace

TEST(TrnQueryAltitude, FlatGroundAndSlopes) {
    TerrainPtr flat = Make([](float, float) { return -100.0f; });
    for (float r : {0.0f, 0.5f, 1.0f, 47.0f, 95.9f, 96.0f, 700.0f}) {
        for (Vec2 p : {Vec2{3000, -3000}, Vec2{96, -96}, Vec2{1, -6143}, Vec2{6143.5f, -10}}) {
            float alt = 0;
            Vec3 n{};
            ASSERT_TRUE(TrnQueryAltitude(flat.get(), {p.x, p.y, r}, &alt, &n)) << r;
            EXPECT_EQ(alt, -100.0f);
            ExpectUp(n);
        }
    }
    // Rising 0.25 a unit to the east and 0.125 to the north: the highest point within r
    // lies r along the steepest rise, not under the centre.
    TerrainPtr slope = Make([](float x, float y) { return -0.25f * x - 0.125f * y; });
    const float g = std::sqrt(0.25f * 0.25f + 0.125f * 0.125f);
    for (float r : {1.0f, 30.0f, 96.0f, 250.0f}) {
        for (Vec2 p : {Vec2{2000, -3000}, Vec2{3072, -3072}, Vec2{1000.5f, -4000.25f}}) {
            float alt = 0;
            ASSERT_TRUE(TrnQueryAltitude(slope.get(), {p.x, p.y, r}, &alt, nullptr));
            EXPECT_NEAR(alt, -0.25f * p.x - 0.125f * p.y - g * r, 0.02f) << r;
        }
    }
    float a0 = 0, a1 = 1;
    TrnQueryAltitude(slope.get(), {2000, -3000, 0}, &a0, nullptr);
    TrnQueryAltitude(slope.get(), {2000, -3000, 1}, &a1, nullptr);
    EXPECT_EQ(a0, a1);
}

TEST(TrnQueryAltitude, APeakInsideTheDiscIsTheAnswer) {
    // A single raised sample: every triangle around it has one end inside the disc.
    TerrainPtr t = Make([](float x, float y) { return x == 3072 && y == -3072 ? -1000.0f : 0.0f; });
    for (Vec2 p : {Vec2{3072, -3072}, Vec2{3060, -3080}}) {
        float alt = 0;
        ASSERT_TRUE(TrnQueryAltitude(t.get(), {p.x, p.y, 50}, &alt, nullptr));
        EXPECT_EQ(alt, -1000.0f);
    }
}

TEST(TrnQueryAltitude, GroundPlaneAndPointsOutside) {
    TerrainPtr t = Make([](float, float) { return 50.0f; }, TrnFlagFlatGround);
    float alt = 7;
    Vec3 n{};
    EXPECT_TRUE(TrnQueryAltitude(t.get(), {3000, -3000, 10}, &alt, &n));
    EXPECT_EQ(alt, 0.0f);
    EXPECT_EQ(n.z, -1.0f);
    for (Circle c : {Circle{-200, -3000, 100}, Circle{3000, 500, 10}, Circle{NAN, 0, 10}, Circle{1e30f, 0, 5}}) {
        alt = 7;
        EXPECT_FALSE(TrnQueryAltitude(t.get(), c, &alt, &n));
        EXPECT_EQ(alt, 0.0f);
    }
    // A disc reaching in from outside touches the edge cells.
    TerrainPtr plain = Make([](float, float) { return 20.0f; });
    EXPECT_TRUE(TrnQueryAltitude(plain.get(), {-50, -3000, 60}, &alt, nullptr));
    EXPECT_EQ(alt, 20.0f);
}

TEST(TrnIntersect, RaysAndSegments) {
    TerrainPtr t = Make([](float x, float) { return -0.25f * x; });
    struct Case {
        Vec3 s, e;
        bool hit;
        float fraction;
    };
    const Case cases[] = {
        {{1000, -1000, -1000}, {1000, -1000, 1000}, true, 0.375f},   // straight down onto z = -250
        {{1000, -1000, 1000}, {1000, -1000, -1000}, false, 0.0f},    // from below, going up
        {{-500, 100, 0}, {-100, 500, 0}, false, 0.0f},               // off the terrain
        {{100, -100, -5000}, {6000, -6000, -5000}, false, 0.0f},     // high above everything
        {{0, -3000, -100}, {2000, -3000, -100}, true, 0.2f},         // level, into the rising ground at x = 400
    };
    for (const Case& c : cases) {
        float f = 9;
        EXPECT_EQ(TrnIntersectSegment(t.get(), c.s, c.e, &f), c.hit);
        EXPECT_NEAR(f, c.fraction, 1e-3f);
    }
    TerrainPtr flat = Make([](float, float) { return -100.0f; });
    float d = 60000;
    EXPECT_FALSE(TrnIntersectRay(flat.get(), {3000, -3000, -45000}, {0, 0, 1}, &d));  // needs 44900
    EXPECT_EQ(d, 40000.0f);
    d = 60000;
    EXPECT_TRUE(TrnIntersectRay(flat.get(), {3000, -3000, -30000}, {0, 0, 1}, &d));
    EXPECT_NEAR(d, 29900.0f, 1.0f);
    d = 1000;
    EXPECT_FALSE(TrnIntersectRay(flat.get(), {3000, -3000, 0}, {0, 0, -1}, &d));  // leaves the ground upwards
    d = NAN;
    EXPECT_FALSE(TrnIntersectRay(flat.get(), {3000, -3000, NAN}, {0, 0, 1}, &d));
}

TEST(TrnIntersect, GroundPlaneCountsOnlyInsideTheTerrain) {
    TerrainPtr t = Make([](float, float) { return 500.0f; }, TrnFlagFlatGround);
    float f = 0;
    EXPECT_TRUE(TrnIntersectSegment(t.get(), {100, -100, -100}, {100, -100, 300}, &f));
    EXPECT_NEAR(f, 0.25f, 1e-6f);
    EXPECT_FALSE(TrnIntersectSegment(t.get(), {-100, -100, -100}, {-100, -100, 300}, &f));
    EXPECT_FALSE(TrnIntersectSegment(t.get(), {100, -100, 300}, {100, -100, -100}, &f));  // moving up
}

TEST(TrnQueries, SamplesCellsUnitsAndBoxes) {
    TerrainPtr t = Make([](float x, float) { return x == 0 ? -7.0f : 3.0f; });
    struct SampleCase {
        float x, y;
        bool ok;
        uint32_t i, j;
    };
    const SampleCase samples[] = {
        {-47, 0, true, 0, 0},     {-49, 0, false, 0, 0},   {48, -48, true, 0, 0},  // halves go to even
        {144, -240, true, 2, 2},  {6191, -10, true, 64, 0}, {6192, -10, false, 0, 0}, {0, 49, false, 0, 0},
    };
    for (const SampleCase& c : samples) {
        uint32_t s[2] = {};
        EXPECT_EQ(TrnPointToSample(t.get(), {c.x, c.y}, s), c.ok) << c.x;
        if (c.ok) {
            EXPECT_EQ(s[0] * 1000 + s[1], c.i * 1000 + c.j) << c.x;
        }
    }
    float size[2];
    ASSERT_TRUE(TrnGetUnitSize(size, 0));
    EXPECT_EQ(size[0], 3072.0f);
    ASSERT_TRUE(TrnGetUnitSize(size, 1));
    EXPECT_EQ(size[1], 96.0f);
    EXPECT_FALSE(TrnGetUnitSize(size, 2));

    TrnWorldBox box;
    ASSERT_TRUE(TrnChunkWorldBox(t.get(), 1, 0, &box));
    EXPECT_EQ(box.min.x, 3072.0f);
    EXPECT_EQ(box.min.y, -3072.0f);
    EXPECT_EQ(box.max.y, 0.0f);
    EXPECT_EQ(box.min.z, 3.0f);
    ASSERT_TRUE(TrnChunkWorldBox(t.get(), 0, 1, &box));
    EXPECT_EQ(box.min.z, -7.0f);
    EXPECT_FALSE(TrnChunkWorldBox(t.get(), 2, 0, &box));

    TrnCellRect r;
    uint32_t centre[2], sz[2];
    ASSERT_TRUE(TrnCellRectFromWorld(t.get(), {900, -1000, 1100, -800}, 1, &r, centre, sz));
    EXPECT_EQ(centre[0], 10u);  // 1000 / 96 rounds to 10
    EXPECT_EQ(centre[1], 9u);
    EXPECT_EQ(r.x0 * 1000000 + r.x1, 9u * 1000000 + 12u);
    EXPECT_EQ(sz[0], 3u);
    ASSERT_TRUE(TrnCellRectFromWorld(t.get(), {900, -1000, 1100, -800}, 32, &r, nullptr, nullptr));
    EXPECT_EQ(r.x0 * 1000 + r.x1, 32u);
    EXPECT_EQ(r.y0 * 1000 + r.y1, 32u);
    EXPECT_FALSE(TrnCellRectFromWorld(t.get(), {-9000, -1000, -8000, -800}, 1, &r, nullptr, nullptr));
    EXPECT_FALSE(TrnCellRectFromWorld(t.get(), {0, 0, 100, 100}, 3, &r, nullptr, nullptr));
    // Wider than any terrain: no size in cells is given (it would not fit one).
    EXPECT_FALSE(TrnCellRectFromWorld(t.get(), {-1e30f, -1e30f, 1e30f, 1e30f}, 1, &r, centre, sz));
    EXPECT_FALSE(TrnPointIsLit(t.get(), {100, -100}));
    EXPECT_FALSE(TrnPointIsLit(t.get(), {-100, -100}));
}

TEST(TrnPointIsLit, TheLightTextureAlphaOnTheLevelsMip) {
    TerrainPtr t = Make([](float, float) { return 0.0f; });
    // 8 x 8 light, three levels, encoded as the texturing code encodes light (full light
    // 255, full shadow 0): level 0 lit in its west half only (sunlit ground 251, the east
    // half under less than half the light), level 1 nowhere, level 2 everywhere.
    const ImgSize size{8, 8};
    ImgImage* px = ImgMemAlloc(ImgFormatDxt5, &size, 3, nullptr);
    auto solid = [](void* level, uint32_t block, uint8_t light) {
        uint8_t values[16];
        memset(values, light, sizeof values);
        uint8_t half[4 * 2];
        TrnLightBlockEncode(values, 4, 0, static_cast<uint8_t*>(level) + 16 * block, half);
    };
    for (uint32_t b = 0; b < 4; ++b) solid(px[0], b, b % 2 ? 120 : 251);  // 2 x 2 blocks
    solid(px[1], 0, 0);
    solid(px[2], 0, 255);
    HGrTexture light = GrTextureCreate(px, ImgFormatDxt5, &size, 3, GrTexFlagHandOver);
    TrnChunk* c = TrnChunkAcquire(&t->chunks, 1, 0);
    TrnChunkSetLightTexture(c, light);
    HandleClose(light);
    struct Case {
        int32_t level;
        Vec2 p;
        bool lit;
    };
    const Case cases[] = {
        {3, {3072 + 100, -100}, true},   {3, {6143, -100}, false},        // mip 0, west and east halves
        {2, {3072 + 1500, -3000}, true}, {1, {3072 + 100, -100}, false},  // mip 1: dark
        {0, {3072 + 100, -100}, true},   {0, {6143, -100}, true},         // mip 2: all lit
        {0, {3000, -100}, false},                                         // chunk 0 has no record
        {0, {6144, -100}, false},                                         // outside the terrain
    };
    for (const Case& k : cases) {
        c->level = k.level;
        EXPECT_EQ(TrnPointIsLit(t.get(), k.p), k.lit) << k.level << " " << k.p.x << "," << k.p.y;
    }
    // The façade's view of the same texture: a new handle and the chunk's level.
    int32_t level = -1;
    Handle again = TrnGetLightTexture(t.get(), 40, 10, &level);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, c->lightTexture);
    EXPECT_EQ(again->object, c->lightTexture->object);
    EXPECT_EQ(level, 0);
    HandleCloseSafe(again);
    EXPECT_EQ(TrnGetLightTexture(t.get(), 10, 10, &level), nullptr);  // chunk 0 has no record
    EXPECT_EQ(level, 0);
    EXPECT_EQ(TrnGetLightTexture(t.get(), 64, 0, nullptr), nullptr);  // outside: null with a log
}

TEST(TrnQueryNormal, PointAndAveragedNormals) {
    TerrainPtr flat = Make([](float, float) { return -100.0f; });
    for (float r : {0.0f, 95.9f, 96.0f, 500.0f, 1e9f}) {
        Vec3 n{};
        ASSERT_TRUE(TrnQueryNormalAverage(flat.get(), {3000, -3000}, r, &n));
        ExpectUp(n);
    }
    Vec3 n{};
    ASSERT_TRUE(TrnQueryNormal(flat.get(), {10, -6140}, &n));
    ExpectUp(n);
    EXPECT_FALSE(TrnQueryNormal(flat.get(), {-10, -10}, &n));
    EXPECT_EQ(n.z, -1.0f);

    // One cell's bottom-right corner lowered: the top-left triangle stays flat, the
    // other tilts; a point on the diagonal (fx = fy) takes the top-left one.
    TerrainPtr t = Make([](float x, float y) { return x == 1056 && y == -1056 ? 96.0f : 0.0f; });
    ASSERT_TRUE(TrnQueryNormal(t.get(), {960 + 40, -960 - 40}, &n));
    ExpectUp(n);
    ASSERT_TRUE(TrnQueryNormal(t.get(), {960 + 50, -960 - 40}, &n));
    const float k = 1.0f / std::sqrt(3.0f);
    EXPECT_NEAR(n.x, k, 5e-3f);  // (9216, -9216, -9216) normalised
    EXPECT_NEAR(n.y, -k, 5e-3f);
    EXPECT_NEAR(n.z, -k, 5e-3f);

    // A slope: the averaged normal (radius 96 and more) is the slope's, 95.9 the point's.
    TerrainPtr slope = Make([](float x, float y) { return x == 0 && y == 0 ? 0.0f : -0.5f * x; });
    Vec3 a{}, b{};
    ASSERT_TRUE(TrnQueryNormalAverage(slope.get(), {20, -20}, 95.9f, &a));
    ASSERT_TRUE(TrnQueryNormal(slope.get(), {20, -20}, &b));
    EXPECT_EQ(a.x, b.x);
    ASSERT_TRUE(TrnQueryNormalAverage(slope.get(), {3000, -3000}, 96.0f, &a));
    const float s = 1.0f / std::sqrt(1.25f);
    EXPECT_NEAR(a.x, -0.5f * s, 5e-3f);
    EXPECT_NEAR(a.z, -s, 5e-3f);
}

namespace {
// The topmost-vertex table the geometry update keeps: per splittable node, its vertex of smallest z.
void WriteTopVertices(const Terrain* t, TrnChunk* c) {
    const TrnLodTables& lod = TrnLod();
    auto* top = reinterpret_cast<uint16_t*>(c->nodeBlock);
    for (uint32_t n = 0; n < TrnSplitNodeCount; ++n) {
        const TrnLodNode& node = lod.nodes[n];
        float best = INFINITY;
        for (uint32_t y = node.y; y <= node.y + node.size; ++y)
            for (uint32_t x = node.x; x <= node.x + node.size; ++x) {
                const float h = *TrnPagedAt(&t->layers.heights, c->x * 32 + x, c->y * 32 + y);
                if (h < best) best = h, top[n] = lod.vertexAt[y][x];
            }
    }
}
}  // namespace

TEST(TrnQueryAltitudeLod, FollowsTheDrawnTriangles) {
    trntest::Lcg rng{7};
    TerrainPtr t = Make([&](float, float) { return static_cast<float>(rng.Range(-400, 400)); });
    TrnChunk* c = TrnChunkAcquire(&t->chunks, 1, 0);
    const float rect[4] = {0, -6144, 6144, 0};
    TrnChunkSetOrigin(c, 1, 0, rect);
    TrnChunkBoxReset(c->box);
    WriteTopVertices(t.get(), c);
    // Fully refined: the drawn surface is the full-resolution one, in and around the chunk.
    for (int k = 0; k < 1000; ++k) {
        const Circle q{2800.0f + rng.Range(0, 340000) / 100.0f, -static_cast<float>(rng.Range(0, 300000)) / 100.0f,
                       static_cast<float>(rng.Range(0, 4)) * static_cast<float>(rng.Range(0, 100))};
        float a = 0, b = 0;
        ASSERT_EQ(TrnQueryAltitudeLod(t.get(), q, &a), TrnQueryAltitude(t.get(), q, &b, nullptr));
        ASSERT_NEAR(a, b, 1e-2f) << q.x << " " << q.y << " " << q.radius;
    }
    // The coarsest state draws the chunk as two triangles over its corners.
    TrnChunkBoxInit(c->box, &t->chunks);
    TerrainPtr bump = Make([](float x, float y) { return x == 4608 && y == -1536 ? -900.0f : 0.0f; });
    TrnChunk* d = TrnChunkAcquire(&bump->chunks, 1, 0);
    TrnChunkSetOrigin(d, 1, 0, rect);
    float a = 1, b = 1;
    ASSERT_TRUE(TrnQueryAltitudeLod(bump.get(), {4608, -1536, 10}, &a));
    ASSERT_TRUE(TrnQueryAltitude(bump.get(), {4608, -1536, 10}, &b, nullptr));
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, -900.0f);
    // The bump is the chunk's centre: splitting the root makes it a corner of the four children.
    TrnChunkBoxSplit(d->box, 0);
    EXPECT_TRUE(TrnQueryAltitudeLod(bump.get(), {4608, -1536, 10}, &a));
    EXPECT_EQ(a, -900.0f);
    EXPECT_TRUE(TrnQueryAltitudeLod(bump.get(), {4608 + 800, -1536, 10}, &a));  // on the slope down from it
    EXPECT_NEAR(a, -900.0f * (1.0f - 790.0f / 1536.0f), 1.0f);
    TrnChunkBoxReset(d->box);
    WriteTopVertices(bump.get(), d);
    EXPECT_TRUE(TrnQueryAltitudeLod(bump.get(), {4608, -1536, 10}, &a));
    EXPECT_EQ(a, -900.0f);
    EXPECT_FALSE(TrnQueryAltitudeLod(bump.get(), {-500, 500, 10}, &a));
    EXPECT_EQ(a, 0.0f);
}

TEST(TrnQueries, HostileCoordinatesNeverReachAFatalCheck) {
    TerrainPtr t = Make([](float x, float y) { return std::sin(x * 0.01f) * 100.0f + y * 0.01f; });
    TrnChunk* c = TrnChunkAcquire(&t->chunks, 0, 0);
    TrnChunkBoxReset(c->box);
    WriteTopVertices(t.get(), c);
    const float values[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f, -0.0f, -48.0f, 6144.0f, 6191.99f,
                            -6144.0f, 3072.0f, -3072.0f, 1e-30f, 95.99f, 40000.0f, -96.0f};
    trntest::Lcg r{11};
    auto pick = [&] { return values[r.Next() % std::size(values)]; };
    t->update.view = {0, 0, 2, 2};
    TrnOverlay overlay;
    for (int k = 0; k < 1000; ++k) {
        const float x = pick(), y = pick(), z = pick(), radius = std::fabs(pick());
        float a = 0, f = 0, d = pick();
        Vec3 n{};
        uint32_t s[2];
        TrnCellRect cells;
        TrnQueryAltitude(t.get(), {x, y, radius}, &a, &n);
        TrnQueryAltitudeLod(t.get(), {x, y, radius}, &a);
        TrnIntersectSegment(t.get(), {x, y, z}, {pick(), pick(), pick()}, &f);
        TrnIntersectRay(t.get(), {x, y, z}, {pick(), pick(), pick()}, &d);
        TrnPointToSample(t.get(), {x, y}, s);
        TrnCellRectFromWorld(t.get(), {x, y, pick(), pick()}, 1u << (r.Next() % 8), &cells, s, s);
        TrnQueryNormal(t.get(), {x, y}, &n);
        TrnQueryNormalAverage(t.get(), {x, y}, radius, &n);
        TrnPointIsLit(t.get(), {x, y});
        TArray<Vec3> line{8};
        TrnQueryLine(t.get(), {x, y}, {pick(), pick()}, &line);
        EXPECT_GE(line.Count(), 2u);
        if (k % 40 == 0) {
            uint32_t changed = 0;
            TrnQueryGeoCircle(t.get(), {x, y}, radius, &overlay, &changed);
            const Vec2 quad[4] = {{x, y}, {pick(), pick()}, {pick(), pick()}, {pick(), pick()}};
            TrnQueryGeoQuad(t.get(), quad, &overlay, &changed);
        }
    }
    TrnOverlayClose(&overlay);
}

// A segment straight down on a row of chunk or cell borders walks no distance across the
// grid; it still belongs to the cell below the border and hits the ground there.
TEST(TrnIntersect, StraightDownOnBordersHitsTheGround) {
    TerrainPtr t = Make([](float x, float y) { return -0.25f * x + 0.1f * y; });
    for (float x : {1.0f, 96.0f, 3072.0f, 6000.0f})
        for (float y : {-1.0f, -96.0f, -3072.0f, -6000.0f}) {
            float f = 0;
            EXPECT_TRUE(TrnIntersectSegment(t.get(), {x, y, -5000}, {x, y, 5000}, &f)) << x << ", " << y;
            EXPECT_NEAR(f, (5000 - 0.25f * x + 0.1f * y) / 10000, 1e-3f) << x << ", " << y;
        }
}

// Segments whose ground track runs exactly along the grid's cell and chunk borders (or
// through a chunk's corner) still meet the ground: the walk must not slip between the
// two rows or columns the track touches.
TEST(TrnIntersect, SegmentsAlongGridBordersMeetTheGround) {
    TerrainPtr flat = Make([](float, float) { return -100.0f; });
    struct Case {
        Vec3 s, e;
        float fraction;
    };
    const Case cases[] = {
        {{2000, -3072, -1100}, {4000, -3072, 900}, 0.5f},   // east along a chunk row's edge, 45 degrees down
        {{4000, -3072, -1100}, {2000, -3072, 900}, 0.5f},   // west along it
        {{3072, -2000, -1100}, {3072, -4000, 900}, 0.5f},   // south along a chunk column's edge
        {{3072, -4000, -1100}, {3072, -2000, 900}, 0.5f},   // north along it
        {{2000, -96, -1100}, {4000, -96, 900}, 0.5f},       // along a cell row inside the top chunks
        {{2072, -2072, -1100}, {4072, -4072, 900}, 0.5f},   // diagonally, meeting the ground at the chunks' corner
        {{100, -6048, -1100}, {2100, -6048, 900}, 0.5f},    // along the last row of samples but one
    };
    for (const Case& c : cases) {
        float f = 9;
        EXPECT_TRUE(TrnIntersectSegment(flat.get(), c.s, c.e, &f)) << c.s.x << " " << c.s.y;
        EXPECT_NEAR(f, c.fraction, 1e-3f) << c.s.x << " " << c.s.y;
        float d = 5000;
        const Vec3 along{c.e.x - c.s.x, c.e.y - c.s.y, c.e.z - c.s.z};
        const float length = std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z);
        EXPECT_TRUE(TrnIntersectRay(flat.get(), c.s, {along.x / length, along.y / length, along.z / length}, &d));
        EXPECT_NEAR(d, c.fraction * length, 0.5f) << c.s.x << " " << c.s.y;
    }
}
