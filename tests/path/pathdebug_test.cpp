// The path map's debug display: which trapezoid edges are walls, the wall quads
// 100 units above and below the ground, geosets closed past 60000 indices, one
// 16-sided column per obstacle, recolouring, and release.
#include "path/pathmap/pathdebug.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/geom/grgeoset_internal.h"
#include "graphics/model/grmodel_internal.h"

namespace {

PathTrapezoid PdtTrap(float xul, float xur, float yu, float xll, float xlr, float yl, bool portals = false) {
    PathTrapezoid t{};
    t.leftPortal = t.rightPortal = portals ? 0 : kPathNoPortal;
    t.xUpperLeft = xul, t.xUpperRight = xur, t.yUpper = yu;
    t.xLowerLeft = xll, t.xLowerRight = xlr, t.yLower = yl;
    return t;
}

std::vector<PathDebugSegment> PdtWalls(const std::vector<PathTrapezoid>& traps) {
    PathPlane plane;
    for (const PathTrapezoid& t : traps) plane.trapezoids.Add(t);
    // Neighbours point into the plane's own array.
    for (uint32_t i = 0; i < traps.size(); ++i) {
        PathTrapezoid& t = plane.trapezoids[i];
        auto fix = [&](PathTrapezoid*& p) {
            if (p) p = plane.trapezoids.Data() + (p - traps.data());
        };
        fix(t.upperLeft), fix(t.upperRight), fix(t.lowerLeft), fix(t.lowerRight);
    }
    std::vector<PathDebugSegment> out;
    PathDebugWallSegments(plane, &out);
    return out;
}

bool PdtHas(const std::vector<PathDebugSegment>& s, float x0, float y0, float x1, float y1) {
    for (const PathDebugSegment& w : s)
        if (w.x0 == x0 && w.y0 == y0 && w.x1 == x1 && w.y1 == y1) return true;
    return false;
}

float PdtGround(float, float) { return 50.0f; }

struct PdtPath {
    PathComponent* path = new PathComponent;
    PdtPath() {
        path->data = new PathMapData;
        path->data->planes.Add(PathPlane{});
        PathSetDebugAltitudeSource(&PdtGround);
    }
    ~PdtPath() {
        PathDestroy(path);
        PathSetDebugAltitudeSource(nullptr);
    }
    PathPlane& Ground() { return path->data->planes[0]; }
};

}  // namespace

TEST(PathDebug, WallsOfALoneTrapezoidAreItsFourSides) {
    const auto w = PdtWalls({PdtTrap(10, 90, 100, 0, 100, 0)});
    ASSERT_EQ(w.size(), 4u);
    EXPECT_TRUE(PdtHas(w, 0, 0, 10, 100));      // left
    EXPECT_TRUE(PdtHas(w, 100, 0, 90, 100));    // right
    EXPECT_TRUE(PdtHas(w, 10, 100, 90, 100));   // upper
    EXPECT_TRUE(PdtHas(w, 0, 0, 100, 0));       // lower
}

TEST(PathDebug, SidesWithPortalsAreNoWalls) {
    const auto w = PdtWalls({PdtTrap(10, 90, 100, 0, 100, 0, true)});
    ASSERT_EQ(w.size(), 2u);
    EXPECT_TRUE(PdtHas(w, 10, 100, 90, 100));
    EXPECT_TRUE(PdtHas(w, 0, 0, 100, 0));
}

TEST(PathDebug, AnEdgeWithoutLengthBetweenPortalsGivesTheOppositeEdge) {
    // A triangle standing on its base, the apex at the top: no upper edge.
    const auto w = PdtWalls({PdtTrap(50, 50, 100, 0, 100, 0, true)});
    ASSERT_EQ(w.size(), 2u);
    for (const PathDebugSegment& s : w) EXPECT_TRUE(s.x0 == 0 && s.y0 == 0 && s.x1 == 100 && s.y1 == 0);
    // Without portals the apex's sides are walls and nothing stands in for the edge.
    const auto open = PdtWalls({PdtTrap(50, 50, 100, 0, 100, 0)});
    EXPECT_EQ(open.size(), 3u);
}

TEST(PathDebug, UpperNeighboursLeaveTheUncoveredPartsAsWalls) {
    // The lower trapezoid's upper edge 0..100; above it two at 10..40 and 60..100.
    std::vector<PathTrapezoid> t = {PdtTrap(0, 100, 100, 0, 100, 0, true), PdtTrap(10, 40, 200, 10, 40, 100, true),
                                    PdtTrap(60, 100, 200, 60, 100, 100, true)};
    t[0].upperLeft = &t[1], t[0].upperRight = &t[2];
    t[1].lowerLeft = &t[0], t[2].lowerLeft = &t[0];
    const auto w = PdtWalls(t);
    EXPECT_TRUE(PdtHas(w, 0, 100, 10, 100));   // before the first
    EXPECT_TRUE(PdtHas(w, 40, 100, 60, 100));  // between the two
    EXPECT_FALSE(PdtHas(w, 100, 100, 100, 100));
    EXPECT_TRUE(PdtHas(w, 0, 0, 100, 0));      // no lower neighbour
    EXPECT_FALSE(PdtHas(w, 0, 100, 100, 100)); // covered in part: never whole
    // The upper two: their upper edges only (portals at the sides, neighbours below).
    EXPECT_TRUE(PdtHas(w, 10, 200, 40, 200));
    EXPECT_TRUE(PdtHas(w, 60, 200, 100, 200));
    EXPECT_EQ(w.size(), 5u);
}

TEST(PathDebug, QuadsStandOnTheGroundAndGeosetsCloseAfterSixtyThousandIndices) {
    PdtPath p;
    // 2600 closed boxes: 10400 walls, 62400 indices; the first geoset closes at 60006.
    for (int i = 0; i < 2600; ++i) {
        const float x = float(i) * 10;
        p.Ground().trapezoids.Add(PdtTrap(x, x + 5, 5, x, x + 5, 0));
    }
    p.path->data->obstacles.obstacles.Add(PathObstacle{100, 200, 30});
    const uint32_t red = 0xFFFF0000;
    PathShowDebug(p.path, true, &red);
    ASSERT_NE(p.path->debugModel, nullptr);
    const GrModel* m = GrModelFromHandle(static_cast<Handle>(p.path->debugModel));
    ASSERT_EQ(m->parts.Count(), 3u);
    EXPECT_EQ(GrGeosetIndexCount(m->parts[0].geoset), 60006u);
    EXPECT_EQ(GrGeosetIndexCount(m->parts[1].geoset), 62400u - 60006u);
    // The first quad: the first box's left side, 100 above and below the ground at 50.
    const GrGeoset* g = m->parts[0].geoset;
    float v[4][5];
    ASSERT_GE(g->vertices->bytes.Count(), sizeof v);
    std::memcpy(v, g->vertices->bytes.Data(), sizeof v);
    const float want[4][3] = {{0, 0, 150}, {0, 0, -50}, {0, 5, -50}, {0, 5, 150}};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(v[k][c], want[k][c]) << k << " " << c;
    // The obstacle's column: 16 sides between the ground and 100 below it.
    const GrGeoset* column = m->parts[2].geoset;
    EXPECT_GE(GrGeosetVertexCount(column), 32u);
    // Shown again: the same model, recoloured; the render pass lists it; off releases it.
    void* before = p.path->debugModel;
    const uint32_t blue = 0xFF0000FF;
    PathShowDebug(p.path, true, &blue);
    EXPECT_EQ(p.path->debugModel, before);
    TArray<void*> list;
    PathRenderDebug(p.path, &list);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], before);
    PathShowDebug(p.path, false, nullptr);
    EXPECT_EQ(p.path->debugModel, nullptr);
    list.Truncate(0);
    PathRenderDebug(p.path, &list);
    EXPECT_EQ(list.Count(), 0u);
}

TEST(PathDebug, NothingWithoutPlanes) {
    PathComponent* path = new PathComponent;
    path->data = new PathMapData;
    const uint32_t red = 0xFFFF0000;
    PathShowDebug(path, true, &red);
    EXPECT_EQ(path->debugModel, nullptr);
    PathDestroy(path);
}
