// Mutated path chunks: each byte flipped, each length cut short, and seeded random
// damage. The reader must refuse or accept whole, and the walks must stay in bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "path/pathbuild/pathflood.h"
#include "path/pathmap/pathlocate.h"
#include "path/pathmap/pathwalk.h"
#include "path/pathwriter.h"
#include "support/loglines.h"

namespace {

const uint32_t kGuid[4] = {1, 2, 3, 4};

// A refused import counts as a pass. An accepted one is put through the queries with their results
// ignored, so what can fail here is a crash, an out-of-bounds access or a walk that never ends.
// Plane 2 is past the last plane of either intact fixture, so out-of-range plane numbers are tried
// too.
void Exercise(const std::vector<uint8_t>& bytes) {
    PathComponent* path = PathImport(kGuid, static_cast<uint32_t>(bytes.size()), bytes.data(), nullptr);
    if (!path) return;
    const MapRect rect{-3072, -3072, 3072, 3072};
    for (uint32_t plane = 0; plane < 3; ++plane)
        for (float x : {-10.0f, 500.0f, 1030.0f})
            for (float y : {500.0f, 1000.0f}) {
                PathPosition out;
                PathLocateProject(path, {x, y, plane, 0}, &out);
                PathIsReachable(path, rect, {x, y, plane, 0});
            }
    // Routes and walks across whatever imported: bounded, never fatal.
    PathPosition route[8];
    // The second route swaps its end planes with the loop, running 0 to 1 and then 1 to 0. The
    // one-plane fixture therefore gets a start or a goal on a plane it does not have.
    for (uint32_t plane = 0; plane < 2; ++plane) {
        PathFindRoute(path, {500, 500, 0, 0}, {1030, 1000, plane, 0}, 1e6f, 8, route);
        PathFindRoute(path, {-10, 1000, plane, 0}, {500, 500, 1 - plane, 0}, 300, 8, route);
        PathMoveDirection(path, {500, 500, plane, 0}, 0.6f, 0.8f, 5000, false, 8, route);
        PathMoveDirection(path, {500, 500, plane, 0}, -1, 0, 5000, true, 8, route);
    }
    float hx, hy, hr;
    PathQueryObstacle(path, rect, 0, 0, 1, 1, 10, rect, &hx, &hy, &hr);
    PathDestroy(path);
}

// The first chunk is a bare single plane. The second adds a second plane, portals on both and
// obstacle data, so that damage can also land in those parts.
std::vector<std::vector<uint8_t>> Fixtures() {
    TestPathMap a;
    a.planes = {SquareRoom()};
    a.owners = {0};
    TestPathMap b;
    TestPlane p0 = SquareRoom(), p1 = SquareRoom();
    p0.list = {0};
    p0.portals = {{1, 0, 1, 3, 0}};
    p0.trapezoids[0].rightPortal = 0;
    p1.list = {0};
    p1.portals = {{1, 0, 0, 3, 0}};
    b.planes = {p0, p1};
    b.owners = {0, 4};
    // A 2 x 2 grid over the 2048-unit rectangle with one obstacle.
    b.obstacles = {2, 0, 2, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x43, 0, 0, 0x80, 0x43, 0, 0, 0x20, 0x41};
    return {WritePathChunk(a), WritePathChunk(b)};
}

TEST(PathHostile, FlipsCutsAndRandomDamageNeverCrash) {
    LogLines quiet;
    for (const std::vector<uint8_t>& good : Fixtures()) {
        Exercise(good);
        for (size_t i = 0; i < good.size(); ++i)
            for (uint8_t mask : {0x01, 0x80, 0xFF}) {
                // A fresh copy each time keeps the damage to one byte. A byte of 0x03, for
                // example, becomes 0x02, 0x83 and 0xFC under the three masks.
                std::vector<uint8_t> bad = good;
                bad[i] ^= mask;
                Exercise(bad);
            }
        // The bound leaves out the full length, so each strict prefix must be refused, from the
        // empty chunk to the one missing only its last byte.
        for (size_t n = 0; n < good.size(); ++n) {
            std::vector<uint8_t> cut(good.begin(), good.begin() + n);
            EXPECT_EQ(PathImport(kGuid, static_cast<uint32_t>(cut.size()), cut.data(), nullptr), nullptr) << n;
        }
        // The fixed seed, set again for each fixture, makes a failing round repeat on the next
        // run.
        std::mt19937 rng(101);
        for (int round = 0; round < 1500; ++round) {
            std::vector<uint8_t> bad = good;
            // One to four bytes are overwritten. Edits may hit the same byte or write the value
            // already there, so a round can leave the chunk valid and nothing is asserted about
            // the import.
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; ++e) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
            Exercise(bad);
        }
        quiet.Take();
    }
}

// Two trapezoids each other's upper neighbour, with edges that do not meet: every
// crossing finds the overlap broken, and the walk goes round until its bound.
TestPathMap HostileCycleMap() {
    TestPlane p;
    p.seeds = {500, 300};
    p.vertices = {0, 650};
    p.trapezoids = {TestTrapezoid{.ul = 1, .yUpper = 600, .yLower = 0, .xUpperLeft = 0, .xUpperRight = 1000,
                                  .xLowerLeft = 0, .xLowerRight = 1000},
                    TestTrapezoid{.ul = 0, .yUpper = 1000, .yLower = 700, .xUpperLeft = 0, .xUpperRight = 1000,
                                  .xLowerLeft = 0, .xLowerRight = 1000}};
    // The vertex at y 650 lies in the gap between the trapezoids (600 to 700), so this one node is
    // enough to tell them apart: y 300 belongs to trapezoid 0 and y 900 to trapezoid 1.
    p.rootKind = 1;
    p.points = {{0, kRefLeaf + 1, kRefLeaf + 0}};
    p.leaves = {0, 1};
    TestPathMap m;
    m.planes = {p};
    m.owners = {0};
    return m;
}

// Outside any event context (tools, the fuzzers) a broken map's walk logs, once.
TEST(PathHostile, BrokenWalksLogOneLineEachOutsideAnyEventContext) {
    const std::vector<uint8_t> bytes = WritePathChunk(HostileCycleMap());
    PathComponent* path = PathImport(kGuid, uint32_t(bytes.size()), bytes.data(), nullptr);
    // The chunk has to import, since the loop is in the neighbour links and only a walk can run
    // into it.
    ASSERT_NE(path, nullptr);
    LogLines log(1);
    PathPosition out[8];
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop);
        // From (500, 300) the direction reaches the upper edge at y 600 after 375 units, at x 725,
        // inside the trapezoid's width. So the walk meets the bad neighbour before a side wall,
        // with nearly all of its 1e6 units left.
        PathMoveDirection(path, {500, 300, 0, 0}, 0.6f, 0.8f, 1e6f, stop, 8, out);
        EXPECT_EQ(log.Count("PathDir:"), 1);
    }
    // Start and goal lie on opposite sides of the gap. The route only has to return; its result
    // and its log lines are not checked.
    PathFindRoute(path, {500, 300, 0, 0}, {500, 900, 0, 0}, 1e6f, 8, out);
    log.Take();
    PathDestroy(path);
}

// Trapezoid coordinates: never infinite or NaN, never far outside the map.
TEST(PathHostile, UnboundedTrapezoidsAreRefusedWithOneLine) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    struct Case {
        float yUpper, xLowerLeft;
        bool imports, fits;
    };
    // NaN and infinity must stop the import. Finite but huge values import and are turned down by
    // PathFitsRect, while a corner 900 units outside the 1000-unit rectangle still fits.
    const Case cases[] = {{1000, 0, true, true},      {nan, 0, false, false},     {1000, -inf, false, false},
                          {inf, 0, false, false},     {1e30f, 0, true, false},    {1000, -1e30f, true, false},
                          {1000, -900, true, true}};
    const MapRect rect{0, 0, 1000, 1000};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yUpper << " " << c.xLowerLeft);
        TestPathMap m;
        m.planes = {SquareRoom()};
        m.planes[0].trapezoids[0].yUpper = c.yUpper;
        m.planes[0].trapezoids[0].xLowerLeft = c.xLowerLeft;
        m.owners = {0};
        const std::vector<uint8_t> bytes = WritePathChunk(m);
        LogLines log(2);
        PathComponent* path = PathImport(kGuid, uint32_t(bytes.size()), bytes.data(), nullptr);
        ASSERT_EQ(path != nullptr, c.imports);
        if (path) {
            EXPECT_EQ(PathFitsRect(path, rect), c.fits);
        }
        // The single line comes from the import or from PathFitsRect, whichever refused; a map
        // that fits logs nothing.
        EXPECT_EQ(log.Take().size(), c.fits ? 0u : 1u);
        if (!path) continue;
        // The grid over such a plane is finished all the same.
        uint32_t dims[2];
        TArray<uint8_t> grid;
        PathFloodGrid(path, rect, dims, &grid);
        EXPECT_EQ(dims[0] * dims[1], grid.Count());
        PathDestroy(path);
    }
}

// A trapezoid reaching far past every side still clears exactly the grid's cells.
TEST(PathHostile, FloodGridOverAFarTrapezoidEnds) {
    TestPathMap m;
    m.planes = {SquareRoom()};
    TestTrapezoid& t = m.planes[0].trapezoids[0];
    // The values are finite and keep upper above lower and left below right, so the import accepts
    // them as it does the 1e30 case above.
    t.yUpper = 1e30f, t.yLower = -1e30f;
    t.xUpperLeft = t.xLowerLeft = -1e30f;
    t.xUpperRight = t.xLowerRight = 1e30f;
    m.owners = {0};
    const std::vector<uint8_t> bytes = WritePathChunk(m);
    PathComponent* path = PathImport(kGuid, uint32_t(bytes.size()), bytes.data(), nullptr);
    ASSERT_NE(path, nullptr);
    uint32_t dims[2];
    TArray<uint8_t> grid;
    PathFloodGrid(path, MapRect{-960, -960, 960, 960}, dims, &grid);
    // 1920 units at 96 per cell give 20 cells a side. The trapezoid covers them all, so each must
    // read 0, the value for open ground.
    EXPECT_EQ(dims[0], 20u);
    EXPECT_EQ(dims[1], 20u);
    for (uint32_t i = 0; i < grid.Count(); ++i) EXPECT_EQ(grid[i], 0) << i;
    PathDestroy(path);
}

}  // namespace
