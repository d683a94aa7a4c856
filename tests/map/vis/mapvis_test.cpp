// The visibility grids over height fields given by the test: when the work reruns,
// walls beyond the map, flat ground below z = 0, a ridge hiding what lies behind it,
// water seen past a shore, the level pyramid and precomputed horizons.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "graphics/cull/grcull.h"
#include "map/vis/mapvis.h"
#include "support/fatal.h"

namespace {

constexpr float kVisMinX = 0, kVisMaxY = 49152;  // 16 x 16 chunks
constexpr uint32_t kVisCells = 512;
constexpr float kVisNoWater = std::numeric_limits<float>::infinity();

// z of the terrain corner (x, y), rows counted down from the map's top.
std::function<float(uint32_t, uint32_t)> g_visField;
std::function<void(uint32_t, uint32_t, float*)> g_visHorizons;

bool VisTestChunk(void*, uint32_t kx, uint32_t ky, float out[33 * 33]) {
    if (!g_visField) return false;
    for (uint32_t j = 0; j < 33; ++j)
        for (uint32_t i = 0; i < 33; ++i) out[j * 33 + i] = g_visField(kx * 32 + i, ky * 32 + j);
    return true;
}
void VisTestHorizons(void*, uint32_t kx, uint32_t ky, float pairs[512]) {
    if (g_visHorizons) g_visHorizons(kx, ky, pairs);
}

class MapVisTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapVisReset();
        MapVisSetUseHorizons(true);
        g_visField = nullptr;
        g_visHorizons = nullptr;
    }
    void TearDown() override {
        g_visField = nullptr;
        g_visHorizons = nullptr;
        MapVisReset();
    }
    MapVisResult Update(float x, float y, float z, float water = kVisNoWater) {
        const MapVisSource src{kVisMinX, kVisMaxY, kVisCells, kVisCells, nullptr, &VisTestChunk, &VisTestHorizons,
                               nullptr};
        return MapVisUpdateWith(src, x, y, z, water);
    }
    // The grid cell of a terrain cell after the last update.
    static uint32_t Column(int32_t cellX) { return uint32_t((cellX - MapVisGetState().originX) / 2); }
    static uint32_t Row(int32_t cellY) { return uint32_t((cellY - MapVisGetState().originY) / 2); }
    static bool Seen(uint32_t layer, int32_t cellX, int32_t cellY) { return MapVisBit(layer, 0, Column(cellX), Row(cellY)); }
};

// The eye above terrain cell (256, 256), the middle of the map.
constexpr float kVisEyeX = 256 * 96 + 48, kVisEyeY = kVisMaxY - (256 * 96 + 48);

TEST_F(MapVisTest, RisingFortyRecomputesNothingAndSixtyRerunsTheRays) {
    const MapVisResult first = Update(kVisEyeX, kVisEyeY, -500);
    EXPECT_TRUE(first.rebuilt);
    const MapVisState before = MapVisGetState();
    EXPECT_EQ(before.eyeColumn, 192u);
    EXPECT_EQ(before.originX, -128);
    EXPECT_FALSE(Update(kVisEyeX, kVisEyeY, -540).rebuilt);
    EXPECT_FALSE(Update(kVisEyeX, kVisEyeY, -500).rebuilt);
    EXPECT_EQ(MapVisGetState().rayPasses, before.rayPasses);
    EXPECT_TRUE(Update(kVisEyeX, kVisEyeY, -560).rebuilt);
    EXPECT_EQ(MapVisGetState().rayPasses, before.rayPasses + 1);
    EXPECT_EQ(MapVisGetState().heightBuilds, before.heightBuilds);
    // Another grid cell reruns the rays, another chunk the heights too; the cache
    // outlasts the window's move.
    const uint32_t fills = MapVisGetState().cacheFills;
    EXPECT_TRUE(Update(kVisEyeX + 200, kVisEyeY, -560).rebuilt);
    EXPECT_EQ(MapVisGetState().heightBuilds, before.heightBuilds);
    EXPECT_TRUE(Update(kVisEyeX + 3072, kVisEyeY, -560).rebuilt);
    EXPECT_EQ(MapVisGetState().heightBuilds, before.heightBuilds + 1);
    EXPECT_EQ(MapVisGetState().cacheFills, fills);  // every chunk of the map was cached already
}

// The view cull of the frame: every row keeps the grid columns [first, end); a frame
// with no view keeps none.
int32_t g_visCullFirst = 0, g_visCullEnd = 0;
bool g_visCullNoView = false;
GrCullRect* VisTestCull(const float[2], const int32_t rows[2], GrCullRowSpan* spans, GrCullRect* rect) {
    // Grid column c is column c + originX / 2 of the whole 192-unit grid (the map starts at 0).
    const int32_t base = MapVisGetState().originX / 2;
    for (int32_t r = rows[0]; r < rows[1]; ++r)
        spans[r - rows[0]] = g_visCullNoView ? GrCullRowSpan{0, 0} : GrCullRowSpan{base + g_visCullFirst, base + g_visCullEnd};
    return g_visCullNoView ? nullptr : rect;
}

// The levels are built again only when what they are made of changed: a frame over the
// same rays and the same view keeps them, and whatever comes in between (a new view, a
// ray pass, the map's first frame filling them, levels set by hand) is followed by
// levels equal to those of a fresh build.
TEST_F(MapVisTest, AStillViewKeepsItsLevelsAndAnyChangeBuildsThemAfresh) {
    g_visField = [](uint32_t, uint32_t y) { return y >= 220 ? -100.0f : 0.0f; };  // the shore's plateau
    const MapVisSource src{kVisMinX, kVisMaxY, kVisCells, kVisCells, nullptr, &VisTestChunk, &VisTestHorizons,
                           &VisTestCull};
    auto levels = [] {
        std::vector<uint32_t> all;
        for (uint32_t layer = 0; layer < 2; ++layer)
            for (uint32_t level = 0; level < MapVisLevels; ++level) {
                const uint32_t* end = nullptr;
                const uint32_t* first = MapVisGetBits(layer, level, &end);
                all.insert(all.end(), first, end);
            }
        return all;
    };
    // Each step: what happens before the frame, the view's columns, the eye's z (the
    // rays of a fresh grid are the kept ones while it rises under 50), and whether the
    // frame builds the levels.
    struct Step {
        const char* what;
        std::function<void()> before;
        int32_t first, end;
        bool noView;
        float z;
        bool builds;
    };
    const std::vector<uint32_t> noBits(MapVisGridSize * MapVisWords, 0);
    const Step steps[] = {
        {"first frame", nullptr, 150, 250, false, -400, true},
        {"the same frame", nullptr, 150, 250, false, -400, false},
        {"the view turned", nullptr, 170, 260, false, -400, true},
        {"held", nullptr, 170, 260, false, -400, false},
        {"the eye rose", nullptr, 170, 260, false, -600, true},
        {"the map's first frame filled them", [] { MapVisFillVisible(); }, 170, 260, false, -600, true},
        {"levels set by hand", [&] { MapVisSetLevel0(1, noBits.data()); }, 170, 260, false, -600, true},
        {"no view", nullptr, 0, 0, true, -600, true},
        {"no view held", nullptr, 0, 0, true, -600, false},
        {"the view back", nullptr, 170, 260, false, -600, true},
    };
    for (const Step& step : steps) {
        if (step.before) step.before();
        g_visCullFirst = step.first, g_visCullEnd = step.end, g_visCullNoView = step.noView;
        const uint32_t builds = MapVisGetState().levelBuilds;
        const bool water = MapVisUpdateWith(src, kVisEyeX, kVisEyeY, step.z, -50).waterVisible;
        EXPECT_EQ(MapVisGetState().levelBuilds - builds, step.builds ? 1u : 0u) << step.what;
        const std::vector<uint32_t> kept = levels();
        // The same frame over a fresh grid.
        MapVisReset();
        const bool freshWater = MapVisUpdateWith(src, kVisEyeX, kVisEyeY, step.z, -50).waterVisible;
        EXPECT_EQ(kept, levels()) << step.what;
        EXPECT_EQ(water, freshWater) << step.what;
    }
    g_visCullNoView = false;
}

TEST_F(MapVisTest, AnEyeAtTheEdgeIsClampedAndTheWindowBeyondHoldsWalls) {
    Update(-10000, kVisMaxY + 5000, -500);
    const MapVisState& s = MapVisGetState();
    EXPECT_EQ(s.originX, -384);
    EXPECT_EQ(s.originY, -384);
    EXPECT_EQ(s.eyeColumn, 192u);
    EXPECT_EQ(s.eyeRow, 192u);
    float top = 0, bottom = 0;
    MapVisGetHeights(0, 0, &top, &bottom);
    EXPECT_EQ(top, -std::numeric_limits<float>::infinity());
    MapVisGetHeights(399, 250, &top, &bottom);
    EXPECT_EQ(bottom, -std::numeric_limits<float>::infinity());
    MapVisGetHeights(100, 250, &top, &bottom);
    EXPECT_EQ(top, -std::numeric_limits<float>::max());
    EXPECT_EQ(bottom, -std::numeric_limits<float>::max());
    MapVisGetHeights(250, 250, &top, &bottom);
    EXPECT_EQ(top, -MapVisDefaultMargin);
    EXPECT_EQ(bottom, 0);
}

TEST_F(MapVisTest, GroundBelowZeroCountsAsFlat) {
    g_visField = [](uint32_t x, uint32_t y) { return 100.0f + float((x * 7 + y * 3) % 50); };
    Update(kVisEyeX, kVisEyeY, -500);
    for (uint32_t c : {100u, 192u, 300u}) {
        float top = 0, bottom = 0;
        MapVisGetHeights(c, 200, &top, &bottom);
        EXPECT_EQ(top, -MapVisDefaultMargin);
        EXPECT_EQ(bottom, 0);
    }
    EXPECT_EQ(MapVisGetState().highestTop, -MapVisDefaultMargin);
    // Flat ground is seen all around.
    for (int32_t d : {-100, -20, 20, 100}) {
        EXPECT_TRUE(Seen(0, 256 + d, 256)) << d;
        EXPECT_TRUE(Seen(0, 256, 256 + d)) << d;
    }
}

TEST_F(MapVisTest, ARidgeHidesWhatLiesBehindIt) {
    // A ridge 2000 high across the map, rows 230 to 233 (north of the eye).
    g_visField = [](uint32_t, uint32_t y) { return y >= 230 && y <= 233 ? -2000.0f : 0.0f; };
    Update(kVisEyeX, kVisEyeY, -100);
    EXPECT_TRUE(Seen(0, 256, 240));   // between the eye and the ridge
    EXPECT_TRUE(Seen(0, 256, 232));   // on the ridge
    EXPECT_FALSE(Seen(0, 256, 200));  // behind it
    EXPECT_FALSE(Seen(0, 300, 180));
    EXPECT_TRUE(Seen(0, 256, 300));   // the open side
    // Seen from high above, the ground behind it shows again.
    Update(kVisEyeX, kVisEyeY, -20000);
    EXPECT_TRUE(Seen(0, 256, 200));
}

TEST_F(MapVisTest, WaterSeenPastAShoreSetsLayerOne) {
    // A plateau 100 high around the eye, low ground (z = 0) beyond cell row 220; the
    // water lies at altitude 50.
    g_visField = [](uint32_t, uint32_t y) { return y >= 220 ? -100.0f : 0.0f; };
    const MapVisResult r = Update(kVisEyeX, kVisEyeY, -400, -50);
    EXPECT_TRUE(r.waterVisible);
    EXPECT_FALSE(Seen(1, 256, 250));  // the plateau itself
    EXPECT_TRUE(Seen(0, 256, 250));
    EXPECT_TRUE(Seen(1, 256, 150));  // the low ground past the shore
    // Without water no line of sight over the map reaches it; beyond the map's edge
    // the ground that the sight lines still descend to counts as water.
    Update(kVisEyeX, kVisEyeY, -400, kVisNoWater);
    EXPECT_FALSE(Seen(1, 256, 150));
    EXPECT_FALSE(Seen(1, 256, 250));
}

TEST_F(MapVisTest, EveryLevelIsTheOrOfTheBitsBelow) {
    std::mt19937 random(103);
    for (uint32_t round = 0; round < 3; ++round) {
        std::vector<uint32_t> bits(MapVisGridSize * MapVisWords);
        for (uint32_t& w : bits) w = round == 2 ? (random() & random() & random()) : random();
        for (uint32_t r = 0; r < MapVisGridSize; ++r) bits[r * MapVisWords + 12] &= 0xFFFF;  // columns 400..415
        MapVisSetLevel0(0, bits.data());
        for (uint32_t level = 1; level < MapVisLevels; ++level) {
            const uint32_t rows = MapVisGridSize >> level, words = MapVisLevelWords(level);
            for (uint32_t row = 0; row < rows; ++row)
                for (uint32_t c = 0; c < 32 * words; ++c) {
                    const uint32_t below = 32 * MapVisLevelWords(level - 1);
                    bool any = false;
                    for (uint32_t dy = 0; dy < 2; ++dy)
                        for (uint32_t dx = 0; dx < 2; ++dx)
                            if (2 * c + dx < below) any |= MapVisBit(0, level - 1, 2 * c + dx, 2 * row + dy);
                    ASSERT_EQ(MapVisBit(0, level, c, row), any) << level << " " << c << " " << row;
                }
        }
    }
    EXPECT_EQ(MapVisLevelWords(1), 7u);
    EXPECT_EQ(MapVisLevelWords(4), 1u);
    // Thirteen words leave a zero half-word at the end of each coarse row.
    const uint32_t* end = nullptr;
    const uint32_t* level1 = MapVisGetBits(0, 1, &end);
    EXPECT_EQ(end - level1, 200 * 7);
    for (uint32_t r = 0; r < 200; ++r) EXPECT_EQ(level1[r * 7 + 6] >> 16, 0u);
    EXPECT_EQ(MapVisHalve(0x0003), 0x01);
    EXPECT_EQ(MapVisHalve(0x8001), 0x81);
    EXPECT_EQ(MapVisHalve(0x0C30), 0x24);
}

TEST_F(MapVisTest, PrecomputedHorizonsLowerTheTopsTheyName) {
    g_visHorizons = [](uint32_t kx, uint32_t ky, float* pairs) {
        if (kx == 8 && ky == 7) pairs[2 * 5] = -5000;  // block (5, 0) of the chunk north of the eye
    };
    Update(kVisEyeX, kVisEyeY, -500);
    float top = 0, bottom = 0;
    const uint32_t column = Column(8 * 32 + 10), row = Row(7 * 32);
    MapVisGetHeights(column, row, &top, &bottom);
    EXPECT_EQ(top, -5000);
    MapVisGetHeights(column + 1, row, &top, &bottom);
    EXPECT_EQ(top, -MapVisDefaultMargin);
    EXPECT_EQ(MapVisGetState().highestTop, -5000);
    // Switched off, the same chunk keeps the terrain's tops.
    MapVisSetUseHorizons(false);
    Update(kVisEyeX, kVisEyeY, -500);
    MapVisGetHeights(column, row, &top, &bottom);
    EXPECT_EQ(top, -MapVisDefaultMargin);
    MapVisSetUseHorizons(true);
}

TEST_F(MapVisTest, FillVisibleAndTheMargin) {
    MapVisFillVisible();
    for (uint32_t level = 0; level < MapVisLevels; ++level) EXPECT_TRUE(MapVisBit(1, level, 3, 3));
    MapVisSetHeightMargin(10);
    Update(kVisEyeX, kVisEyeY, -500);
    float top = 0, bottom = 0;
    MapVisGetHeights(250, 250, &top, &bottom);
    EXPECT_EQ(top, -10);
    MapVisReset();
    EXPECT_EQ(MapVisGetState().margin, MapVisDefaultMargin);
}

}  // namespace
