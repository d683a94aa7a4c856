/*
 * Tries the straight segment first; if a box blocks it, builds walks round the corners of one box
 * at a time and keeps the shortest that crosses none of the boxes. Candidates hold the start point
 * so that each leg can be measured and tested, and the result leaves it out.
 */
#include "peer/gameroute.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether the segment a-b passes through the box's inside (touching its edge is not).
bool GameRouteCrosses(GameRolePoint a, GameRolePoint b, const GameRoleBox& box) {
    // t0 to t1 is the part of the segment, as fractions of its length, inside the box on both
    // axes. From (0,0) to (10,0), a box with x 4 to 6 and y -1 to 1 leaves 0.4 to 0.6: crossed.
    float t0 = 0, t1 = 1;
    const float d[2] = {b.x - a.x, b.y - a.y};
    const float lo[2] = {box.x0 - a.x, box.y0 - a.y}, hi[2] = {box.x1 - a.x, box.y1 - a.y};
    for (int k = 0; k < 2; ++k) {
        // Parallel to this axis's edges: dividing would fail, so the fixed coordinate alone
        // decides.
        if (d[k] == 0) {
            if (lo[k] >= 0 || hi[k] <= 0) return false;
            continue;
        }
        float u = lo[k] / d[k], v = hi[k] / d[k];
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
    }
    return t1 - t0 > 1e-6f;
}

bool GameRouteClear(const std::vector<GameRolePoint>& way, const std::vector<GameRoleBox>& boxes) {
    for (size_t i = 1; i < way.size(); ++i)
        for (const GameRoleBox& box : boxes)
            if (GameRouteCrosses(way[i - 1], way[i], box)) return false;
    return true;
}

float GameRouteLength(const std::vector<GameRolePoint>& way) {
    float sum = 0;
    for (size_t i = 1; i < way.size(); ++i) sum += std::hypot(way[i].x - way[i - 1].x, way[i].y - way[i - 1].y);
    return sum;
}

}  // namespace

std::vector<GameRolePoint> GameRoleRoute(GameRolePoint from, GameRolePoint to, const std::vector<GameRoleBox>& boxes,
                                         float margin) {
    if (GameRouteClear({from, to}, boxes)) return {to};
    std::vector<GameRolePoint> best;
    float bestLength = INFINITY;
    for (const GameRoleBox& box : boxes) {
        // The corners in order round the box, a margin out.
        const GameRolePoint c[4] = {{box.x0 - margin, box.y0 - margin},
                                    {box.x1 + margin, box.y0 - margin},
                                    {box.x1 + margin, box.y1 + margin},
                                    {box.x0 - margin, box.y1 + margin}};
        // Start at corner i and visit n corners; a turn of 3 steps backwards modulo 4, so i = 0, n
        // = 2 gives corners 0 and 3.
        for (int i = 0; i < 4; ++i)
            for (int n = 1; n <= 3; ++n)
                for (int turn : {1, 3}) {
                    std::vector<GameRolePoint> way{from};
                    for (int k = 0; k < n; ++k) way.push_back(c[(i + k * turn) % 4]);
                    way.push_back(to);
                    const float length = GameRouteLength(way);
                    if (length < bestLength && GameRouteClear(way, boxes)) {
                        best.assign(way.begin() + 1, way.end());
                        bestLength = length;
                    }
                }
    }
    // With no clear way the straight leg is returned, blocked or not, so the result is never
    // empty.
    return best.empty() ? std::vector<GameRolePoint>{to} : best;
}
