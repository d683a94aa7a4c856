// Checks that hold for every plane the path build writes, and a brute-force
// inside test for generated maps.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "path/pathgen.h"
#include "path/pathmap/pathlocate.h"

// Destroys an imported path map at the end of a scope.
struct PathGuard {
    PathComponent* path;
    ~PathGuard() {
        if (path) PathDestroy(path);
    }
};

// yLower <= yUpper, mutual neighbour links, every trapezoid reached from (x, y).
inline void CheckPlane(PathComponent* path, uint32_t plane, float x, float y) {
    ASSERT_LT(plane, path->data->planes.Count());
    PathPlane& p = path->data->planes[plane];
    for (const PathTrapezoid& t : p.trapezoids) {
        EXPECT_LE(t.yLower, t.yUpper) << "trapezoid " << t.id;
        for (const PathTrapezoid* u : {t.upperLeft, t.upperRight})
            if (u) {
                EXPECT_TRUE(u->lowerLeft == &t || u->lowerRight == &t) << "trapezoid " << t.id;
            }
        for (const PathTrapezoid* d : {t.lowerLeft, t.lowerRight})
            if (d) {
                EXPECT_TRUE(d->upperLeft == &t || d->upperRight == &t) << "trapezoid " << t.id;
            }
    }
    PathTrapezoid* start = FindTrapezoid(path, PathPosition{x, y, plane, 0});
    ASSERT_NE(start, nullptr);
    std::vector<const PathTrapezoid*> stack{start};
    std::vector<bool> seen(path->data->trapezoidTotal, false);
    seen[start->id] = true;
    uint32_t reached = 0;
    while (!stack.empty()) {
        const PathTrapezoid* t = stack.back();
        stack.pop_back();
        ++reached;
        for (const PathTrapezoid* n : {t->upperLeft, t->upperRight, t->lowerLeft, t->lowerRight})
            if (n && !seen[n->id]) {
                seen[n->id] = true;
                stack.push_back(n);
            }
    }
    EXPECT_EQ(reached, p.trapezoids.Count());
}

inline float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return float(std::hypot(px - (ax + t * dx), py - (ay + t * dy)));
}

// Whether a point is closer than 0.01 to a wall of the generated map.
inline bool NearWall(const GenMap& m, float x, float y) {
    for (const TestCollLine& l : m.walls)
        for (size_t i = 0; i + 1 < l.size(); ++i)
            if (SegmentDistance(x, y, float(l[i].x), float(l[i].y), float(l[i + 1].x), float(l[i + 1].y)) < 0.01f)
                return true;
    for (const GenBox& b : m.props) {
        const float c[5][2] = {{float(b.x0), float(b.y0)}, {float(b.x1), float(b.y0)}, {float(b.x1), float(b.y1)},
                               {float(b.x0), float(b.y1)}, {float(b.x0), float(b.y0)}};
        for (int i = 0; i < 4; ++i)
            if (SegmentDistance(x, y, c[i][0], c[i][1], c[i + 1][0], c[i + 1][1]) < 0.01f) return true;
    }
    return false;
}

// The ground of a generated map on flat terrain: inside the rooms and no box.
inline bool OnGround(const GenMap& m, float x, float y) {
    if (!m.rooms.Inside(x, y)) return false;
    for (const GenBox& b : m.boxes)
        if (b.Inside(x, y)) return false;
    return true;
}

// Random points over the rooms and a band around them: located exactly when inside.
inline void CheckLocation(PathComponent* path, const GenMap& m, uint32_t count, uint32_t seed) {
    LcgGen rng;
    LcgSeed(&rng, seed);
    const float x0 = float(m.rooms.x0) - 300, x1 = float(m.rooms.x1) + 300;
    const float y0 = float(m.rooms.y0) - 300, y1 = float(m.rooms.y1) + 300;
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = x0 + (x1 - x0) * LcgFloat(&rng), y = y0 + (y1 - y0) * LcgFloat(&rng);
        if (NearWall(m, x, y)) continue;
        const bool located = FindTrapezoid(path, PathPosition{x, y, 0, 0}) != nullptr;
        if (located != OnGround(m, x, y) && ++wrong <= 5)
            ADD_FAILURE() << "(" << x << ", " << y << ") located " << located;
    }
    EXPECT_EQ(wrong, 0u);
}
