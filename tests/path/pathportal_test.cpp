// Portals of the path build, on maps written as source data.
#include <gtest/gtest.h>

#include <algorithm>

#include "path/pathcheck.h"
#include "support/loglines.h"

namespace {

// One square room (0,0)-(3000,3000) on flat ground.
GenMap Room() {
    GenOptions o;
    o.roomCols = 1;
    o.roomRows = 1;
    o.roomW = 3000;
    o.roomH = 3000;
    GenMap m = GenerateMap(o);
    m.starts = {300, 300};
    return m;
}

PathSourcePoint Pt(float x, float y, uint32_t plane, uint32_t flags = 0, uint16_t id = 0, uint16_t target = 0) {
    return PathSourcePoint{x, y, 0, plane, flags, id, target};
}

void Rebuild(GenMap* m) { m->collision = WriteCollision(m->walls); }

// The run of trapezoids a portal lists, as [bottom, top] of their union.
void PortalExtent(const PathPortal& p, float* bottom, float* top) {
    *bottom = 1e30f;
    *top = -1e30f;
    for (uint32_t i = 0; i < p.trapezoidCount; ++i) {
        *bottom = std::min(*bottom, p.trapezoids[i]->yLower);
        *top = std::max(*top, p.trapezoids[i]->yUpper);
    }
}

TEST(PathPortals, PropPlaneIsTrimmedToTheSpanItsTargetRecorded) {
    GenMap m = Room();
    // The ground: a footprint [1000,2000]^2 whose left edge is a portal up only
    // from y 1000 to 1500, whose right edge is a portal up all along.
    m.propPoints = {Pt(1000, 2000, 0), Pt(1000, 1500, 0, 0x1C, 1, 1), Pt(1000, 1000, 0),
                    Pt(2000, 1000, 0, 0x1C, 2, 1), Pt(2000, 2000, 0), Pt(1000, 2000, 0, PathSourceEnd)};
    m.propLines = {1000, 1500, 1000, 1000, 2000, 1000, 2000, 2000};
    // Plane 1: the square with both side portals down, and its seed.
    m.propPoints.insert(m.propPoints.end(),
                        {Pt(1000, 2000, 1, 0x1C, 1, 0), Pt(1000, 1000, 1), Pt(2000, 1000, 1, 0x1C, 2, 0),
                         Pt(2000, 2000, 1), Pt(1000, 2000, 1, PathSourceEnd), Pt(1500, 1500, 1, PathSourceSeed)});
    m.owners = {0, 0};
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(GenBloat(m, &chunk));
    PathGuard g{GenImport(chunk)};
    ASSERT_NE(g.path, nullptr);
    ASSERT_EQ(g.path->data->planes.Count(), 2u);
    CheckPlane(g.path, 0, 300, 300);
    CheckPlane(g.path, 1, 1500, 1500);
    const PathPlane& p1 = g.path->data->planes[1];
    ASSERT_EQ(p1.portals.Count(), 2u);
    bool upperLost = false;
    for (const PathTrapezoid& t : p1.trapezoids) {
        if (t.leftPortal != kPathNoPortal) {
            EXPECT_LE(t.yUpper, 1500) << t.id;
        }
        if (t.yLower >= 1500 && t.xUpperLeft == 1000) upperLost = t.leftPortal == kPathNoPortal;
    }
    EXPECT_TRUE(upperLost);
    float bottom, top;
    PortalExtent(p1.portals[0], &bottom, &top);
    EXPECT_EQ(bottom, 1000);
    EXPECT_EQ(top, 1500);
    PortalExtent(p1.portals[1], &bottom, &top);
    EXPECT_EQ(bottom, 1000);
    EXPECT_EQ(top, 2000);
    // Each side portal found its partner on the other plane.
    for (const PathPortal& p : p1.portals) {
        ASSERT_NE(p.partner, nullptr);
        EXPECT_EQ(p.partner->plane, 0);
    }
}

TEST(PathPortals, DualSidedPortalOnItsOwnPlaneBecomesTwoRecords) {
    GenMap m = Room();
    // A collision portal open on its right-hand side going down: the smaller-x side.
    m.walls.push_back({{1500, 2000, 1}, {1500, 1000}});
    Rebuild(&m);
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(GenBloat(m, &chunk));
    PathGuard g{GenImport(chunk)};
    ASSERT_NE(g.path, nullptr);
    const PathPlane& p0 = g.path->data->planes[0];
    ASSERT_EQ(p0.portals.Count(), 2u);
    EXPECT_EQ(p0.portals[0].flags, 1);
    EXPECT_EQ(p0.portals[1].flags, 4);
    for (int k = 0; k < 2; ++k) {
        const PathPortal& p = p0.portals[k];
        ASSERT_GT(p.trapezoidCount, 0u);
        for (uint32_t i = 0; i < p.trapezoidCount; ++i) {
            const PathTrapezoid* t = p.trapezoids[i];
            // Side 0 lies left of the portal (its right side), side 1 right of it.
            EXPECT_EQ(k == 0 ? t->rightPortal : t->leftPortal, k);
        }
        EXPECT_EQ(p.partner, &p0.portals[1 - k]);
    }
    CheckPlane(g.path, 0, 300, 300);
}

TEST(PathPortals, DualSidedPortalToAnotherPlaneFailsThePlane) {
    GenOptions o;
    o.roomCols = 1;
    o.roomRows = 1;
    o.roomW = 3000;
    o.roomH = 3000;
    o.propPlanes = 1;
    GenMap m = GenerateMap(o);
    // A ground portal up to plane 1 with walkable ground on both sides.
    std::vector<PathSourcePoint> ground = {Pt(2500, 2800, 0, 0x1C, 9, 1), Pt(2500, 2600, 0, PathSourceEnd)};
    m.propPoints.insert(m.propPoints.begin(), ground.begin(), ground.end());
    LogLines log(2);
    std::vector<uint8_t> chunk;
    EXPECT_FALSE(GenBloat(m, &chunk));
    const std::vector<std::string> lines = log.Take();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Failure: Dual-sided portal singleton at (", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "Failed to build path map for map index 0");
}

TEST(PathPortals, PortalSideKeepsOnlyItsHighestContiguousRun) {
    GenMap m = Room();
    // A small closed box against the footprint's left edge cuts the walkable run
    // beside the portal in two.
    m.walls.push_back({{1000, 1600}, {900, 1600}, {900, 1400}, {1000, 1400}});
    Rebuild(&m);
    m.propPoints = {Pt(1000, 2000, 0, 0x1C, 1, 1), Pt(1000, 1000, 0), Pt(2000, 1000, 0), Pt(2000, 2000, 0),
                    Pt(1000, 2000, 0, PathSourceEnd)};
    m.propLines = {1000, 2000, 1000, 1000};
    m.propPoints.insert(m.propPoints.end(),
                        {Pt(1000, 2000, 1, 0x1C, 1, 0), Pt(1000, 1000, 1), Pt(2000, 1000, 1), Pt(2000, 2000, 1),
                         Pt(1000, 2000, 1, PathSourceEnd), Pt(1500, 1500, 1, PathSourceSeed)});
    m.owners = {0, 0};
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(GenBloat(m, &chunk));
    PathGuard g{GenImport(chunk)};
    ASSERT_NE(g.path, nullptr);
    const PathPlane& p0 = g.path->data->planes[0];
    ASSERT_EQ(p0.portals.Count(), 1u);
    float bottom, top;
    PortalExtent(p0.portals[0], &bottom, &top);
    EXPECT_EQ(top, 2000);
    EXPECT_EQ(bottom, 1600);
    // The part below the box still carries the portal on its side, outside the list.
    const PathTrapezoid* below = FindTrapezoid(g.path, PathPosition{990, 1200, 0, 0});
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->rightPortal, 0);
    // The plane above took the recorded run as its span.
    PortalExtent(g.path->data->planes[1].portals[0], &bottom, &top);
    EXPECT_EQ(top, 2000);
    EXPECT_EQ(bottom, 1600);
    CheckPlane(g.path, 0, 300, 300);
    CheckPlane(g.path, 1, 1500, 1500);
}

}  // namespace
