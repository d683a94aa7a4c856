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

namespace {

struct P {
    double x, y;
};
struct Seg {
    P a, b;
};

double Orient(const P& a, const P& b, const P& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// The open segments cross at one point inside both (touching does not count).
bool Crosses(const P& p, const P& q, const Seg& s, double eps) {
    const double d1 = Orient(p, q, s.a), d2 = Orient(p, q, s.b);
    const double d3 = Orient(s.a, s.b, p), d4 = Orient(s.a, s.b, q);
    const double lpq = std::hypot(q.x - p.x, q.y - p.y), ls = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
    const double e1 = eps * lpq, e2 = eps * ls;
    return ((d1 > e1 && d2 < -e1) || (d1 < -e1 && d2 > e1)) && ((d3 > e2 && d4 < -e2) || (d3 < -e2 && d4 > e2));
}

double DistSqPointSeg(const P& q, const P& a, const P& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
    const double t = len > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len, 0.0, 1.0) : 0.0;
    const double ex = a.x + t * dx - q.x, ey = a.y + t * dy - q.y;
    return ex * ex + ey * ey;
}

struct Exact {
    std::vector<Seg> walls;
    std::vector<P> corners;
    std::vector<P> junctions;              // wall points shared by two or more segments
    std::vector<std::vector<double>> vis;  // corner to corner, -1 when blocked
    const GenMap* map;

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

    explicit Exact(const GenMap& m) : map(&m) {
        for (const TestCollLine& l : m.walls) {
            for (size_t i = 0; i + 1 < l.size(); ++i)
                walls.push_back({{double(l[i].x), double(l[i].y)}, {double(l[i + 1].x), double(l[i + 1].y)}});
            // Shortest paths bend at wall corners; the graph's nodes stand just off
            // them in open floor, so no path slips through a point where walls meet.
            for (const TestCollPoint& q : l)
                for (const double dx : {-0.05, 0.05})
                    for (const double dy : {-0.05, 0.05}) {
                        const P c{q.x + dx, q.y + dy};
                        bool open = m.rooms.Inside(float(c.x), float(c.y));
                        for (const GenBox& box : m.boxes) open = open && !box.Inside(float(c.x), float(c.y));
                        const bool seen = std::any_of(corners.begin(), corners.end(),
                                                      [&](const P& o) { return o.x == c.x && o.y == c.y; });
                        if (open && !seen) corners.push_back(c);
                    }
        }
        for (const Seg& w : walls)
            for (const P& q : {w.a, w.b}) {
                const auto same = [&](const P& o) { return o.x == q.x && o.y == q.y; };
                const long uses = std::count_if(walls.begin(), walls.end(),
                                                [&](const Seg& o) { return same(o.a) || same(o.b); });
                if (uses >= 2 && std::none_of(junctions.begin(), junctions.end(), same)) junctions.push_back(q);
            }
        const size_t n = corners.size();
        vis.assign(n, std::vector<double>(n, -1));
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                if (Free(corners[i], corners[j]))
                    vis[i][j] = vis[j][i] = std::hypot(corners[i].x - corners[j].x, corners[i].y - corners[j].y);
    }

    double Shortest(const P& s, const P& g) const {
        if (Free(s, g)) return std::hypot(g.x - s.x, g.y - s.y);
        const size_t n = corners.size();
        std::vector<double> dist(n, 1e300);
        using Item = std::pair<double, size_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
        for (size_t i = 0; i < n; ++i)
            if (Free(s, corners[i])) {
                dist[i] = std::hypot(corners[i].x - s.x, corners[i].y - s.y);
                q.push({dist[i], i});
            }
        double best = 1e300;
        while (!q.empty()) {
            const auto [d, i] = q.top();
            q.pop();
            if (d > dist[i] || d >= best) continue;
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
    for (int tries = 0; tries < 100; ++tries) {
        const float x = float(LcgRange(rng, m.rooms.x0 + 5, m.rooms.x1 - 5));
        const float y = float(LcgRange(rng, m.rooms.y0 + 5, m.rooms.y1 - 5));
        bool ok = true;
        for (const GenBox& b : m.boxes) {
            const GenBox grown{b.x0 - 5, b.y0 - 5, b.x1 + 5, b.y1 + 5, b.diamond};
            if (grown.Inside(x, y) || (b.diamond && b.Inside(x, y))) ok = false;
            if (b.diamond) {
                const float cx = float(b.x0 + b.x1) / 2, cy = float(b.y0 + b.y1) / 2, r = float(b.x1 - b.x0) / 2;
                if (std::fabs(x - cx) + std::fabs(y - cy) < r + 8) ok = false;
            }
        }
        for (const TestCollLine& l : m.walls)
            for (size_t i = 0; i + 1 < l.size(); ++i) {
                const Vec2 a{float(l[i].x), float(l[i].y)}, b{float(l[i + 1].x), float(l[i + 1].y)};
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
        const bool chain = seed % 4 == 0;
        // Rooms in a grid give the search a choice of ways round; the shortest-route
        // check below holds only where the rooms form a chain.
        o.roomRows = chain && o.roomCols > 1 ? 1 : 1 + (seed / 3) % 2;
        o.boxes = chain ? 0 : seed % 7;
        o.diamonds = chain ? 0 : seed % 3;
        const GenMap m = GenerateMap(o);
        std::vector<uint8_t> chunk;
        ASSERT_TRUE(GenBloat(m, &chunk)) << "seed " << seed;
        PathGuard g{GenImport(chunk)};
        ASSERT_NE(g.path, nullptr) << "seed " << seed;
        const Exact exact(m);
        LcgGen rng;
        LcgSeed(&rng, seed * 7919);
        PathPosition out[64];
        for (int pair = 0; pair < 50; ++pair) {
            P s, t;
            ASSERT_TRUE(Floor(m, &rng, &s) && Floor(m, &rng, &t));
            const PathPosition a{float(s.x), float(s.y), 0, 0}, b{float(t.x), float(t.y), 0, 0};
            ASSERT_TRUE(PathIsReachable(g.path, m.rect, a) && PathIsReachable(g.path, m.rect, b));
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
                for (const P& j : exact.junctions) {
                    const bool corner = (j.x == q.x && j.y == q.y) || (j.x == prev.x && j.y == prev.y);
                    EXPECT_TRUE(corner || DistSqPointSeg(j, prev, q) >= 1e-6)
                        << "seed " << seed << " pair " << pair << " segment " << i << " runs through a wall junction";
                }
                length += std::hypot(q.x - prev.x, q.y - prev.y);
                prev = q;
            }
            const double best = exact.Shortest(s, t);
            ASSERT_LT(best, 1e299) << "seed " << seed << " pair " << pair;
            EXPECT_GE(length, best - 0.5) << "seed " << seed << " pair " << pair;
            if (chain) {
                EXPECT_NEAR(length, best, 0.5) << "seed " << seed << " pair " << pair;
                ++chainRoutes;
            }
            ++routes;
            if (length <= best * 1.01 + 1e-9) ++within1;
            if (best > 0) worst = std::max(worst, length / best);
        }
    }
    std::printf("routes %u (chain maps %u): %.1f %% within 1 %% of the shortest, worst ratio %.4f\n", routes,
                chainRoutes, 100.0 * within1 / routes, worst);
}

}  // namespace
