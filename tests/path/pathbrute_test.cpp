// Routes against exact shortest paths: a visibility graph over the wall corners of
// generated maps, searched with Dijkstra.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <queue>
#include <vector>

#include "base/time/rand.h"
#include "path/pathcheck.h"
#include "path/pathmap/pathwalk.h"
#include "support/loglines.h"

namespace {

// Double precision keeps the oracle's own rounding far below that of the float routes it judges.
struct P {
    double x, y;
};
struct Seg {
    P a, b;
};

// Gives the length of ab times the signed distance of c from its line, positive on the left. For a
// (0, 0), b (10, 0) and c (3, 2) it is 20.
double Orient(const P& a, const P& b, const P& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// The open segments cross at one point inside both (touching does not count).
bool Crosses(const P& p, const P& q, const Seg& s, double eps) {
    const double d1 = Orient(p, q, s.a), d2 = Orient(p, q, s.b);
    const double d3 = Orient(s.a, s.b, p), d4 = Orient(s.a, s.b, q);
    const double lpq = std::hypot(q.x - p.x, q.y - p.y), ls = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
    // Orient grows with the segment's length, so eps is scaled by it and acts as a distance. With
    // length 10 and eps 0.001 the limit is 0.01, which is 0.001 units off the line.
    const double e1 = eps * lpq, e2 = eps * ls;
    // Each segment must have its ends on opposite sides of the other, both beyond the tolerance. A
    // zero-length segment gives zeros throughout and never crosses.
    return ((d1 > e1 && d2 < -e1) || (d1 < -e1 && d2 > e1)) && ((d3 > e2 && d4 < -e2) || (d3 < -e2 && d4 > e2));
}

double DistSqPointSeg(const P& q, const P& a, const P& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
    // Projects q onto the segment and clamps to its ends. A segment of no length is treated as the
    // point a, which avoids dividing by zero.
    const double t = len > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len, 0.0, 1.0) : 0.0;
    const double ex = a.x + t * dx - q.x, ey = a.y + t * dy - q.y;
    return ex * ex + ey * ey;
}

// Answers exact shortest distances on one map. The constructor builds the wall segments, the
// corner nodes and their visibility table, and Shortest then joins a start and a goal to them. It
// keeps only a pointer to the map, which has to outlive it.
struct Exact {
    std::vector<Seg> walls;
    std::vector<P> corners;
    std::vector<P> junctions;              // wall points shared by two or more segments
    std::vector<std::vector<double>> vis;  // corner to corner, -1 when blocked
    const GenMap* map;

    // Tells whether a straight move is possible: it crosses no wall, passes no junction within a
    // thousandth of a unit, and has its midpoint in the rooms and outside every box. The midpoint
    // stands for the whole segment, as crossings are ruled out first.
    bool Free(const P& a, const P& b) const {
        for (const Seg& s : walls)
            if (Crosses(a, b, s, 1e-9)) return false;
        // Open segments miss a move straight through a point where walls meet (the
        // crossing of a four-way junction); a free wall end may be grazed.
        for (const P& q : junctions)
            if (DistSqPointSeg(q, a, b) < 1e-6) return false;
        // A diagonal between two corners of one box passes through the box.
        const float mx = float((a.x + b.x) / 2), my = float((a.y + b.y) / 2);
        for (const GenBox& box : map->boxes)
            if (box.Inside(mx, my)) return false;
        return map->rooms.Inside(mx, my);
    }

    // The order matters: Free reads walls and junctions, so both must be complete before the
    // visibility table is filled.
    explicit Exact(const GenMap& m) : map(&m) {
        for (const TestCollLine& l : m.walls) {
            // A line of k points gives k - 1 segments. Writing i + 1 < size keeps the unsigned
            // arithmetic from wrapping on an empty line.
            for (size_t i = 0; i + 1 < l.size(); ++i)
                walls.push_back({{double(l[i].x), double(l[i].y)}, {double(l[i + 1].x), double(l[i + 1].y)}});
            // Shortest paths bend at wall corners; the graph's nodes stand just off
            // them in open floor, so no path slips through a point where walls meet.
            for (const TestCollPoint& q : l)
                for (const double dx : {-0.05, 0.05})
                    for (const double dy : {-0.05, 0.05}) {
                        // Each wall point gives up to four nodes, about 0.07 from it diagonally.
                        // That is well outside the 0.001 that Free keeps clear around a junction,
                        // so the nodes themselves are usable.
                        const P c{q.x + dx, q.y + dy};
                        bool open = m.rooms.Inside(float(c.x), float(c.y));
                        for (const GenBox& box : m.boxes) open = open && !box.Inside(float(c.x), float(c.y));
                        // Lines may share points. The same point gives the same sums, so exact
                        // comparison finds the duplicates.
                        const bool seen = std::any_of(corners.begin(), corners.end(),
                                                      [&](const P& o) { return o.x == c.x && o.y == c.y; });
                        if (open && !seen) corners.push_back(c);
                    }
        }
        for (const Seg& w : walls)
            for (const P& q : {w.a, w.b}) {
                const auto same = [&](const P& o) { return o.x == q.x && o.y == q.y; };
                // Counts the segments that end at this point. A bend inside one line counts 2 and
                // becomes a junction, while a free wall end counts 1 and does not.
                const long uses = std::count_if(walls.begin(), walls.end(),
                                                [&](const Seg& o) { return same(o.a) || same(o.b); });
                if (uses >= 2 && std::none_of(junctions.begin(), junctions.end(), same)) junctions.push_back(q);
            }
        const size_t n = corners.size();
        vis.assign(n, std::vector<double>(n, -1));
        // Visibility is symmetric, so each pair is tested once and stored both ways.
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                if (Free(corners[i], corners[j]))
                    vis[i][j] = vis[j][i] = std::hypot(corners[i].x - corners[j].x, corners[i].y - corners[j].y);
    }

    // Returns the straight distance when nothing blocks it, and otherwise runs Dijkstra over the
    // corner nodes. The result is 1e300 when no way exists, which callers detect by comparing with
    // 1e299.
    double Shortest(const P& s, const P& g) const {
        if (Free(s, g)) return std::hypot(g.x - s.x, g.y - s.y);
        const size_t n = corners.size();
        std::vector<double> dist(n, 1e300);
        using Item = std::pair<double, size_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
        // The start is not a node itself; every corner it can see enters the queue with its
        // straight distance.
        for (size_t i = 0; i < n; ++i)
            if (Free(s, corners[i])) {
                dist[i] = std::hypot(corners[i].x - s.x, corners[i].y - s.y);
                q.push({dist[i], i});
            }
        double best = 1e300;
        while (!q.empty()) {
            const auto [d, i] = q.top();
            q.pop();
            // A corner is queued again whenever its distance improves, so older entries are
            // skipped here. Entries no shorter than the best route are skipped too, as going on
            // can only add length.
            if (d > dist[i] || d >= best) continue;
            // Any corner that sees the goal may be the last bend. The search goes on, because a
            // corner taken later can still give a shorter total.
            if (Free(corners[i], g)) best = std::min(best, d + std::hypot(g.x - corners[i].x, g.y - corners[i].y));
            for (size_t j = 0; j < n; ++j)
                if (vis[i][j] >= 0 && d + vis[i][j] < dist[j]) {
                    dist[j] = d + vis[i][j];
                    q.push({dist[j], j});
                }
        }
        return best;
    }
};

// A point on open floor, at least 5 units from every wall.
bool Floor(const GenMap& m, LcgGen* rng, P* out) {
    // Draws points and rejects those too close to something. After 100 misses it returns false,
    // which the callers treat as a failed test.
    for (int tries = 0; tries < 100; ++tries) {
        const float x = float(LcgRange(rng, m.rooms.x0 + 5, m.rooms.x1 - 5));
        const float y = float(LcgRange(rng, m.rooms.y0 + 5, m.rooms.y1 - 5));
        bool ok = true;
        for (const GenBox& b : m.boxes) {
            // A plain box is widened by 5 on every side.
            const GenBox grown{b.x0 - 5, b.y0 - 5, b.x1 + 5, b.y1 + 5, b.diamond};
            if (grown.Inside(x, y) || (b.diamond && b.Inside(x, y))) ok = false;
            if (b.diamond) {
                const float cx = float(b.x0 + b.x1) / 2, cy = float(b.y0 + b.y1) / 2, r = float(b.x1 - b.x0) / 2;
                // A diamond's edge is where |dx| + |dy| equals r. Adding 8 to that sum moves the
                // edge out by 8 / √2, about 5.7 units, which keeps the margin of 5.
                if (std::fabs(x - cx) + std::fabs(y - cy) < r + 8) ok = false;
            }
        }
        for (const TestCollLine& l : m.walls)
            for (size_t i = 0; i + 1 < l.size(); ++i) {
                const Vec2 a{float(l[i].x), float(l[i].y)}, b{float(l[i + 1].x), float(l[i + 1].y)};
                // The limit is 5 units squared, matching the squared distance.
                if (DistSqPointSegment2d({x, y}, a, b) < 25) ok = false;
            }
        if (ok) {
            *out = {x, y};
            return true;
        }
    }
    return false;
}

TEST(PathRoute, RouteMatchesBruteForce) {
    uint32_t routes = 0, within1 = 0, chainRoutes = 0;
    double worst = 1;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        GenOptions o;
        o.seed = seed;
        o.roomCols = 1 + seed % 3;
        // Every fourth seed makes a chain. A chain of one column needs a seed divisible by 12, for
        // which the row formula below gives 1, so chains always have a single row.
        const bool chain = seed % 4 == 0;
        // Rooms in a grid give the search a choice of ways round; the shortest-route
        // check below holds only where the rooms form a chain.
        o.roomRows = chain && o.roomCols > 1 ? 1 : 1 + (seed / 3) % 2;
        // Chains have no obstacles, which leaves only one way through the rooms.
        o.boxes = chain ? 0 : seed % 7;
        o.diamonds = chain ? 0 : seed % 3;
        const GenMap m = GenerateMap(o);
        std::vector<uint8_t> chunk;
        ASSERT_TRUE(GenBloat(m, &chunk)) << "seed " << seed;
        PathGuard g{GenImport(chunk)};
        ASSERT_NE(g.path, nullptr) << "seed " << seed;
        const Exact exact(m);
        LcgGen rng;
        // Seeding from the map's seed makes a failing seed and pair repeatable.
        LcgSeed(&rng, seed * 7919);
        PathPosition out[64];
        for (int pair = 0; pair < 50; ++pair) {
            P s, t;
            ASSERT_TRUE(Floor(m, &rng, &s) && Floor(m, &rng, &t));
            const PathPosition a{float(s.x), float(s.y), 0, 0}, b{float(t.x), float(t.y), 0, 0};
            ASSERT_TRUE(PathIsReachable(g.path, m.rect, a) && PathIsReachable(g.path, m.rect, b));
            // The distance limit is far beyond any map, so only the 64 output positions bound the
            // route.
            const uint32_t n = PathFindRoute(g.path, a, b, 1e9f, 64, out);
            ASSERT_GT(n, 0u) << "seed " << seed << " pair " << pair;
            EXPECT_EQ(out[n - 1].x, b.x) << "seed " << seed << " pair " << pair;
            EXPECT_EQ(out[n - 1].y, b.y) << "seed " << seed << " pair " << pair;
            double length = 0;
            P prev = s;
            for (uint32_t i = 0; i < n; ++i) {
                const P q{out[i].x, out[i].y};
                // The tolerance is looser than the oracle's 1e-9 because the route's positions are
                // floats.
                for (const Seg& w : exact.walls)
                    EXPECT_FALSE(Crosses(prev, q, w, 1e-6))
                        << "seed " << seed << " pair " << pair << " segment " << i << " crosses a wall";
                for (const P& j : exact.junctions) {
                    // A route may bend exactly at a wall corner, so a segment that starts or ends
                    // on the junction is allowed. Running through one midway would slip between
                    // walls that meet there.
                    const bool corner = (j.x == q.x && j.y == q.y) || (j.x == prev.x && j.y == prev.y);
                    EXPECT_TRUE(corner || DistSqPointSeg(j, prev, q) >= 1e-6)
                        << "seed " << seed << " pair " << pair << " segment " << i << " runs through a wall junction";
                }
                length += std::hypot(q.x - prev.x, q.y - prev.y);
                prev = q;
            }
            const double best = exact.Shortest(s, t);
            ASSERT_LT(best, 1e299) << "seed " << seed << " pair " << pair;
            // The oracle bends about 0.07 off each corner while a route may touch the corner
            // itself, so a correct route can be slightly shorter. The slack of 0.5 allows for
            // that.
            EXPECT_GE(length, best - 0.5) << "seed " << seed << " pair " << pair;
            if (chain) {
                // In a chain the route must also be no longer than the shortest. On the other maps
                // the excess is only measured and printed.
                EXPECT_NEAR(length, best, 0.5) << "seed " << seed << " pair " << pair;
                ++chainRoutes;
            }
            ++routes;
            // The small constant keeps a pair of equal points, with a best length of 0, from
            // failing on rounding.
            if (length <= best * 1.01 + 1e-9) ++within1;
            if (best > 0) worst = std::max(worst, length / best);
        }
    }
    std::printf("routes %u (chain maps %u): %.1f %% within 1 %% of the shortest, worst ratio %.4f\n", routes,
                chainRoutes, 100.0 * within1 / routes, worst);
}

// Layouts whose walls overlap on common lines and cross: boxes on a 100-unit lattice
// and mazes of overlapping bars. Every one builds, and routes match the exact oracle:
// none crosses a wall, none is missed, none is found where the floor is cut off.
GenOptions OverlapLayout(uint32_t seed) {
    // Every third seed gives a maze of 3 to 6 cells and the others 20 lattice boxes. There is
    // always one row of one or two rooms.
    GenOptions o;
    o.seed = seed;
    o.roomCols = 1 + seed % 2;
    o.roomRows = 1;
    if (seed % 3 == 0) o.mazeCells = 3 + seed % 4;
    else o.latticeBoxes = 20;
    return o;
}

TEST(PathBuild, OverlappingCollinearAndCrossingWallsAlwaysBuild) {
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        const GenMap m = GenerateMap(OverlapLayout(seed));
        std::vector<uint8_t> chunk;
        // Captures what the build logs so that a failing seed shows its reason in the assertion
        // message.
        LogLines log(2);
        const bool built = GenBloat(m, &chunk);
        std::string lines;
        for (const std::string& line : log.Take()) lines += line + "\n";
        ASSERT_TRUE(built) << "seed " << seed << "\n" << lines;
        PathGuard g{GenImport(chunk)};
        ASSERT_NE(g.path, nullptr) << "seed " << seed;
        // A build can succeed and still produce nothing, so the plane must hold trapezoids as
        // well.
        ASSERT_GT(g.path->data->planes[0].trapezoids.Count(), 0u) << "seed " << seed;
    }
}

TEST(PathRoute, RoutesAmongOverlappingWallsMatchTheOracle) {
    uint32_t routes = 0, cutOff = 0;
    for (uint32_t seed = 1; seed <= 80; ++seed) {
        const GenMap m = GenerateMap(OverlapLayout(seed));
        std::vector<uint8_t> chunk;
        ASSERT_TRUE(GenBloat(m, &chunk)) << "seed " << seed;
        PathGuard g{GenImport(chunk)};
        ASSERT_NE(g.path, nullptr) << "seed " << seed;
        const Exact exact(m);
        const P spawn{m.starts[0], m.starts[1]};
        LcgGen rng;
        LcgSeed(&rng, seed * 104729);
        PathPosition out[64];
        for (int pair = 0; pair < 15; ++pair) {
            P s, t;
            ASSERT_TRUE(Floor(m, &rng, &s) && Floor(m, &rng, &t));
            const PathPosition a{float(s.x), float(s.y), 0, 0}, b{float(t.x), float(t.y), 0, 0};
            // The ground is what the flood reaches from the spawn; a pocket walled in
            // by boxes is not part of it.
            const bool openS = exact.Shortest(spawn, s) < 1e299, openT = exact.Shortest(spawn, t) < 1e299;
            // Reachability is compared both ways: floor joined to the spawn must be accepted, and
            // a closed pocket must be refused.
            EXPECT_EQ(PathIsReachable(g.path, m.rect, a), openS) << "seed " << seed << " pair " << pair;
            EXPECT_EQ(PathIsReachable(g.path, m.rect, b), openT) << "seed " << seed << " pair " << pair;
            // A pair with an end in a pocket has no route to compare; it is counted and left out.
            if (!openS || !openT) {
                ++cutOff;
                continue;
            }
            const uint32_t n = PathFindRoute(g.path, a, b, 1e9f, 64, out);
            ASSERT_GT(n, 0u) << "seed " << seed << " pair " << pair;
            EXPECT_EQ(out[n - 1].x, b.x) << "seed " << seed << " pair " << pair;
            EXPECT_EQ(out[n - 1].y, b.y) << "seed " << seed << " pair " << pair;
            double length = 0;
            P prev = s;
            for (uint32_t i = 0; i < n; ++i) {
                const P q{out[i].x, out[i].y};
                for (const Seg& w : exact.walls)
                    EXPECT_FALSE(Crosses(prev, q, w, 1e-6))
                        << "seed " << seed << " pair " << pair << " segment " << i << " crosses a wall";
                // A diagonal between two corners of a box only touches its walls, so the crossing
                // test lets it pass. Its midpoint lies inside the box and gives it away.
                const float mx = float((prev.x + q.x) / 2), my = float((prev.y + q.y) / 2);
                for (const GenBox& box : m.boxes)
                    EXPECT_FALSE(box.Inside(mx, my)) << "seed " << seed << " pair " << pair << " inside a box";
                length += std::hypot(q.x - prev.x, q.y - prev.y);
                prev = q;
            }
            // Only the lower bound is checked, as a route found here need not be the shortest.
            EXPECT_GE(length, exact.Shortest(s, t) - 0.5) << "seed " << seed << " pair " << pair;
            ++routes;
        }
    }
    // There are 80 × 15 = 1200 pairs, so fewer than 200 may be cut off. Without this the test
    // could pass by skipping nearly everything.
    EXPECT_GT(routes, 1000u);
    std::printf("overlapping walls: %u routes, %u pairs cut off from the spawn\n", routes, cutOff);
}

// A point is on free floor when it lies in the rooms and inside no box, by more than
// a hundredth of a unit (points on a wall are floor).
bool OverlapFreeFloor(const GenMap& m, const std::vector<const GenBox*>& near, double x, double y) {
    // The margin favours the floor on both tests: for a box starting at x = 100, a point at
    // 100.005 still counts as outside it.
    const double e = 0.01;
    if (x < m.rooms.x0 - e || x > m.rooms.x1 + e || y < m.rooms.y0 - e || y > m.rooms.y1 + e) return false;
    // Treats each box as an axis-aligned rectangle, which holds here because OverlapLayout asks
    // for no diamonds.
    for (const GenBox* b : near)
        if (x > b->x0 + e && x < b->x1 - e && y > b->y0 + e && y < b->y1 - e) return false;
    return true;
}

// Direction walks among overlapping walls, both kinds: every leg, sampled every half
// unit, runs over free floor and crosses no wall; a stop-at-wall walk ends on a wall.
TEST(PathWalk, WalksAmongOverlappingWallsStayOnTheFloor) {
    uint32_t walks = 0;
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        const GenMap m = GenerateMap(OverlapLayout(seed));
        std::vector<uint8_t> chunk;
        ASSERT_TRUE(GenBloat(m, &chunk)) << "seed " << seed;
        PathGuard g{GenImport(chunk)};
        ASSERT_NE(g.path, nullptr) << "seed " << seed;
        std::vector<Seg> walls;
        for (const TestCollLine& l : m.walls)
            for (size_t i = 0; i + 1 < l.size(); ++i)
                walls.push_back({{double(l[i].x), double(l[i].y)}, {double(l[i + 1].x), double(l[i + 1].y)}});
        LcgGen rng;
        LcgSeed(&rng, seed * 7727);
        PathPosition out[64];
        for (int k = 0; k < 100; ++k) {
            P s;
            ASSERT_TRUE(Floor(m, &rng, &s));
            const PathPosition a{float(s.x), float(s.y), 0, 0};
            // Points in closed pockets are not walkable ground, so they are skipped without
            // counting as walks.
            if (!PathIsReachable(g.path, m.rect, a)) continue;
            // Draws an angle in tenths of a degree: 900 gives a quarter turn.
            const double angle = LcgRange(&rng, 0, 3599) * 3.14159265358979 / 1800;
            // Even walks run until a wall stops them, with a reach of 1e5 that no map comes near.
            // Odd walks have 800 units to cover.
            const bool stop = k % 2 == 0;
            const uint32_t n = PathMoveDirection(g.path, a, float(std::cos(angle)), float(std::sin(angle)),
                                                 stop ? 1e5f : 800.0f, stop, 64, out);
            ASSERT_GT(n, 0u) << "seed " << seed << " walk " << k;
            ++walks;
            P prev = s;
            for (uint32_t i = 0; i < n; ++i) {
                const P q{out[i].x, out[i].y};
                for (const Seg& w : walls)
                    // A thousandth of a unit: float positions end on a wall within rounding.
                    ASSERT_FALSE(Crosses(prev, q, w, 1e-3))
                        << "seed " << seed << " walk " << k << " leg " << i << " (" << prev.x << ", " << prev.y
                        << ") to (" << q.x << ", " << q.y << ") wall (" << w.a.x << ", " << w.a.y << ") to (" << w.b.x
                        << ", " << w.b.y << ")";
                // Keeps the boxes whose bounds meet the leg's bounds. No other box can contain a
                // sample, and this spares testing every box at each step.
                std::vector<const GenBox*> near;
                for (const GenBox& b : m.boxes)
                    if (std::min(prev.x, q.x) <= b.x1 && std::max(prev.x, q.x) >= b.x0 &&
                        std::min(prev.y, q.y) <= b.y1 && std::max(prev.y, q.y) >= b.y0)
                        near.push_back(&b);
                const double len = std::hypot(q.x - prev.x, q.y - prev.y);
                // Adding 1 keeps the spacing below half a unit, 21 steps for a leg of 10, and
                // leaves one step for a leg of no length, so the division below never has a zero
                // divisor.
                const int steps = int(len / 0.5) + 1;
                // Includes both ends, so the positions returned are checked as well as the points
                // between them.
                for (int j = 0; j <= steps; ++j) {
                    const double f = double(j) / steps;
                    ASSERT_TRUE(OverlapFreeFloor(m, near, prev.x + f * (q.x - prev.x), prev.y + f * (q.y - prev.y)))
                        << "seed " << seed << " walk " << k << " leg " << i << " step " << j;
                }
                prev = q;
            }
            // After the loop prev holds the last position, which must lie within 0.05 of some
            // wall. The limit is squared because the distances are.
            if (stop) {
                double nearest = 1e300;
                for (const Seg& w : walls) nearest = std::min(nearest, DistSqPointSeg(prev, w.a, w.b));
                EXPECT_LT(nearest, 0.05 * 0.05) << "seed " << seed << " walk " << k << " ends off every wall";
            }
        }
    }
    // Up to 10000 walks are tried, so fewer than 1000 may be skipped for starting in a pocket.
    EXPECT_GT(walks, 9000u);
}

}  // namespace
