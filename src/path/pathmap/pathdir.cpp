// The direction walk: straight through trapezoids and side portals, then, unless
// it stops at the first wall, sliding along walls until the direction lets it go.
#include <bit>
#include <cmath>
#include <limits>

#include "base/diag/log.h"
#include "base/geom/math.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "map/current/map.h"
#include "path/pathmap/pathlocate.h"
#include "path/pathmap/pathwalk.h"
#include "path/pathmap/pathwalk_internal.h"
#include "platform/event/evt.h"

namespace pathwalk {
// Log lines use 0 as the map number when no map is loaded.
uint32_t MessageMapId() { return MapIsLoaded() ? MapGetId() : 0; }
// Playback stays quiet; outside any event context (tools, tests, fuzzing) it is not.
bool MessagesOn() {
    // The tests run from left to right for a reason: the slots may be read only once the set is
    // known to be present and not the PropSetNone marker.
    const PropSet* set = ExeGetThreadProps();
    return !set || set == PropSetNone || !set->slots[PropSlotEvtContext] || !EvtIsPlayback();
}
}  // namespace pathwalk

namespace {
using namespace pathwalk;

// Caps crossings in one straight run, wall changes in one slide and rounds of the two together,
// each with its own counter. The smaller bound below caps the moves of one search for the next
// wall.
constexpr uint32_t kStepBound = 500;
constexpr uint32_t kNextWallBound = 20;
constexpr float kEndSlack = 0.01f;
// 0.999999 as the walk has always used it: a direction along an axis is tilted
// off it so every ray meets the horizontal edges.
const float kNearOne = std::bit_cast<float>(0x3F7FFFEFu);

// A start point and the vector to the end, not a normalised direction, so a hit parameter of 0 to
// 1 lies on the edge.
struct Edge {
    float sx, sy, vx, vy;
};

// Start and end run clockwise round the trapezoid, so the interior is to the right of the vector.
// The kind is the edge number used in TakeEdges.
struct Wall {
    uint32_t side = 0;  // 0: towards the end, 1: towards the start
    float sx = 0, sy = 0, ex = 0, ey = 0, vx = 0, vy = 0;
    uint32_t kind = 0;
    uint32_t plane = 0;
    PathTrapezoid* trap = nullptr;
};

bool g_boundLogged = false;

// The state of one call. Position, plane and trap move together, edges must match trap, and
// entered is the edge last left by, with 4 for none.
struct Walk {
    PathComponent* path;
    float x, y;
    uint32_t plane;
    PathTrapezoid* trap;
    float remaining;
    float dx, dy;
    Edge edges[4];
    uint32_t entered = 4;
    Wall wall;
    PathPosition* out;
    uint32_t count = 0, capacity;
    PathPosition start;
    float rawDx, rawDy;
    // One line per walk: a broken map would otherwise repeat it at every crossing.
    bool logged = false;

    // The suffix only chooses the format; its text is not printed. Coordinates go out as raw bits,
    // so a failing walk can be repeated exactly.
    void Line(const char* suffix, uint32_t bound) {
        if (logged || !MessagesOn()) return;
        logged = true;
        const uint32_t map = MessageMapId();
        const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
        if (suffix)
            LogPrintfA(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d", map, bits(start.x),
                       bits(start.y), start.plane, bits(rawDx), bits(rawDy), bound);
        else
            LogPrintfA(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)", map, bits(start.x), bits(start.y),
                       start.plane, bits(rawDx), bits(rawDy));
    }
    // False (the walk fails) once a step bound is passed; logged once per run.
    bool Count(uint32_t* n, uint32_t bound) {
        // With a bound of 500 the 500th step still passes and the 501st fails.
        if (++*n <= bound) return true;
        if (!g_boundLogged && !logged) {
            Line("bound", bound);
            g_boundLogged = true;
        }
        return false;
    }
    bool Missing() {
        // The false result lets a caller log and fail the walk in one return.
        Line(nullptr, 0);
        return false;
    }

    void TakeEdges() {
        const PathTrapezoid& t = *trap;
        // Clockwise from the upper left: 0 upper, 1 right, 2 lower, 3 left. Opposite edges are two
        // apart, which FindExitAndAdvance relies on.
        edges[0] = {t.xUpperLeft, t.yUpper, t.xUpperRight - t.xUpperLeft, 0};
        edges[1] = {t.xUpperRight, t.yUpper, t.xLowerRight - t.xUpperRight, t.yLower - t.yUpper};
        edges[2] = {t.xLowerRight, t.yLower, t.xLowerLeft - t.xLowerRight, 0};
        edges[3] = {t.xLowerLeft, t.yLower, t.xUpperLeft - t.xLowerLeft, t.yUpper - t.yLower};
    }

    void Write() {
        // A full list drops further points silently while the walk itself goes on.
        if (count >= capacity) return;
        if (count && out[count - 1].x == x && out[count - 1].y == y) {
            if (out[count - 1].plane == plane) return;
            // Crossing a portal changes the plane but not the position, so the last entry is
            // replaced instead of the point being listed twice.
            out[count - 1] = {x, y, plane, Word(trap)};
            return;
        }
        out[count++] = {x, y, plane, Word(trap)};
    }

    void SetWall(uint32_t kind, float sx, float sy, float ex, float ey) {
        wall.kind = kind;
        wall.sx = sx, wall.sy = sy, wall.ex = ex, wall.ey = ey;
        wall.vx = ex - sx, wall.vy = ey - sy;
        wall.plane = plane;
        wall.trap = trap;
        const float len2 = wall.vx * wall.vx + wall.vy * wall.vy;
        // Only the sign matters. A wall of no length, or one met squarely, gives 0 and so side 1.
        const float dot = len2 > 0 ? (wall.vx * dx + wall.vy * dy) * FloatRsqrtTable(len2) : 0.0f;
        wall.side = dot > 0 ? 0 : 1;
    }

    bool FindExitAndAdvance();
    // True when the walk stopped at a wall; false when it entered another trapezoid.
    bool Cross();
    bool Straight();
    bool Slide();
    bool NextWall(Wall* next);
};

bool Walk::FindExitAndAdvance() {
    // Only the horizontal edge the ray heads for is tried; this needs dy not to be zero, which the
    // tilt in PathMoveDirection ensures.
    const uint32_t order[3] = {dy > 0 ? 0u : 2u, 3u, 1u};
    // Leaving the last trapezoid by its right edge, 1, means standing on the left edge, 3, of this
    // one. That edge is left out, or the walk could turn straight back.
    const uint32_t opposite = entered < 4 ? (entered + 2) % 4 : 4;
    float best = -std::numeric_limits<float>::infinity();
    uint32_t exit = 4;
    uint32_t ties[3], tieCount = 0;
    float us[4] = {}, ts[4] = {};
    bool meets[4] = {};
    for (uint32_t c : order) {
        if (c == opposite) continue;
        const Edge& e = edges[c];
        float u, t;
        if (!LineIntersect2d({e.sx, e.sy}, {e.vx, e.vy}, {x, y}, {dx, dy}, &u, &t)) continue;
        meets[c] = true, us[c] = u, ts[c] = t;
        // The slack past an edge's ends is at most 0.01 units: a share of a long edge
        // would let a ray leave by a side it misses and pass an obstacle's corner.
        const float len = std::sqrt(e.vx * e.vx + e.vy * e.vy);
        // An edge 200 long gets a slack of 0.00005, while edges of 10 or shorter get the full
        // 0.001.
        const float slack = len > 0 ? std::fmin(0.001f, kEndSlack / len) : 0.001f;
        // The farthest hit wins, because the line leaves a convex shape at its last crossing. Hits
        // within 0.01 of the best are kept as ties, which happens when the ray passes through a
        // corner.
        if (u < -slack || u > 1 + slack || t < best - 0.01f) continue;
        if (t <= best + 0.01f) {
            ties[tieCount++] = c;
        } else {
            exit = c, best = t;
            ties[0] = c, tieCount = 1;
        }
    }
    if (exit == 4) {
        // Rounding can leave the ray just outside every edge. The edge missed by the smallest
        // share of its length is then taken, and the clamps below bring the point back onto it.
        float bestMiss = std::numeric_limits<float>::infinity();
        for (uint32_t c : order) {
            if (c == opposite || !meets[c]) continue;
            const float u = us[c];
            const float miss = u < -0.001f ? -u : u > 1.001f ? u - 1 : 0;
            if (miss < bestMiss) bestMiss = miss, exit = c, best = ts[c];
        }
        tieCount = 0;
    }
    if (exit == 4) return Missing();
    const PathTrapezoid& t = *trap;
    // At a corner the hit distances cannot decide, so the directions do. The corner nearest the
    // current point is found, each tied edge is turned to lead away from it, and the edge closest
    // to the walking direction wins.
    if (tieCount > 1) {
        const bool upper = std::fabs(y - t.yLower) > std::fabs(y - t.yUpper);
        const float ky = upper ? t.yUpper : t.yLower;
        const float xl = upper ? t.xUpperLeft : t.xLowerLeft, xr = upper ? t.xUpperRight : t.xLowerRight;
        const float kx = std::fabs(x - xl) < std::fabs(x - xr) ? xl : xr;
        float bestDot = -std::numeric_limits<float>::infinity();
        uint32_t chosen = 4;
        for (uint32_t i = 0; i < tieCount; ++i) {
            const uint32_t c = ties[i];
            // In a trapezoid of zero height the sides are not real exits.
            if ((c == 1 || c == 3) && t.yUpper == t.yLower) continue;
            const Edge& e = edges[c];
            const float len2 = e.vx * e.vx + e.vy * e.vy;
            if (len2 <= 0) continue;
            const bool fromK = std::fabs(e.sx - kx) <= 0.01f && std::fabs(e.sy - ky) <= 0.01f;
            // An edge that does not start at the corner is taken to end there, so its vector is
            // reversed.
            const float r = FloatRsqrtTable(len2) * (fromK ? 1.0f : -1.0f);
            const float dot = (e.vx * dx + e.vy * dy) * r;
            if (dot > bestDot) bestDot = dot, chosen = c;
        }
        if (chosen != 4) {
            // The tied hits may differ by up to about 0.01, so the distance must be that of the
            // chosen edge.
            if (ts[chosen] != best) best = ts[chosen];
            exit = chosen;
        }
    }
    // Cross reads this to know which edge was reached, and the next call uses it to find the edge
    // to skip.
    entered = exit;
    float ex = x + best * dx, ey = y + best * dy;
    bool clamped = false;
    if (exit == 0 || exit == 2) {
        const float lo = exit == 0 ? t.xUpperLeft : t.xLowerLeft, hi = exit == 0 ? t.xUpperRight : t.xLowerRight;
        const float cx = std::fmin(std::fmax(ex, lo), hi);
        clamped = cx != ex;
        ex = cx;
        // Set to the edge's own height, so rounding does not build up over many crossings.
        ey = exit == 0 ? t.yUpper : t.yLower;
    } else {
        const bool right = exit == 1;
        // Past the end of a side the point snaps to that corner, both x and y.
        if (ey > t.yUpper) {
            ex = right ? t.xUpperRight : t.xUpperLeft, ey = t.yUpper, clamped = true;
        } else if (ey < t.yLower) {
            ex = right ? t.xLowerRight : t.xLowerLeft, ey = t.yLower, clamped = true;
        }
    }
    // The direction is taken as unit length, so the hit parameter is the distance. After a clamp
    // that no longer holds and the real length is measured; a hit slightly behind the point costs
    // nothing.
    const float dist = clamped ? std::sqrt((ex - x) * (ex - x) + (ey - y) * (ey - y)) : std::fmax(best, 0.0f);
    if (remaining >= dist) {
        x = ex, y = ey;
        remaining -= dist;
    } else {
        x += remaining * dx, y += remaining * dy;
        // Exactly zero, since the callers test for the end of the walk by equality.
        remaining = 0;
    }
    return true;
}

bool Walk::Cross() {
    PathTrapezoid& t = *trap;
    // Gives the stretch of the edge that the neighbour really touches. Levels 0.01 or more apart
    // are logged, but the walk goes on with the overlap.
    const auto overlap = [&](float myL, float myR, float myY, const PathTrapezoid* n, bool up, float* lo, float* hi) {
        const float nl = up ? n->xLowerLeft : n->xUpperLeft, nr = up ? n->xLowerRight : n->xUpperRight;
        const float ny = up ? n->yLower : n->yUpper;
        if (std::fabs(ny - myY) >= 0.01f) Line(nullptr, 0);
        *lo = std::fmax(myL, nl);
        *hi = std::fmin(myR, nr);
    };
    const auto enter = [&](PathTrapezoid* n) {
        trap = n;
        return false;
    };
    if (entered == 0) {
        PathTrapezoid *a = t.upperLeft, *b = t.upperRight;
        const float l = t.xUpperLeft, r = t.xUpperRight, yy = t.yUpper;
        // Without a first link the whole edge is wall, as the second link is read only after the
        // first.
        if (!a) return SetWall(0, l, yy, r, yy), true;
        float lo1, hi1;
        overlap(l, r, yy, a, true, &lo1, &hi1);
        if (!b) {
            if (x < lo1) return SetWall(0, l, yy, lo1, yy), true;
            if (x > hi1) return SetWall(0, hi1, yy, r, yy), true;
            return enter(a);
        }
        float lo2, hi2;
        overlap(l, r, yy, b, true, &lo2, &hi2);
        if (x < lo1) return SetWall(0, l, yy, lo1, yy), true;
        if (x > hi2) return SetWall(0, hi2, yy, r, yy), true;
        // Exactly where two neighbours meet both would fit, so the sideways direction decides.
        if (x == hi1 && x == lo2) return enter(dx > 0 ? b : a);
        if (x <= hi1) return enter(a);
        if (x >= lo2) return enter(b);
        // With neighbours over 0 to 40 and 60 to 100, an x of 50 stops at the wall from 40 to 60.
        return SetWall(0, hi1, yy, lo2, yy), true;
    }
    if (entered == 2) {
        PathTrapezoid *a = t.lowerLeft, *b = t.lowerRight;
        const float l = t.xLowerLeft, r = t.xLowerRight, yy = t.yLower;
        // The lower edge follows the upper one's logic, but its walls run from right to left to
        // stay clockwise.
        if (!a) return SetWall(2, r, yy, l, yy), true;
        float lo1, hi1;
        overlap(l, r, yy, a, false, &lo1, &hi1);
        if (!b) {
            if (x < lo1) return SetWall(2, lo1, yy, l, yy), true;
            if (x <= hi1) return enter(a);
            return SetWall(2, r, yy, hi1, yy), true;
        }
        float lo2, hi2;
        overlap(l, r, yy, b, false, &lo2, &hi2);
        if (x < lo1) return SetWall(2, lo1, yy, l, yy), true;
        if (x > hi2) return SetWall(2, r, yy, hi2, yy), true;
        if (x == hi1 && x == lo2) return enter(dx > 0 ? b : a);
        if (x <= hi1) return enter(a);
        if (x >= lo2) return enter(b);
        return SetWall(2, lo2, yy, hi1, yy), true;
    }
    const bool left = entered == 3;
    const PathPortal* portal = SidePortal(path, plane, left ? t.leftPortal : t.rightPortal);
    // A side without a usable portal, or leading to a disabled plane, falls through to the wall at
    // the end.
    if (portal && portal->partner && !PlaneDisabled(path, portal->target)) {
        const PathPortal& partner = *portal->partner;
        for (uint32_t i = 0; i < partner.trapezoidCount; ++i) {
            PathTrapezoid* t2 = partner.trapezoids[i];
            // The facing side of the trapezoid across: its right side for a left portal.
            const float sx = left ? t2->xUpperRight : t2->xLowerLeft, sy = left ? t2->yUpper : t2->yLower;
            const float vx = (left ? t2->xLowerRight : t2->xUpperLeft) - sx;
            const float vy = (left ? t2->yLower : t2->yUpper) - sy;
            const float len2 = vx * vx + vy * vy;
            // The share of the facing side at which the point lies. For a vertical side from
            // height 10 down to 0 and a point at 4 it is 0.6. The first trapezoid that fits within
            // 0.01 is taken.
            const float f = len2 > 0 ? (vx * (x - sx) + vy * (y - sy)) / len2 : 0.0f;
            if (f < -0.01f || f > 1.01f) continue;
            trap = t2;
            plane = partner.plane;
            // The plane has changed, so the point is recorded at once; crossings by upper and
            // lower edges add none.
            Write();
            return false;
        }
    }
    if (left) return SetWall(3, t.xLowerLeft, t.yLower, t.xUpperLeft, t.yUpper), true;
    return SetWall(1, t.xUpperRight, t.yUpper, t.xLowerRight, t.yLower), true;
}

bool Walk::Straight() {
    // A slide may have left the point on any edge of the trapezoid, so none may be skipped at
    // first.
    entered = 4;
    uint32_t crossings = 0;
    for (;;) {
        if (!FindExitAndAdvance()) return false;
        // Tested before Cross, so a walk that ends exactly on an edge stays in the trapezoid it
        // came from.
        if (remaining == 0) break;
        if (Cross()) break;
        // Must follow each change of trapezoid, or the next exit would be sought on the old edges.
        TakeEdges();
        if (!Count(&crossings, kStepBound)) return false;
    }
    Write();
    return true;
}

// The next edge kind of the wall's trapezoid, by the wall's kind and side.
uint32_t NextKind(const PathTrapezoid& t, uint32_t kind, uint32_t side) {
    // An upper or lower edge of no length and without a neighbour is passed over. On a trapezoid
    // pointing down, going clockwise from the right side therefore leads straight to the left
    // side.
    const bool upperOpen = t.upperLeft || t.xUpperRight != t.xUpperLeft;
    const bool lowerOpen = t.lowerLeft || t.xLowerRight != t.xLowerLeft;
    switch (kind) {
        case 0: return side == 0 ? 1 : 3;
        case 1: return side == 0 ? (lowerOpen ? 2 : 3) : (upperOpen ? 0 : 3);
        case 2: return side == 0 ? 3 : 1;
        default: return side == 0 ? (upperOpen ? 0 : 1) : (lowerOpen ? 2 : 1);
    }
}

// Searches from the corner the slide has just reached. It goes round the trapezoid in the wall's
// direction, steps through openings into neighbours and stops at the first solid stretch. The
// walk's own position, plane and trap are left alone.
bool Walk::NextWall(Wall* next) {
    *next = wall;
    PathTrapezoid* t = wall.trap;
    if (!t) return Missing();
    uint32_t kind = NextKind(*t, wall.kind, wall.side);
    uint32_t wallPlane = wall.plane;
    const uint32_t s = wall.side;
    uint32_t moves = 0;
    // The side is not set here; it carries over from the copy above, so the turning direction is
    // kept.
    const auto found = [&](float sx, float sy, float ex, float ey) {
        next->kind = kind;
        next->sx = sx, next->sy = sy, next->ex = ex, next->ey = ey;
        next->vx = ex - sx, next->vy = ey - sy;
        next->trap = t;
        next->plane = wallPlane;
        return true;
    };
    for (;;) {
        const auto move = [&](PathTrapezoid* to, uint32_t toKind) {
            t = to;
            kind = toKind;
            // Ends the search on a map whose links lead round in a circle.
            return Count(&moves, kNextWallBound);
        };
        if (kind == 0) {
            const float l = t->xUpperLeft, r = t->xUpperRight, yy = t->yUpper;
            PathTrapezoid *a = t->upperLeft, *b = t->upperRight;
            if (!a) return found(l, yy, r, yy);
            const float lo1 = std::fmax(l, a->xLowerLeft), hi1 = std::fmin(r, a->xLowerRight);
            float lo2 = lo1, hi2 = hi1;
            if (b) lo2 = std::fmax(l, b->xLowerLeft), hi2 = std::fmin(r, b->xLowerRight);
            // When the point is exactly where wall and opening meet, the direction of travel
            // decides: going left it takes the wall on the left, going right it enters the
            // opening.
            if (x < lo1 || (x == lo1 && s == 1 && lo1 > l)) return found(l, yy, lo1, yy);
            if (x > hi2 || (x == hi2 && s == 0 && hi2 < r)) return found(hi2, yy, r, yy);
            if (!b || x < hi1 || (x == hi1 && s == 1)) {
                // Going right, the wall continues up the neighbour's left side, kind 3; going
                // left, up its right side, kind 1.
                if (!move(a, s == 0 ? 3 : 1)) return false;
            } else if (x > lo2 || (x == lo2 && s == 0)) {
                if (!move(b, s == 0 ? 3 : 1)) return false;
            } else {
                return found(hi1, yy, lo2, yy);
            }
        } else if (kind == 2) {
            // Clockwise means leftwards on this edge, so the side tests are swapped against those
            // of the upper edge.
            const float l = t->xLowerLeft, r = t->xLowerRight, yy = t->yLower;
            PathTrapezoid *a = t->lowerLeft, *b = t->lowerRight;
            if (!a) return found(r, yy, l, yy);
            const float lo1 = std::fmax(l, a->xUpperLeft), hi1 = std::fmin(r, a->xUpperRight);
            float lo2 = lo1, hi2 = hi1;
            if (b) lo2 = std::fmax(l, b->xUpperLeft), hi2 = std::fmin(r, b->xUpperRight);
            if (x < lo1 || (x == lo1 && s == 0 && lo1 > l)) return found(lo1, yy, l, yy);
            if (x > hi2 || (x == hi2 && s == 1 && hi2 < r)) return found(r, yy, hi2, yy);
            if (b && (x > hi1 || (x == hi1 && s == 1))) {
                if (x > lo2 || (x == lo2 && s == 1)) {
                    if (!move(b, s == 0 ? 1 : 3)) return false;
                } else {
                    return found(lo2, yy, hi1, yy);
                }
            } else if (!move(a, s == 0 ? 1 : 3)) {
                return false;
            }
        } else {
            const bool left = kind == 3;
            const float topX = left ? t->xUpperLeft : t->xUpperRight, botX = left ? t->xLowerLeft : t->xLowerRight;
            const bool atTop = std::fabs(x - topX) <= 0.01f && std::fabs(y - t->yUpper) <= 0.01f;
            const bool atBottom = std::fabs(x - botX) <= 0.01f && std::fabs(y - t->yLower) <= 0.01f;
            // The point is at neither end of this side, so it lies along a horizontal edge, and
            // that edge is tried first. For a left side, side 0 leads to the lower edge and side 1
            // to the upper.
            if (!atTop && !atBottom) {
                const uint32_t k = left ? (s == 0 ? 2 : 0) : (s == 0 ? 0 : 2);
                if (!move(t, k)) return false;
                continue;
            }
            const PathPortal* portal = SidePortal(path, wallPlane, left ? t->leftPortal : t->rightPortal);
            PathTrapezoid* into = nullptr;
            if (portal && portal->partner && !PlaneDisabled(path, portal->target)) {
                const PathPortal& partner = *portal->partner;
                // Left: with s = 1 the first whose bottom is at or below y, else the first
                // strictly below or the last level with it; the right side mirrored.
                const bool inclusive = left ? s == 1 : s == 0;
                // With bottoms at 20, 10 and 0 and y at 10, the inclusive case takes the second
                // and the other the third. Were the third absent, the level one would serve.
                PathTrapezoid* level = nullptr;
                for (uint32_t i = 0; i < partner.trapezoidCount && !into; ++i) {
                    PathTrapezoid* t2 = partner.trapezoids[i];
                    if (t2->yLower < y || (inclusive && t2->yLower == y)) into = t2;
                    else if (t2->yLower == y) level = t2;
                }
                if (!into) into = level;
                // Later portal lookups in this search must use the plane the trapezoid belongs to.
                if (into) wallPlane = partner.plane;
            }
            if (!into) {
                if (left) return found(t->xLowerLeft, t->yLower, t->xUpperLeft, t->yUpper);
                return found(t->xUpperRight, t->yUpper, t->xLowerRight, t->yLower);
            }
            // The kind stays the same: going through a left portal, the search continues at the
            // left side of the trapezoid across.
            if (!move(into, kind)) return false;
        }
    }
}

// Follows walls corner by corner until the distance is used up or the direction leads away from
// the next wall. On true with distance left, plane, trap and edges are ready for Straight.
bool Walk::Slide() {
    uint32_t changes = 0;
    for (;;) {
        const float tx = wall.side == 0 ? wall.ex : wall.sx, ty = wall.side == 0 ? wall.ey : wall.sy;
        if (wall.kind == 0 || wall.kind == 2) {
            // Horizontal walls change only x, as y is on the edge already.
            const float d = std::fabs(tx - x);
            if (d <= remaining) {
                x = tx;
                remaining -= d;
            } else {
                x += tx > x ? remaining : -remaining;
                remaining = 0;
            }
        } else {
            const float vx = tx - x, vy = ty - y;
            const float d = std::sqrt(vx * vx + vy * vy);
            if (d <= remaining) {
                x = tx, y = ty;
                remaining -= d;
            } else {
                // The division is sound because d is greater than the remaining distance here.
                x += vx * (remaining / d), y += vy * (remaining / d);
                remaining = 0;
            }
        }
        if (remaining == 0) return Write(), true;
        Wall next;
        if (!NextWall(&next)) return false;
        // Zero-length walls (a zero-height trapezoid's side) are passed over; the
        // corner test below compares the last wall with a direction.
        const float pvx = wall.vx, pvy = wall.vy;
        while (next.vx == 0 && next.vy == 0) {
            if (!next.trap) {
                Write();
                remaining = 0;
                return true;
            }
            wall = next;
            if (!Count(&changes, kStepBound) || !NextWall(&next)) return false;
        }
        const float len2 = next.vx * next.vx + next.vy * next.vy;
        // Walls shorter than 0.01 are followed without a test, since their direction is mostly
        // rounding.
        bool keep = len2 < 0.0001f, stop = false;
        if (!keep) {
            const float r = FloatRsqrtTable(len2);
            const float nx = next.vx * r, ny = next.vy * r;
            // Zero or more means the direction presses against the wall. On an upper wall with
            // normal vector (1, 0), direction (0.6, 0.8) gives 0.8 and the walk slides on; (-0.6,
            // 0.8) at side 0 would have to turn back, so it stops in the corner.
            if (nx * dy - ny * dx >= 0) {
                float e = nx * dx + ny * dy;
                if (next.side == 1) e = -e;
                // A wall on another plane is not followed from here; the slide ends and Straight
                // goes on from that plane.
                if (e >= 0) keep = next.plane == plane;
                else stop = true;
            }
        }
        // Position is already at the corner, so only plane and trap change before the point is
        // recorded.
        if (!keep) {
            plane = next.plane;
            trap = next.trap;
            Write();
            if (stop) remaining = 0;
            else TakeEdges();
            return true;
        }
        // A corner is recorded only where the wall turns. Vectors (10, 0) and (5, 0) are parallel,
        // so the walk runs on without a new point.
        if ((pvx == 0 && pvy == 0) || pvy * next.vx != pvx * next.vy) {
            plane = next.plane;
            trap = next.trap;
            Write();
        }
        wall = next;
        if (!Count(&changes, kStepBound)) return false;
    }
}

}  // namespace

// Returns the number of points written, or 0 when the start lies in no trapezoid or the walk
// fails, even if out has been partly filled. Without out the capacity counts as 0, and so does the
// result.
uint32_t PathMoveDirection(PathComponent* path, const PathPosition& start, float dirX, float dirY, float distance,
                           bool stopAtWall, uint32_t capacity, PathPosition* out) {
    Walk w{};
    w.path = path;
    w.start = start;
    w.rawDx = dirX, w.rawDy = dirY;
    w.out = out;
    w.capacity = out ? capacity : 0;
    PathPosition located;
    w.trap = PathLocateProject(path, start, &located);
    w.x = located.x, w.y = located.y, w.plane = located.plane;
    w.dx = dirX, w.dy = dirY;
    // The sign of the larger part is kept and the small one becomes 0.001. A direction of (0, 0)
    // thus walks towards negative x.
    if (std::fabs(dirY) < 0.001f) {
        w.dx = dirX > 0 ? kNearOne : -kNearOne;
        w.dy = 0.001f;
    } else if (std::fabs(dirX) < 0.001f) {
        w.dx = 0.001f;
        w.dy = dirY > 0 ? kNearOne : -kNearOne;
    }
    if (!w.trap) return 0;
    // A NaN or negative distance walks nowhere.
    w.remaining = distance > 0 ? distance : 0.0f;
    // The first straight run needs the edges of the located trapezoid.
    w.TakeEdges();
    if (stopAtWall) return w.Straight() ? w.count : 0;
    uint32_t passes = 0;
    PathTrapezoid* previousEnd = nullptr;
    for (;;) {
        if (!w.Straight()) return 0;
        if (w.remaining == 0) break;
        // Two straight runs in a row ending in the same trapezoid mean that sliding gained
        // nothing, so the walk ends here with the points it has.
        if (w.trap == previousEnd) {
            w.remaining = 0;
            break;
        }
        previousEnd = w.trap;
        if (!w.Slide()) return 0;
        if (w.remaining == 0) break;
        if (!w.Count(&passes, kStepBound)) return 0;
    }
    return w.count;
}
