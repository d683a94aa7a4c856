// The terrain flood of the path build and the run-time walkability grid.
#include "path/pathbuild/pathflood.h"

#include <gtest/gtest.h>

#include <cmath>

#include "path/pathcheck.h"
#include "support/loglines.h"

namespace {

constexpr uint32_t kSamples = 64;
constexpr float kExtent = 96.0f * (kSamples - 1);

// 64 x 64 samples at z = 0 over (0,0)-(6048,6048), no walls.
GenMap Field(uint32_t slopeClass) {
    GenMap m;
    m.rect = MapRect{0, 0, kExtent, kExtent};
    m.width = m.height = kSamples;
    m.heights.assign(kSamples * kSamples, 0.0f);
    m.descriptor = slopeClass << 24;
    m.collision = WriteCollision({});
    m.starts = {600, 600};
    return m;
}

// Samples [a0, a1] x [b0, b1] at z.
void Raise(GenMap* m, uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1, float z) {
    for (uint32_t b = b0; b <= b1; ++b)
        for (uint32_t a = a0; a <= a1; ++a) m->heights[b * m->width + a] = z;
}

// Columns a0.. rise (z falls) with the given slope in degrees per column, rows b0..b1;
// the columns after the ramp stay at its top.
void Ramp(GenMap* m, uint32_t a0, uint32_t b0, uint32_t b1, std::vector<float> degrees) {
    for (uint32_t b = b0; b <= b1; ++b) {
        float z = 0;
        for (uint32_t a = a0; a < m->width; ++a) {
            const uint32_t i = a - a0;
            if (i > 0 && i <= degrees.size()) z -= 96.0f * std::tan(degrees[i - 1] * 3.14159265f / 180.0f);
            m->heights[b * m->width + a] = z;
        }
    }
}

PathComponent* BuildAndImport(const GenMap& m) {
    std::vector<uint8_t> chunk;
    if (!GenBloat(m, &chunk)) return nullptr;
    return GenImport(chunk);
}

TEST(PathFlood, PitStaysOutOfTheGroundAndOutOfTheGrid) {
    GenMap m = Field(0);
    Raise(&m, 20, 28, 20, 28, 200);
    PathGuard g{BuildAndImport(m)};
    ASSERT_NE(g.path, nullptr);
    CheckPlane(g.path, 0, 600, kExtent - 600);
    uint32_t dims[2];
    TArray<uint8_t> grid;
    PathFloodGrid(g.path, m.rect, dims, &grid);
    ASSERT_EQ(dims[0], 63u);
    ASSERT_EQ(dims[1], 63u);
    // The pit's inner cells (samples 20..28 are at z = 200; its rim is too steep).
    for (uint32_t r = 21; r <= 26; ++r)
        for (uint32_t c = 21; c <= 26; ++c) EXPECT_EQ(grid[r * 63 + c], 1) << c << "," << r;
    // Open ground well away from the pit and the map's edge.
    for (uint32_t r = 36; r <= 52; ++r)
        for (uint32_t c = 6; c <= 56; ++c) EXPECT_EQ(grid[r * 63 + c], 0) << c << "," << r;
    EXPECT_EQ(FindTrapezoid(g.path, PathPosition{24 * 96, kExtent - 24 * 96, 0, 0}), nullptr);
}

TEST(PathFlood, StartInsideThePitStillFloodsItsCell) {
    GenMap m = Field(0);
    Raise(&m, 20, 28, 20, 28, 200);
    const float start[] = {24 * 96 + 48, kExtent - 24 * 96 - 48};
    const PathFloodInput in{0, false, m.width, m.height, m.heights.data(), 0, kExtent, 1, start, 0, nullptr};
    TArray<PathBuildSegment> out;
    ASSERT_TRUE(PathFloodTerrain(in, &out));
    // The protected cell alone: its four sides.
    ASSERT_EQ(out.Count(), 4u);
    for (const PathBuildSegment& s : out) {
        EXPECT_EQ(std::fabs(s.dx) + std::fabs(s.dy), 96.0);
        EXPECT_TRUE(s.ux >= 24 * 96 && s.ux <= 25 * 96);
    }
}

TEST(PathFlood, RampJoinsOnlyWhereTheSlopeClassAndStepLimitAllow) {
    struct Case {
        uint32_t slopeClass;
        std::vector<float> ramp;
        bool reached;
    } cases[] = {
        {0, {38, 38, 38, 38}, false},  // blocked above 35 degrees
        {2, {38, 38, 38, 38}, true},   // walkable below 40
        {2, {38, 42, 42, 42}, true},   // steep, a step of 4 degrees
        {2, {42, 42, 42, 42}, false},  // steep, a step of 42 degrees from level ground
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slopeClass * 1000 + c.ramp[1]);
        GenMap m = Field(c.slopeClass);
        // A plateau at columns 40.. reached only by the ramp: cliffs above and below it.
        Ramp(&m, 36, 10, 50, c.ramp);
        PathGuard g{BuildAndImport(m)};
        ASSERT_NE(g.path, nullptr);
        const PathPosition plateau{50 * 96, kExtent - 30 * 96, 0, 0};
        EXPECT_EQ(FindTrapezoid(g.path, plateau) != nullptr, c.reached);
    }
}

TEST(PathFlood, TwoStartsInOneRegionGiveTheSameLoopTwice) {
    GenMap m = Field(0);
    const float one[] = {600, 600}, two[] = {600, 600, 3000, 3000};
    TArray<PathBuildSegment> a, b;
    ASSERT_TRUE(PathFloodTerrain({0, false, m.width, m.height, m.heights.data(), 0, kExtent, 1, one, 0, nullptr}, &a));
    ASSERT_TRUE(PathFloodTerrain({0, false, m.width, m.height, m.heights.data(), 0, kExtent, 2, two, 0, nullptr}, &b));
    EXPECT_EQ(b.Count(), 2 * a.Count());
    // Same input, same shuffled order.
    TArray<PathBuildSegment> c;
    ASSERT_TRUE(PathFloodTerrain({0, false, m.width, m.height, m.heights.data(), 0, kExtent, 2, two, 0, nullptr}, &c));
    ASSERT_EQ(b.Count(), c.Count());
    EXPECT_EQ(memcmp(b.Data(), c.Data(), b.Count() * sizeof(PathBuildSegment)), 0);
}

TEST(PathFlood, LoopThatSimplifiesBelowFourVerticesGivesNoSegments) {
    const float start[] = {600, 600};
    const auto count = [&](const GenMap& m) {
        TArray<PathBuildSegment> out;
        EXPECT_TRUE(
            PathFloodTerrain({0, false, m.width, m.height, m.heights.data(), 0, kExtent, 1, start, 0, nullptr}, &out));
        return out.Count();
    };
    const GenMap open = Field(0);
    // Three samples at z = 41 block exactly one triangle (all its corners below 40):
    // the hole's loop has three edges and simplifies away.
    GenMap bump = Field(0);
    Raise(&bump, 30, 31, 30, 30, 41);
    Raise(&bump, 30, 30, 31, 31, 41);
    // A pit's loop stays.
    GenMap pit = Field(0);
    Raise(&pit, 30, 33, 30, 33, 200);
    EXPECT_EQ(count(bump), count(open));
    EXPECT_GT(count(pit), count(open));
}

TEST(PathFlood, OddPortalLineCountFailsWithALine) {
    GenMap m = Field(0);
    const float start[] = {600, 600}, lines[] = {100, 100, 200, 200, 300, 300};
    LogLines log(2);
    TArray<PathBuildSegment> out;
    EXPECT_FALSE(PathFloodTerrain({0, false, m.width, m.height, m.heights.data(), 0, kExtent, 1, start, 3, lines}, &out));
    EXPECT_EQ(log.Count("PathFloodTerrain: odd number of portal-line points (3)"), 1);
}

TEST(PathFloodGrid, OneCellWideTrapezoidMarksTwoCellsPerRowAndStaysInTheGrid) {
    GenMap m = Field(0);
    // A closed corridor one cell wide: x 960..1056, y 1920..3840.
    m.walls = {{{960, 1920}, {1056, 1920}, {1056, 3840}, {960, 3840}, {960, 1920}}};
    m.collision = WriteCollision(m.walls);
    m.starts = {1008, 2880};
    PathGuard g{BuildAndImport(m)};
    ASSERT_NE(g.path, nullptr);
    ASSERT_EQ(g.path->data->planes[0].trapezoids.Count(), 1u);
    for (const uint32_t columns : {63u, 11u}) {
        SCOPED_TRACE(columns);
        // 11 columns: the corridor is the last column, its second cell would be the next row's first.
        TArray<uint8_t> grid;
        grid.SetCount(columns * 63, false);
        for (uint8_t& v : grid) v = 1;
        PathFloodGridFill(g.path, 0, kExtent, columns, 63, grid.Data());
        const uint32_t top = uint32_t((kExtent - 3840) / 96), bottom = uint32_t((kExtent - 1920) / 96);
        for (uint32_t r = 0; r < 63; ++r)
            for (uint32_t c = 0; c < columns; ++c) {
                const bool marked = r >= top && r + 1 < bottom && (c == 10 || c == 11);
                EXPECT_EQ(grid[r * columns + c], marked ? 0 : 1) << c << "," << r;
            }
    }
}

}  // namespace
