#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "base/geom/grid.h"
#include "base/geom/grid_polygon.h"
#include "support/fatal.h"

namespace {

using Cells = std::vector<std::pair<uint32_t, uint32_t>>;  // (column, row)

// A 4 x 4 grid of unit cells over [0, 4] x [0, 4]; row 0 is the top (y 3..4).
constexpr WorldRect kGrid{0, 0, 4, 4};
const float kInf = INFINITY;

Cells Walk(GridRay* ray, bool started, size_t limit = 64) {
    Cells out;
    if (!started) return out;
    out.push_back({ray->column, ray->row});
    while (out.size() < limit && GridRayNextCell(ray)) out.push_back({ray->column, ray->row});
    return out;
}

struct RayCase {
    const char* name;
    Vec2 point, dir;
    float length;
    Cells cells;  // empty: the start fails
};

class GridRayWalkTest : public ::testing::TestWithParam<RayCase> {};

TEST_P(GridRayWalkTest, VisitsCellsInOrder) {
    const RayCase& c = GetParam();
    GridRay ray;
    GridRayInit(&ray, kGrid, 4, 4);
    EXPECT_EQ(Walk(&ray, GridRayStart(&ray, c.point, c.dir, c.length)), c.cells);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridRayWalkTest,
    ::testing::Values(
        // Through corners the vertical step comes first: (0,1) -> (0,0) -> (1,0), then out the top.
        RayCase{"DiagonalThroughCorners", {0.5f, 2.5f}, {1, 1}, kInf, {{0, 1}, {0, 0}, {1, 0}}},
        RayCase{"DiagonalDownLeft", {2.5f, 1.5f}, {-1, -1}, kInf, {{2, 2}, {2, 3}, {1, 3}}},
        RayCase{"HorizontalRight", {0.5f, 0.5f}, {1, 0}, kInf, {{0, 3}, {1, 3}, {2, 3}, {3, 3}}},
        RayCase{"HorizontalLeft", {3.5f, 2.5f}, {-1, 0}, kInf, {{3, 1}, {2, 1}, {1, 1}, {0, 1}}},
        RayCase{"VerticalUp", {1.5f, 0.2f}, {0, 1}, kInf, {{1, 3}, {1, 2}, {1, 1}, {1, 0}}},
        RayCase{"VerticalDown", {2.5f, 3.9f}, {0, -1}, kInf, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
        RayCase{"LengthEndsInsideACell", {0.5f, 0.5f}, {1, 0}, 1.7f, {{0, 3}, {1, 3}, {2, 3}}},
        RayCase{"LengthEndsOnABorder", {0.5f, 0.5f}, {1, 0}, 1.5f, {{0, 3}, {1, 3}, {2, 3}}},
        RayCase{"ZeroDirectionInside", {1.5f, 1.5f}, {0, 0}, 0.0f, {{1, 2}}},
        RayCase{"FromOutsideEntersLeft", {-2.0f, 1.5f}, {1, 0}, kInf, {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        RayCase{"FromOutsideEntersTop", {2.5f, 9.0f}, {0, -1}, kInf, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
        RayCase{"FromOutsideTooShort", {-2.0f, 1.5f}, {1, 0}, 1.5f, {}},
        RayCase{"FromOutsideMisses", {-2.0f, 1.5f}, {-1, 0}, kInf, {}},
        RayCase{"FromOutsidePassesBy", {-1.0f, 5.0f}, {1, 0.1f}, kInf, {}},
        RayCase{"ZeroDirectionOutside", {5.0f, 1.0f}, {0, 0}, 0.0f, {}},
        RayCase{"NaNPoint", {NAN, 1.0f}, {1, 0}, kInf, {}},
        // A point on the far border belongs to the last cell.
        RayCase{"OnFarBorder", {4.0f, 0.5f}, {-1, 0}, kInf, {{3, 3}, {2, 3}, {1, 3}, {0, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridRay, ZeroLengthSegmentYieldsOneCell) {
    GridRay ray;
    GridRayInit(&ray, kGrid, 4, 4);
    ASSERT_TRUE(GridRayStartSegment(&ray, {2.5f, 0.5f}, {2.5f, 0.5f}));
    EXPECT_EQ(ray.column, 2u);
    EXPECT_EQ(ray.row, 3u);
    EXPECT_FALSE(GridRayNextCell(&ray));
    EXPECT_FALSE(GridRayStartSegment(&ray, {5.0f, 5.0f}, {5.0f, 5.0f}));
}

TEST(GridRay, SegmentStopsAtItsEnd) {
    GridRay ray;
    GridRayInit(&ray, {100, 200, 500, 600}, 8, 8);  // 50-unit cells
    const Cells got = Walk(&ray, GridRayStartSegment(&ray, {20, 225}, {180, 225}));
    EXPECT_EQ(got, (Cells{{0, 7}, {1, 7}}));
    EXPECT_FLOAT_EQ(ray.pos.x, 150.0f);  // stopped on the last border crossed
}

TEST(GridRay, ClipRangeLimitsTheWalkUntilReinit) {
    GridRay ray;
    GridRayInit(&ray, kGrid, 4, 4);
    // Clip to columns 1..2 and rows 1..2; a ray along row 2 starting at column 0 is outside.
    const WorldRect clip{1.2f, 1.2f, 2.8f, 2.8f};
    EXPECT_FALSE(GridRayStartClipped(&ray, {0.5f, 1.5f}, {1, 0}, clip));
    EXPECT_EQ(Walk(&ray, GridRayStartClipped(&ray, {1.5f, 1.5f}, {1, 0}, clip)), (Cells{{1, 2}, {2, 2}}));
    EXPECT_TRUE(std::isinf(ray.remaining));
    // The clip stays for later starts...
    EXPECT_EQ(Walk(&ray, GridRayStart(&ray, {1.5f, 2.5f}, {0, -1}, kInf)), (Cells{{1, 1}, {1, 2}}));
    // ...and a clip rectangle far outside the grid starts nothing.
    EXPECT_FALSE(GridRayStartClipped(&ray, {1.5f, 1.5f}, {1, 0}, {1e30f, 1e30f, 2e30f, 2e30f}));
    GridRayInit(&ray, kGrid, 4, 4);
    EXPECT_EQ(Walk(&ray, GridRayStart(&ray, {1.5f, 2.5f}, {0, -1}, kInf)).size(), 3u);
}

TEST(GridRay, CellRectFollowsTheWalk) {
    GridRay ray;
    GridRayInit(&ray, {-8, -8, 8, 8}, 4, 4);  // 4-unit cells
    ASSERT_TRUE(GridRayStart(&ray, {-7, 7}, {1, 0}, kInf));
    ASSERT_TRUE(GridRayNextCell(&ray));
    WorldRect r;
    GridRayCellRect(&ray, &r);
    EXPECT_EQ(r.x0, -4.0f);
    EXPECT_EQ(r.x1, 0.0f);
    EXPECT_EQ(r.y0, 4.0f);
    EXPECT_EQ(r.y1, 8.0f);
}

// Random segments on a grid that is not square: every step goes to a side
// neighbour, the walk starts in the start's cell and ends in the end's cell, and
// (no corner being hit exactly) it visits |dc| + |dr| + 1 cells.
TEST(GridRay, RandomSegmentsStepToNeighbours) {
    GridRay ray;
    const WorldRect rect{-300, 50, 700, 650};
    GridRayInit(&ray, rect, 10, 6);  // 100 x 100 cells
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> ux(-299.f, 699.f), uy(51.f, 649.f);
    const auto cellOf = [&](Vec2 v) {
        return std::pair<uint32_t, uint32_t>(static_cast<uint32_t>((v.x - rect.x0) / 100.f),
                                             static_cast<uint32_t>((rect.y1 - v.y) / 100.f));
    };
    for (int i = 0; i < 2000; ++i) {
        const Vec2 a{ux(rng), uy(rng)}, b{ux(rng), uy(rng)};
        const Cells cells = Walk(&ray, GridRayStartSegment(&ray, a, b));
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cells.front(), cellOf(a));
        EXPECT_EQ(cells.back(), cellOf(b)) << i;
        for (size_t k = 1; k < cells.size(); ++k) {
            const int dc = int(cells[k].first) - int(cells[k - 1].first);
            const int dr = int(cells[k].second) - int(cells[k - 1].second);
            ASSERT_EQ(std::abs(dc) + std::abs(dr), 1) << i;
        }
        const auto ca = cellOf(a), cb = cellOf(b);
        EXPECT_EQ(cells.size(), size_t(std::abs(int(ca.first) - int(cb.first)) +
                                       std::abs(int(ca.second) - int(cb.second)) + 1)) << i;
    }
}

// Broken floats (from outside data) end the walk or fail the start; they never
// reach a fatal conversion check, and every reported cell lies in the grid.
TEST(GridRay, HostileCoordinatesNeverFail) {
    GridRay ray;
    GridRayInit(&ray, {-300, 50, 700, 650}, 10, 6);
    const float specials[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f, -0.0f, 700.0f, 650.0f, -300.0f};
    std::mt19937 rng(5);
    const auto pick = [&]() -> float {
        if (rng() % 3 == 0) return specials[rng() % std::size(specials)];
        return std::uniform_real_distribution<float>(-2000.f, 2000.f)(rng);
    };
    for (int i = 0; i < 5000; ++i) {
        bool started;
        if (i % 3 == 0)
            started = GridRayStartSegment(&ray, {pick(), pick()}, {pick(), pick()});
        else if (i % 3 == 1)
            started = GridRayStart(&ray, {pick(), pick()}, {pick(), pick()}, pick());
        else
            started = GridRayStartClipped(&ray, {pick(), pick()}, {pick(), pick()}, {pick(), pick(), pick(), pick()});
        for (const auto& [column, row] : Walk(&ray, started, 40)) {
            ASSERT_LT(column, 10u);
            ASSERT_LT(row, 6u);
        }
        if (i % 3 == 2) GridRayInit(&ray, {-300, 50, 700, 650}, 10, 6);  // clip off again
    }
}

// ---- Polygon tests ---------------------------------------------------------

struct WindingCase {
    const char* name;
    Vec2 point;
    int winding;  // about the counter-clockwise square (0,0)-(10,10)
};

class PolygonWindingTest : public ::testing::TestWithParam<WindingCase> {};

TEST_P(PolygonWindingTest, CounterClockwiseSquare) {
    const Vec2 ccw[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const Vec2 cw[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const WindingCase& c = GetParam();
    EXPECT_EQ(PolygonWinding(c.point, ccw, 4), c.winding);
    EXPECT_EQ(PolygonWinding(c.point, cw, 4), -c.winding);
    TArray<Vec2> poly;
    for (int i = 0; i < 4; ++i) poly.Add(ccw[i]);
    EXPECT_EQ(PointInPolygon(c.point, poly), c.winding != 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PolygonWindingTest,
                         ::testing::Values(WindingCase{"Inside", {5, 5}, 1},
                                           WindingCase{"InsideNearLeftEdge", {1.5f, 9}, 1},
                                           WindingCase{"OutsideRight", {15, 5}, 0},
                                           WindingCase{"OutsideAbove", {5, 12}, 0},
                                           // Exactly on an edge line, or within a unit of it
                                           // (cross value truncated to 0): the edge adds nothing.
                                           WindingCase{"OnRightEdge", {10, 5}, 0},
                                           WindingCase{"WithinAUnitOfRightEdge", {9.95f, 5}, 0},
                                           WindingCase{"OnLeftEdgeRightEdgeStillCounts", {0, 5}, 1},
                                           WindingCase{"LowerCornerCounts", {5, 0}, 1},
                                           WindingCase{"UpperEdgeExcluded", {5, 10}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Polygon, DoubleLoopWindsTwice) {
    // A triangle traced twice around the origin region.
    const Vec2 v[] = {{0, 0}, {30, 0}, {0, 30}, {0, 0}, {30, 0}, {0, 30}, {0, 0}};
    EXPECT_EQ(PolygonWinding({5, 5}, v, 6), 2);
}

TEST(Polygon, EmptyPolygonIsFatalAndOneVertexIsOutside) {
    TArray<Vec2> poly;
    EXPECT_FATAL(PointInPolygon({0, 0}, poly), nullptr);
    poly.Add({1, 1});
    EXPECT_FALSE(PointInPolygon({1, 1}, poly));
}

TEST(Polygon, PointSetBounds) {
    const Vec2 pts[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}};
    Vec2 centre;
    float r2 = -1;
    PointSetBounds(pts, 5, &centre, &r2);
    EXPECT_FLOAT_EQ(centre.x, 1.0f);
    EXPECT_FLOAT_EQ(centre.y, 1.0f);
    EXPECT_FLOAT_EQ(r2, 2.0f);
    PointSetBounds(pts + 4, 1, &centre, &r2);
    EXPECT_EQ(r2, 0.0f);
    EXPECT_FATAL(PointSetBounds(pts, 0, &centre, &r2), nullptr);
}

}  // namespace
