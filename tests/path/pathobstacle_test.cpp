/*
 * Builds obstacle grids from placements, each a position and a radius, and checks the cells, the
 * byte format, the point test and the sweep on them. Reading takes the map rectangle as well as
 * the bytes, because the stored grid has to fit it. Refusals are checked by the return value and,
 * in several tests, by the log line too.
 */
#include "path/pathmap/pathobstacle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/loglines.h"

namespace {

// y runs from 0 downwards, so cell 0 is the corner at (0, 0). 3072 units make three cells of 1024
// each way.
const MapRect kRect{0, -3072, 3072, 0};

std::vector<uint8_t> Bytes(const TArray<uint8_t>& a) { return {a.begin(), a.end()}; }

TEST(PathObstacle, BuildWriteReadIsByteIdentical) {
    const PathPlacement placements[] = {{110, -100, 20}, {1024, -1024, 50}, {500, -500, 0}, {3000, -3000, 300}};
    PathObstacleGrid grid;
    PathObstacleBuild(kRect, 4, placements, &grid);
    EXPECT_EQ(grid.columns, 3u);
    EXPECT_EQ(grid.rows, 3u);
    // (1024,-1024) widened by 150 touches four cells; radius 0 adds nothing.
    EXPECT_EQ(grid.obstacles.Count(), 1u + 4u + 1u);
    TArray<uint8_t> first;
    ASSERT_TRUE(PathObstacleWrite(grid, &first));
    // Header and the first cell by hand: 3, 3, 6, then two records (both obstacles) at 0.
    const std::vector<uint8_t> head(first.begin(), first.begin() + 9);
    EXPECT_EQ(head, (std::vector<uint8_t>{3, 0, 3, 0, 6, 0, 2, 0, 0}));
    // 6 header bytes, nine cells of 3 bytes (a count byte and a 16-bit first index) and six
    // obstacles of three floats: 6 + 27 + 72 = 105.
    EXPECT_EQ(first.Count(), 6u + 9 * 3 + 6 * 12);

    MsCursor c = MsCursorOver(first.Data(), first.Count());
    PathObstacleGrid back;
    ASSERT_TRUE(PathObstacleRead(c, &kRect, &back));
    // The reader advances the caller's cursor and has to stop exactly at the end of its data.
    EXPECT_EQ(c.pos, c.end);
    TArray<uint8_t> second;
    ASSERT_TRUE(PathObstacleWrite(back, &second));
    EXPECT_EQ(Bytes(first), Bytes(second));
}

TEST(PathObstacle, ContainsIsStrictAndNeverOnTheEdge) {
    const PathPlacement placements[] = {{0, -100, 200}, {1500, -1500, 100}};
    PathObstacleGrid grid;
    PathObstacleBuild(kRect, 2, placements, &grid);
    EXPECT_FALSE(PathObstacleContains(grid, kRect, 0, -100));  // on the rectangle's edge
    EXPECT_TRUE(PathObstacleContains(grid, kRect, 1, -100));
    // 50 from the centre of a circle of radius 100; the next point is exactly 100 away and already
    // counts as outside.
    EXPECT_TRUE(PathObstacleContains(grid, kRect, 1500, -1450));
    EXPECT_FALSE(PathObstacleContains(grid, kRect, 1500, -1400));  // exactly on the circle
    EXPECT_FALSE(PathObstacleContains(grid, kRect, 2500, -2500));
}

TEST(PathObstacle, SweepFindsTheFirstContact) {
    const PathPlacement placements[] = {{110, -100, 20}};
    PathObstacleGrid grid;
    PathObstacleBuild(kRect, 1, placements, &grid);
    struct Case {
        const char* name;
        float sx, sy, dx, dy;
        float expected, hitX, hitRadius;
    };
    const float inf = INFINITY;
    // The mover's radius is 10, so contact comes at 30 from the centre: from x 10 the centre is
    // 100 away, giving 100 - 20 - 10 = 70. A start already inside that 30 gives 0 when heading in
    // and no contact when heading out, so a mover can leave. No contact is infinity in distance
    // and position, with radius 0.
    const Case cases[] = {
        {"approach", 10, -100, 1, 0, 70, 110, 20},
        {"inside towards centre", 100, -100, 1, 0, 0, 110, 20},
        {"inside moving away", 100, -100, -1, 0, inf, inf, 0},
        {"no direction", 10, -100, 0, 0, inf, inf, 0},
        {"passing by", 10, -200, 1, 0, inf, inf, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        float hx = 1, hy = 1, hr = 1;
        EXPECT_EQ(PathObstacleSweep(grid, kRect, tc.sx, tc.sy, tc.dx, tc.dy, 10, kRect, &hx, &hy, &hr), tc.expected);
        EXPECT_EQ(hx, tc.hitX);
        EXPECT_EQ(hr, tc.hitRadius);
        if (tc.expected == inf) {
            EXPECT_EQ(hy, inf);
        }
    }
}

TEST(PathObstacle, WriterRefusesWhatTheFormatCannotHold) {
    std::vector<PathPlacement> many(256, PathPlacement{500, -500, 5});
    PathObstacleGrid grid;
    PathObstacleBuild(kRect, 256, many.data(), &grid);
    LogLines log(2);
    TArray<uint8_t> out;
    EXPECT_FALSE(PathObstacleWrite(grid, &out));
    EXPECT_EQ(out.Count(), 0u);
    EXPECT_EQ(log.Count("PathObstacleWrite: cell 0 holds 256 obstacles"), 1);
    // A cell's count is one byte, so 255 is the largest that fits. The rebuild reuses the grid and
    // passes only because PathObstacleBuild replaces the old contents.
    many.resize(255);
    PathObstacleBuild(kRect, 255, many.data(), &grid);
    EXPECT_TRUE(PathObstacleWrite(grid, &out));
}

TEST(PathObstacle, ReaderRefusesBadCellsShortDataAndAForeignGrid) {
    const PathPlacement placements[] = {{110, -100, 20}};
    PathObstacleGrid grid;
    PathObstacleBuild(kRect, 1, placements, &grid);
    TArray<uint8_t> good;
    ASSERT_TRUE(PathObstacleWrite(grid, &good));
    {
        std::vector<uint8_t> bad = Bytes(good);
        bad[6 + 3 * 4 + 1] = 1;  // cell 4 says its record starts at 1 of 1
        bad[6 + 3 * 4] = 1;
        LogLines log(2);
        MsCursor c = MsCursorOver(bad.data(), bad.size());
        PathObstacleGrid back;
        EXPECT_FALSE(PathObstacleRead(c, &kRect, &back));
        EXPECT_EQ(log.Count("PathObstacleRead: cell 4 names obstacles 1+1 of 1"), 1);
    }
    {
        const MapRect other{0, 0, 5000, 5000};
        LogLines log(2);
        MsCursor c = MsCursorOver(good.Data(), good.Count());
        PathObstacleGrid back;
        EXPECT_FALSE(PathObstacleRead(c, &other, &back));
        EXPECT_EQ(log.Count("does not match the map rectangle"), 1);
    }
    // Every proper prefix of the 45 good bytes must fail: 6 header, 27 cell and 12 obstacle bytes,
    // so the cut falls inside each part in turn.
    for (uint32_t cut = 0; cut < good.Count(); ++cut) {
        MsCursor c = MsCursorOver(good.Data(), cut);
        PathObstacleGrid back;
        EXPECT_FALSE(PathObstacleRead(c, &kRect, &back)) << cut;
    }
}

// Radii from model files and zone scales: only finite positive ones make obstacles.
TEST(PathObstacle, BrokenRadiiAndPositionsAreRefusedWithOneLineEach) {
    const float inf = INFINITY, nan = std::nanf("");
    const PathPlacement bad[] = {{500, -500, -20}, {500, -500, nan}, {500, -500, inf}, {nan, -500, 20},
                                 {500, -inf, 20}};
    for (const PathPlacement& p : bad) {
        SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.radius);
        LogLines log(2);
        PathObstacleGrid grid;
        PathObstacleBuild(kRect, 1, &p, &grid);
        EXPECT_EQ(grid.obstacles.Count(), 0u);
        // A broken position is reported with the same line as a broken radius, so one text covers
        // all the cases.
        EXPECT_EQ(log.Count("PathObstacleBuild: placement 0 has radius"), 1);
    }
}

}  // namespace
