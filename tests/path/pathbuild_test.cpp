/*
 * Tests the path build at two levels. The gather tests hand points and starts straight to
 * PathDataGather and look at seeds, segments and log lines. The build tests generate a map, bloat
 * it into a chunk, import that and query the trapezoids by point lookup, by walking links and
 * against the generator's own geometry. Builds that must fail are told apart by the lines they
 * log.
 */
#include "path/pathbuild/pathbuild.h"

#include <gtest/gtest.h>

#include "path/pathbuild/pathdata.h"
#include "path/pathcheck.h"
#include "support/loglines.h"

namespace {


TEST(PathGather, StartPositionRoundsToASeedOnTheFourUnitGrid) {
    // Two x, y pairs. The expected seeds rule out flooring: -5.5 must give -4, where a floor to
    // the grid would give -8.
    const float starts[] = {5.5f, -5.5f, 130000.4f, -9.0f};
    const PathSourcePoint pts[] = {{0, 0, 0, 0, 0, 0, 0}, {0, 100, 0, 0, PathSourceEnd, 0, 0}};
    PathGatherInput in;
    in.startCount = 2;
    in.starts = starts;
    in.points = pts;
    in.pointCount = 2;
    PathGathered g;
    ASSERT_TRUE(PathDataGather(in, &g));
    ASSERT_EQ(g.seeds.Count(), 2u);
    EXPECT_EQ(g.seeds[0].x, 4);
    EXPECT_EQ(g.seeds[0].y, -4);
    EXPECT_EQ(g.seeds[1].x, 130000);
    EXPECT_EQ(g.seeds[1].y, -8);
    ASSERT_EQ(g.segments.Count(), 1u);
    EXPECT_EQ(g.segments[0].uy, 100);  // oriented: the upper endpoint first
}

TEST(PathGather, RefusesWhatCannotMakeAPathMap) {
    const PathSourcePoint line[] = {{0, 0, 0, 0, 0, 0, 0}, {0, 100, 0, 0, PathSourceEnd, 0, 0}};
    const PathSourcePoint same[] = {{7, 7, 0, 0, 0, 0, 0}, {7, 7, 0, 0, PathSourceEnd, 0, 0}};
    // Each chain is valid alone; only the order, plane 1 before plane 0, is at fault.
    const PathSourcePoint backwards[] = {{0, 0, 0, 1, 0, 0, 0}, {0, 9, 0, 1, PathSourceEnd, 0, 0},
                                         {0, 0, 0, 0, 0, 0, 0}, {0, 9, 0, 0, PathSourceEnd, 0, 0}};
    // 131071 is the limit itself and must be refused, as the range is open. NaN compares false
    // with everything, so a check that only asks whether a value is too large or too small would
    // let it through.
    const float inside[] = {0, 0}, outside[] = {131071, 0}, nan[] = {std::nanf(""), 0};
    struct Case {
        const char* line;
        const PathSourcePoint* points;
        uint32_t count;
        const float* start;
    } cases[] = {
        {"PathDataGather: no path segments", nullptr, 0, inside},
        {"Degenerate pathing segment at (7, 7)", same, 2, inside},
        {"PathDataGather: a start position lies outside (-131071, 131071)", line, 2, outside},
        {"PathDataGather: a start position lies outside (-131071, 131071)", line, 2, nan},
        {"PathDataGather: source points out of plane order", backwards, 4, inside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LogLines log;
        PathGatherInput in;
        in.startCount = 1;
        in.starts = c.start;
        in.points = c.points;
        in.pointCount = c.count;
        PathGathered g;
        EXPECT_FALSE(PathDataGather(in, &g));
        EXPECT_EQ(log.Count(c.line), 1);
    }
}

TEST(PathBuild, RoomWithDoorBuildsImportsAndRepeatsByteForByte) {
    const GenMap m = GenerateMap(GenRoomWithDoor());
    ASSERT_EQ(m.walls[0].size(), 7u);  // the square in six segments
    std::vector<uint8_t> chunk, again;
    ASSERT_TRUE(GenBloat(m, &chunk));
    ASSERT_TRUE(GenBloat(m, &again));
    // Two builds of one map must match exactly, so uninitialised bytes or an order that depends on
    // addresses would show up here.
    EXPECT_EQ(chunk, again);
    // The guard takes the path before the null check, because a failing ASSERT returns from the
    // test and the path must still be destroyed.
    PathGuard g{GenImport(chunk)};
    ASSERT_NE(g.path, nullptr);
    ASSERT_EQ(g.path->data->planes.Count(), 1u);
    CheckPlane(g.path, 0, 750, 1500);
    // Both rooms are reached through the door.
    EXPECT_NE(FindTrapezoid(g.path, PathPosition{2250, 1500, 0, 0}), nullptr);
    EXPECT_EQ(FindTrapezoid(g.path, PathPosition{-200, 1500, 0, 0}), nullptr);
    CheckLocation(g.path, m, 10000, 7);
}

TEST(PathBuild, GeneratedMapsHoldTheirInvariants) {
    // Totals over all seeds, checked at the end so that the loop cannot pass without having met
    // diamonds and prop planes.
    uint32_t slanted = 0, planes = 0;
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        SCOPED_TRACE(seed);
        GenOptions o;
        o.seed = seed;
        // The differing moduli vary the options against each other while keeping each seed
        // repeatable. Seed 7 gives 2 columns, 1 row, rooms of 1800 x 1400, no boxes, 3 diamonds
        // and 1 prop plane.
        o.roomCols = 1 + seed % 3;
        o.roomRows = 1 + (seed / 3) % 2;
        o.roomW = 1200 + int32_t(seed % 4) * 200;
        o.roomH = 1100 + int32_t(seed % 5) * 150;
        o.boxes = seed % 7;
        o.diamonds = seed % 4;
        o.propPlanes = seed % 3;
        const GenMap m = GenerateMap(o);
        for (const GenBox& b : m.boxes) slanted += b.diamond;
        planes += uint32_t(m.props.size());
        std::vector<uint8_t> chunk;
        ASSERT_TRUE(GenBloat(m, &chunk));
        PathGuard g{GenImport(chunk)};
        ASSERT_NE(g.path, nullptr);
        // Plane 0 is the ground and prop i becomes plane i + 1, so the count is one more than the
        // props.
        ASSERT_EQ(g.path->data->planes.Count(), 1 + m.props.size());
        CheckPlane(g.path, 0, m.starts[0], m.starts[1]);
        for (uint32_t i = 0; i < m.props.size(); ++i) {
            const GenBox& b = m.props[i];
            CheckPlane(g.path, i + 1, float(b.x0 + b.x1) / 2, float(b.y0 + b.y1) / 2);
        }
        CheckLocation(g.path, m, 400, seed);
        TArray<uint8_t> planes;
        TArray<PathBuildStats> stats;
        ASSERT_TRUE(GenBuildPlanes(m, &planes, &stats));
        // A trapezoidal map of n segments that do not cross has at most 3n + 1 trapezoids, so 10
        // pieces allow 31.
        for (const PathBuildStats& s : stats) EXPECT_LE(s.maxTraps, 3 * s.pieces + 1);
    }
    EXPECT_GT(slanted, 30u);
    EXPECT_GT(planes, 30u);
}

// Rooms of 1500 x 1200 in a grid, one door of the given width in each inner wall.
GenOptions Rooms(uint32_t cols, uint32_t rows, int32_t door) {
    GenOptions o;
    o.roomCols = cols;
    o.roomRows = rows;
    o.roomW = 1500;
    o.roomH = 1200;
    // A width of 0 gives walls without any opening, which the closed-wall test relies on.
    o.door = door;
    return o;
}

TEST(PathBuild, ClosedWallsSeparateRoomsInEveryDirection) {
    // Walls without doors: only the start's room may be reached, whichever way the
    // wall runs. Points beside a wall on the far side must not be located.
    struct Case {
        uint32_t cols, rows;
    } cases[] = {{1, 2}, {2, 1}, {2, 2}, {3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows);
        const GenMap m = GenerateMap(Rooms(c.cols, c.rows, 0));
        std::vector<uint8_t> chunk;
        ASSERT_TRUE(GenBloat(m, &chunk));
        PathGuard g{GenImport(chunk)};
        ASSERT_NE(g.path, nullptr);
        for (uint32_t col = 0; col < c.cols; ++col)
            for (uint32_t row = 0; row < c.rows; ++row) {
                const float x0 = float(col * 1500), y0 = float(row * 1200);
                const bool home = col == 0 && row == 0;
                // The room's centre and one point a single unit inside each of its four walls,
                // where a leak through a wall would show first.
                const float probes[][2] = {{x0 + 750, y0 + 600}, {x0 + 750, y0 + 1}, {x0 + 750, y0 + 1199},
                                           {x0 + 1, y0 + 600}, {x0 + 1499, y0 + 600}};
                for (const auto& p : probes) {
                    SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
                    EXPECT_EQ(FindTrapezoid(g.path, PathPosition{p[0], p[1], 0, 0}) != nullptr, home);
                }
            }
    }
}

TEST(PathBuild, HorizontalWallIsCrossedOnlyThroughItsDoor) {
    // Two rooms one above the other, a door at x 650..850 in the wall at y 1200. Every
    // chain of links from below the wall to above it (through zero-height trapezoids
    // on the wall) must cross within the door.
    const GenMap m = GenerateMap(Rooms(1, 2, 200));
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(GenBloat(m, &chunk));
    PathGuard g{GenImport(chunk)};
    ASSERT_NE(g.path, nullptr);
    uint32_t crossings = 0;
    // lo and hi bound the x range still open after all links followed so far.
    struct Step {
        const PathTrapezoid* t;
        float lo, hi;
    };
    for (const PathTrapezoid& start : g.path->data->planes[0].trapezoids) {
        // Start from trapezoids that touch the wall from below. Those with yLower also at 1200 are
        // the flat ones on the wall, which the walk passes through instead.
        if (start.yUpper != 1200 || start.yLower == 1200) continue;
        std::vector<Step> stack{{&start, start.xUpperLeft, start.xUpperRight}};
        // The step limit ends the walk even if faulty links form a cycle.
        for (uint32_t guard = 0; !stack.empty() && guard < 1000; ++guard) {
            const Step s = stack.back();
            stack.pop_back();
            for (const PathTrapezoid* u : {s.t->upperLeft, s.t->upperRight}) {
                if (!u) continue;
                // Narrow the range to what both edges share: an open range of 0..1500 meeting a
                // lower edge of 650..850 leaves 650..850.
                const float lo = std::max({s.lo, s.t->xUpperLeft, u->xLowerLeft});
                const float hi = std::min({s.hi, s.t->xUpperRight, u->xLowerRight});
                // Edges that meet in a single point, or not at all, are no passage.
                if (hi <= lo) continue;
                // Still on the wall line, so carry the narrowed range upwards; only a trapezoid
                // that rises above 1200 counts as a crossing.
                if (u->yUpper == 1200) {
                    stack.push_back({u, lo, hi});
                    continue;
                }
                ++crossings;
                // One unit of slack on each side of the door allows for rounding in the edges.
                EXPECT_GE(lo, 649.f);
                EXPECT_LE(hi, 851.f);
            }
        }
    }
    EXPECT_GT(crossings, 0u);
}

TEST(PathBuild, PropPlaneWithItsSeedOutsideEveryLoopFails) {
    GenOptions o = GenRoomWithDoor();
    o.propPlanes = 1;
    GenMap m = GenerateMap(o);
    ASSERT_EQ(m.props.size(), 1u);
    PathSourcePoint& seed = m.propPoints.back();
    ASSERT_EQ(seed.flags, PathSourceSeed);
    // Moves the seed 500 units right of the prop's box, so no loop encloses it.
    seed.x = float(m.props[0].x1 + 500);
    LogLines log(2);
    std::vector<uint8_t> chunk;
    EXPECT_FALSE(GenBloat(m, &chunk));
    const std::vector<std::string> lines = log.Take();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Failure: Infinite trapezoid bounds");
    // Index 1 is the prop's plane, so the ground at index 0 did not cause the failure.
    EXPECT_EQ(lines[1], "Failed to build path map for map index 1");
}

TEST(PathBuild, PathablePropWithOnlyDegenerateSegmentsFailsTheBloat) {
    GenMap m = GenerateMap(GenRoomWithDoor());
    m.owners = {0, 0};
    // Three equal points on plane 1 form a chain whose two segments both have no length, leaving
    // the plane nothing to build from.
    for (int i = 0; i < 3; ++i)
        m.propPoints.push_back(PathSourcePoint{100, 100, 0, 1, i == 2 ? uint32_t(PathSourceEnd) : 0u, 0, 0});
    LogLines log;
    std::vector<uint8_t> chunk;
    EXPECT_FALSE(GenBloat(m, &chunk));
    const std::vector<std::string> lines = log.Take();
    // The pieces join into one line, so the missing space in "error.Check" is part of the expected
    // text.
    const std::string expected =
        "This map has 2 pathable props but only 1 pathing maps were built. This can happen when there are props that "
        "have nothing but degenerate pathing segments. Check for props that have been placed in ways that would "
        "invalidate their pathing.  For example a horizontal walkable plane that has been rotated making it vertical "
        "would cause this error.Check MapEdit.log for the locations of the degenerate pathing data.";
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Degenerate pathing segment at (100, 100)"), lines.end());
}

TEST(PathBuild, PlaneIndexThatSkipsOneFailsTheBloat) {
    GenOptions o = GenRoomWithDoor();
    o.propPlanes = 1;
    GenMap m = GenerateMap(o);
    // Renumbering plane 1 as 2 leaves index 1 without any points.
    for (PathSourcePoint& p : m.propPoints)
        if (p.plane == 1) p.plane = 2;
    m.owners = {0, 0};
    LogLines log(2);
    std::vector<uint8_t> chunk;
    EXPECT_FALSE(GenBloat(m, &chunk));
    // Only the first sentence is given here; the test above compares the full line.
    EXPECT_EQ(log.Count("This map has 2 pathable props but only 1 pathing maps were built."), 1);
}

}  // namespace
