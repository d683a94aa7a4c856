// Route search: best-first over trapezoids (shared horizontal edges and side
// portals), then a funnel over the windows of the chain that keeps the fewest
// corners and writes where the route changes plane.
#include <bit>
#include <cmath>
#include <limits>

#include "base/containers/pool.h"
#include "base/containers/priq.h"
#include "base/diag/log.h"
#include "base/geom/math.h"
#include "path/pathmap/pathlocate.h"
#include "path/pathmap/pathwalk.h"
#include "path/pathmap/pathwalk_internal.h"

namespace {
using namespace pathwalk;

// Steps Run may take. A corner can send the walk back to an earlier node, so a chain can need more
// steps than it has nodes.
constexpr uint32_t kCornerBound = 3000;
constexpr float kInf = std::numeric_limits<float>::infinity();

// One per trapezoid reached in a query. parent names the previous node during the search and the
// next one after Reverse; entry is the point where the route comes in, and g is the length up to
// it.
struct RouteNode {
    uint32_t closed;
    float g;
    TPriQNode<RouteNode> link;
    float key;  // -f: the greatest key is the smallest f
    PathPosition entry;
    PathTrapezoid* trap;
    RouteNode* parent;
};

bool KeyBefore(const RouteNode* a, const RouteNode* b) { return a->key > b->key; }

// A portal window on the chain: its top end, the vector to its bottom end, and the plane and
// trapezoid entered through it.
struct Crossing {
    float x, y, dx, dy;
    uint32_t plane;
    PathTrapezoid* trap;
};

}  // namespace

// Made by the first search that needs it and kept with the component. Nodes come from the pool,
// and allocated lists them so that Search::Reset can find them again.
struct PathRouteScratch {
    Pool pool;
    TPriQ<RouteNode> queue{&KeyBefore, &RouteNode::link};
    TArray<RouteNode*> allocated{64};
    TArray<Crossing> crossings{10};
};

void PathRouteScratchFree(PathComponent* path) {
    if (!path->route) return;
    // Nodes never outlive a query: the queue and the pool are empty here.
    delete path->route;
    path->route = nullptr;
}

namespace {

float Dist(float ax, float ay, float bx, float by) {
    const float d2 = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
    return d2 > 0 ? FloatSqrtTable(d2) : 0.0f;
}
float Clamp(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }
float Clamp01(float v) { return Clamp(v, 0, 1); }

// The shared window between a side with a portal and a trapezoid across it.
void PortalWindow(const PathTrapezoid& c, const PathTrapezoid& t2, bool left, float* topX, float* topY, float* botX,
                  float* botY) {
    // The window runs from the lower of the two tops to the higher of the two bottoms: y 0 to 10
    // against 4 to 20 gives 10 down to 4. When the two do not overlap, the top comes out below the
    // bottom, which ExpandPortal checks for.
    if (c.yUpper >= t2.yUpper) {
        *topX = left ? t2.xUpperRight : t2.xUpperLeft, *topY = t2.yUpper;
    } else {
        *topX = left ? c.xUpperLeft : c.xUpperRight, *topY = c.yUpper;
    }
    if (c.yLower > t2.yLower) {
        *botX = left ? c.xLowerLeft : c.xLowerRight, *botY = c.yLower;
    } else {
        *botX = left ? t2.xLowerRight : t2.xLowerLeft, *botY = t2.yLower;
    }
}

struct Search {
    PathComponent* path;
    PathRouteScratch* s;
    PathPosition start, goal;  // goal: as located
    float limit;
    RouteNode* current = nullptr;

    // The slots belong to the component, so a slot must be null between queries; Reset sees to
    // that. The id must be in range, which Usable checks.
    RouteNode*& NodeOf(const PathTrapezoid* t) {
        return reinterpret_cast<RouteNode*&>(path->nodeOfTrapezoid[t->id]);
    }
    bool Usable(const PathTrapezoid* t) {
        if (!t || t->id >= path->nodeOfTrapezoid.Count()) return false;
        const RouteNode* n = NodeOf(t);
        return !n || !n->closed;
    }

    // Distance from the goal to the closest point on the upper or lower edge. For a box 0 to 10
    // both ways and the goal (13,14), the points are (10,0) and (10,10) and h is 5. A trapezoid
    // whose height range holds the goal's y is favoured by 0.01 in near ties.
    float Heuristic(const PathTrapezoid& t) const {
        const float c1 = Clamp(goal.x, t.xLowerLeft, t.xLowerRight);
        const float c2 = Clamp(goal.x, t.xUpperLeft, t.xUpperRight);
        float h = std::fmin(Dist(goal.x, goal.y, c1, t.yLower), Dist(goal.x, goal.y, c2, t.yUpper));
        if (t.yLower <= goal.y && goal.y <= t.yUpper) h -= 0.01f;
        return h;
    }

    void Open(RouteNode* parent, const PathPosition& entry, PathTrapezoid* t, float g) {
        RouteNode*& slot = NodeOf(t);
        const float f = g + Heuristic(*t);
        RouteNode* n = slot;
        if (n && -n->key < f) return;
        if (n) {
            // The node leaves the queue before its key changes, since the queue is ordered by key.
            if (n->link.Owner()) s->queue.Remove(n);
        } else {
            n = static_cast<RouteNode*>(PoolAlloc(&s->pool, sizeof(RouteNode), "PathNode"));
            new (n) RouteNode{};
            n->trap = t;
            slot = n;
            s->allocated.Add(n);
        }
        n->closed = 0;
        n->g = g;
        n->key = -f;
        n->parent = parent;
        n->entry = entry;
        s->queue.Push(n);
    }

    void Relax(const PathPosition& x, PathTrapezoid* t) {
        const PathPosition& p = current->entry;
        const float g = current->g + Dist(p.x, p.y, x.x, x.y);
        if (!(g < limit)) return;
        Open(current, x, t, g);
    }

    void ExpandEdge(PathTrapezoid* n, bool up) {
        if (!Usable(n)) return;
        const PathTrapezoid& c = *current->trap;
        const PathPosition& p = current->entry;
        const float a = up ? std::fmax(c.xUpperLeft, n->xLowerLeft) : std::fmax(c.xLowerLeft, n->xUpperLeft);
        const float cc = up ? std::fmin(c.xUpperRight, n->xLowerRight) : std::fmin(c.xLowerRight, n->xUpperRight);
        const float wy = up ? n->yLower : n->yUpper;
        float x = kInf;
        if (goal.y != p.y) {
            // Aims where the line from entry to goal meets the edge: from (0,0) to (10,10) with
            // the edge at y 4, x is 4. A negative t means the edge lies away from the goal, which
            // leaves x to the blend below.
            const float t = (wy - p.y) * FloatRecipTable(goal.y - p.y);
            if (t >= 0) x = Clamp(p.x + t * (goal.x - p.x), a, cc);
        }
        // Nine parts the entry's x, one part the goal's, both held to the shared stretch: 0 to 10,
        // entry 2 and goal 20 give 0.1 * 10 + 0.9 * 2 = 2.8.
        if (!std::isfinite(x)) x = 0.1f * std::fmin(cc, std::fmax(a, goal.x)) + 0.9f * std::fmin(cc, std::fmax(a, p.x));
        Relax({x, wy, p.plane, Word(n)}, n);
    }

    void ExpandPortal(bool left) {
        const PathTrapezoid& c = *current->trap;
        const PathPosition& p = current->entry;
        const PathPortal* portal = SidePortal(path, p.plane, left ? c.leftPortal : c.rightPortal);
        if (!portal || !portal->partner || (portal->flags & 4) || PlaneDisabled(path, portal->target)) return;
        const PathPortal& partner = *portal->partner;
        for (uint32_t i = 0; i < partner.trapezoidCount; ++i) {
            PathTrapezoid* t2 = partner.trapezoids[i];
            if (!Usable(t2)) continue;
            float ax, ay, bx, by;
            PortalWindow(c, *t2, left, &ax, &ay, &bx, &by);
            if (!(ay >= by)) continue;
            const float dx = bx - ax, dy = by - ay;
            float sPar, tPar;
            float xx, xy;
            // sPar runs along the window from its top end. Past the bottom end it is held at 1; a
            // crossing above the top end, or none, goes to the blend of projections instead.
            if (LineIntersect2d({ax, ay}, {dx, dy}, {p.x, p.y}, {goal.x - p.x, goal.y - p.y}, &sPar, &tPar) &&
                sPar >= 0) {
                const float k = std::fmin(sPar, 1.0f);
                xx = ax + k * dx, xy = ay + k * dy;
            } else {
                const float len2 = dx * dx + dy * dy;
                const float r = len2 > 0 ? FloatRecipTable(len2) : 0.0f;
                const float k = 0.9f * Clamp01((dx * (p.x - ax) + dy * (p.y - ay)) * r) +
                                0.1f * Clamp01((dx * (goal.x - ax) + dy * (goal.y - ay)) * r);
                xx = ax + k * dx, xy = ay + k * dy;
            }
            Relax({xx, xy, partner.plane, Word(t2)}, t2);
        }
    }

    // Must run before a query that opened nodes returns, or the next query would take over its
    // stale nodes. The queue is emptied first because its links are inside the nodes.
    void Reset() {
        while (s->queue.Pop()) {
        }
        for (RouteNode* n : s->allocated) {
            NodeOf(n->trap) = nullptr;
            n->~RouteNode();
            PoolFree(&s->pool, n);
        }
        s->allocated.Truncate(0);
    }

    // Turns the parent chain ending at n round, so each node names the next one.
    void Reverse(RouteNode* n) {
        RouteNode* prev = nullptr;
        for (uint32_t i = 0; n && i <= s->allocated.Count(); ++i) {
            RouteNode* next = n->parent;
            n->parent = prev;
            prev = n;
            n = next;
        }
    }
};

// A candidate corner. crossings is the number of portal windows gathered when it was recorded,
// which lets Corner drop the later ones.
struct Record {
    float x, y;
    uint32_t plane;
    PathTrapezoid* trap;
    uint32_t crossings;
};

// The funnel's state: an apex, and a left and a right arm stored as vectors from it, (0,0) meaning
// not set. plane follows the walk through portals, and current is the node whose exit window comes
// next.
struct Corners {
    Search* search;
    PathRouteScratch* s;
    Record apex, left, right;
    float ldx = 0, ldy = 0, rdx = 0, rdy = 0;
    uint32_t plane;
    float lastX = kInf, lastY = kInf;
    uint32_t lastPlane = 0xFFFFFFFF;
    PathPosition* out;
    uint32_t count = 0, capacity;
    RouteNode* current;

    // Positive when b is counterclockwise of a, 0 when an arm is unset or the two are nearly in
    // line. Small products are judged by the sine of the angle: (10,0) and (10,0.05) give 0.5,
    // which over about 100 is 0.005, so the result is 0.
    static float Side(float ax, float ay, float bx, float by) {
        if ((ax == 0 && ay == 0) || (bx == 0 && by == 0)) return 0;
        const float side = ax * by - ay * bx;
        if (std::fabs(side) < 0.01f) return 0;
        if (std::fabs(side) < 1) {
            const float la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
            if (std::fabs(side) / (la * lb) < 0.01f) return 0;
        }
        return side;
    }

    void Write(float x, float y, uint32_t pl, PathTrapezoid* t) {
        if (x == lastX && y == lastY && pl == lastPlane) return;
        lastX = x, lastY = y, lastPlane = pl;
        // A second plane at the same point replaces the first, so the point appears once in a row,
        // with the plane entered last.
        if (count && out[count - 1].x == x && out[count - 1].y == y) {
            out[count - 1] = {x, y, pl, Word(t)};
            return;
        }
        // Once out is full, later corners are dropped and the route is cut short at capacity.
        if (count >= capacity) return;
        out[count++] = {x, y, pl, Word(t)};
    }

    void Emit(float ex, float ey, uint32_t pl, PathTrapezoid* t) {
        // Writes a plane change for the windows gathered since the last corner, where the leg from
        // apex to (ex, ey) cuts them. A cut more than 0.01 beyond an end is moved to that end;
        // without an intersection the window's start is used.
        for (const Crossing& c : s->crossings) {
            float tw = 0, ts;
            const float wl = c.dx * c.dx + c.dy * c.dy;
            if (wl == 0 || !LineIntersect2d({c.x, c.y}, {c.dx, c.dy}, {apex.x, apex.y}, {ex - apex.x, ey - apex.y},
                                            &tw, &ts))
                tw = 0;
            if (tw < -0.01f) Write(c.x, c.y, c.plane, c.trap);
            else if (tw > 1.01f) Write(c.x + c.dx, c.y + c.dy, c.plane, c.trap);
            else Write(c.x + tw * c.dx, c.y + tw * c.dy, c.plane, c.trap);
        }
        s->crossings.Truncate(0);
        Write(ex, ey, pl, t);
    }

    void Corner(const Record& corner) {
        // Windows gathered after the corner was recorded belong to a later leg and are not written
        // with this one.
        if (corner.crossings < s->crossings.Count()) s->crossings.Truncate(corner.crossings);
        Emit(corner.x, corner.y, corner.plane, corner.trap);
        apex = corner;
        plane = corner.plane;
        ldx = ldy = rdx = rdy = 0;
    }

    void Funnel(float lx, float ly, float rx, float ry, RouteNode* n) {
        const float vlx = lx - apex.x, vly = ly - apex.y, vrx = rx - apex.x, vry = ry - apex.y;
        const uint32_t crossings = s->crossings.Count();
        Record newLeft = left, newRight = right;
        float nldx = ldx, nldy = ldy, nrdx = rdx, nrdy = rdy;
        if (Side(vlx, vly, ldx, ldy) >= 0) newLeft = {lx, ly, plane, n->trap, crossings}, nldx = vlx, nldy = vly;
        if (!(Side(vrx, vry, rdx, rdy) > 0)) newRight = {rx, ry, plane, n->trap, crossings}, nrdx = vrx, nrdy = vry;
        const bool hadLeft = ldx != 0 || ldy != 0;
        // The arms have crossed, so the route bends. From (0,0) with arms (-1,2) and (1,2), the
        // next window (-4,4) to (-3,4) keeps the left arm and takes the right one to (-3,4); that
        // is past the left arm, so (-1,2) is the corner.
        if (hadLeft && Side(nldx, nldy, nrdx, nrdy) > 0) {
            const bool leftSame = newLeft.x == left.x && newLeft.y == left.y;
            const bool rightSame = newRight.x == right.x && newRight.y == right.y;
            Record corner;
            if (leftSame) {
                corner = left;
                right = left;
                // The walk resumes at the corner's own trapezoid, as the windows beyond it must be
                // measured from the new apex.
                current = search->NodeOf(corner.trap);
            } else if (rightSame) {
                corner = right;
                left = right;
                current = search->NodeOf(corner.trap);
            } else {
                const float dr = (newRight.x - apex.x) * (newRight.x - apex.x) + (newRight.y - apex.y) * (newRight.y - apex.y);
                const float dl = (newLeft.x - apex.x) * (newLeft.x - apex.x) + (newLeft.y - apex.y) * (newLeft.y - apex.y);
                corner = dr <= dl ? right : left;
            }
            Corner(corner);
            return;
        }
        left = newLeft, right = newRight;
        ldx = nldx, ldy = nldy, rdx = nrdx, rdy = nrdy;
        current = n;
    }

    // True when the walk has ended.
    bool GoalStep(const Record& z) {
        const float vx = z.x - apex.x, vy = z.y - apex.y;
        // With unset arms Side gives 0, so a goal reached right after a corner counts as in view.
        // Otherwise the arm the goal lies beyond becomes the corner.
        const bool inLeft = Side(vx, vy, ldx, ldy) >= 0;
        if (inLeft && Side(vx, vy, rdx, rdy) <= 0) {
            Emit(z.x, z.y, z.plane, z.trap);
            return true;
        }
        Record corner;
        if (inLeft) {
            corner = right;
            left = right;
        } else {
            corner = left;
            right = left;
        }
        current = search->NodeOf(corner.trap);
        Corner(corner);
        return false;
    }

    // False when the walk ran into its bound.
    bool Run(const Record& z) {
        RouteNode* goalNode = search->NodeOf(z.trap);
        for (uint32_t step = 0;; ++step) {
            if (step == kCornerBound) return false;
            if (!current) return true;
            RouteNode* n = current->parent;
            if (!n || current == goalNode) {
                if (GoalStep(z)) return true;
                continue;
            }
            const PathTrapezoid& c = *current->trap;
            const PathTrapezoid* nt = n->trap;
            if (nt == c.upperLeft || nt == c.upperRight) {
                Funnel(std::fmax(c.xUpperLeft, nt->xLowerLeft), c.yUpper, std::fmin(c.xUpperRight, nt->xLowerRight),
                       c.yUpper, n);
                continue;
            }
            if (nt == c.lowerLeft || nt == c.lowerRight) {
                // Heading down, the walker's left is the side of greater x, so the ends are
                // swapped against the case above.
                Funnel(std::fmin(c.xLowerRight, nt->xUpperRight), c.yLower, std::fmax(c.xLowerLeft, nt->xUpperLeft),
                       c.yLower, n);
                continue;
            }
            bool crossed = false;
            for (const bool isLeft : {false, true}) {
                const PathPortal* portal = SidePortal(search->path, plane, isLeft ? c.leftPortal : c.rightPortal);
                if (!portal || !portal->partner) continue;
                const PathPortal& partner = *portal->partner;
                bool member = false;
                for (uint32_t i = 0; i < partner.trapezoidCount && !member; ++i) member = partner.trapezoids[i] == nt;
                if (!member) continue;
                float ax, ay, bx, by;
                PortalWindow(c, *nt, isLeft, &ax, &ay, &bx, &by);
                // The plane and the crossing are set before Funnel runs, so a corner recorded on
                // this window carries the new plane and includes this crossing.
                plane = portal->target;
                s->crossings.Add({ax, ay, bx - ax, by - ay, plane, n->trap});
                if (isLeft) Funnel(bx, by, ax, ay, n);
                else Funnel(ax, ay, bx, by, n);
                crossed = true;
                break;
            }
            if (crossed) continue;
            if (MessagesOn()) LogPrintfA(1, "Next pathing trapezoid not found");
            return true;
        }
    }
};

void BoundLine(const PathPosition& start, const PathPosition& goal) {
    if (!MessagesOn()) return;
    const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    LogPrintfA(1, "PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)", MessageMapId(), bits(start.x),
               bits(start.y), start.plane, bits(goal.x), bits(goal.y), goal.plane);
}

}  // namespace

// Returns the number of positions written, 0 for instance when the start is not located or the
// corner walk ran into its bound. A goal without a trapezoid is still searched for, and the
// nearest trapezoid reached is then considered.
uint32_t PathFindRoute(PathComponent* path, const PathPosition& start, const PathPosition& goal, float limit,
                       uint32_t capacity, PathPosition* out) {
    if (!capacity || !out) return 0;
    PathTrapezoid* startTrap = FindBufferTrapezoid(path, start);
    if (!startTrap || startTrap->id >= path->nodeOfTrapezoid.Count()) return 0;
    PathPosition located;
    PathTrapezoid* goalTrap = PathLocateProject(path, goal, &located);
    if (goalTrap == startTrap) {
        out[0] = located;
        return 1;
    }
    if (!path->route) path->route = new PathRouteScratch;
    Search search{path, path->route, start, located, limit};
    // NaN never limits: it compares false with every cost.
    if (std::isnan(limit)) search.limit = kInf;
    float best = kInf;
    PathTrapezoid* bestTrap = nullptr;
    uint32_t bestPlane = 0;
    search.current = nullptr;
    search.Open(nullptr, {start.x, start.y, start.plane, Word(startTrap)}, startTrap, 0);
    // Changing a queued key is allowed here because the start is the sole entry.
    search.NodeOf(startTrap)->key = 0;
    const PathPosition startAt{start.x, start.y, start.plane, Word(startTrap)};

    Corners corners{};
    corners.search = &search;
    corners.s = search.s;
    corners.out = out;
    corners.capacity = capacity;
    // Reverse has to come first: Run follows parent from the start towards the end.
    const auto walk = [&](PathTrapezoid* endTrap, const Record& z) {
        search.Reverse(search.NodeOf(endTrap));
        corners.apex = corners.left = corners.right = {startAt.x, startAt.y, startAt.plane, startTrap, 0};
        corners.plane = startAt.plane;
        corners.current = search.NodeOf(startTrap);
        search.s->crossings.Truncate(0);
        if (corners.Run(z)) return corners.count;
        BoundLine(start, goal);
        return 0u;
    };

    uint32_t count = 0;
    bool done = false;
    while (RouteNode* n = search.s->queue.Pop()) {
        n->closed = 1;
        search.current = n;
        PathTrapezoid* t = n->trap;
        if (goalTrap && t == goalTrap) {
            count = walk(t, {located.x, located.y, located.plane, goalTrap, 0});
            done = true;
            break;
        }
        const float d = PathTrapezoidDistanceSq(located.x, located.y, *t);
        if (d < best) best = d, bestTrap = t, bestPlane = n->entry.plane;
        search.ExpandEdge(t->upperLeft, true);
        search.ExpandEdge(t->upperRight, true);
        search.ExpandEdge(t->lowerLeft, false);
        search.ExpandEdge(t->lowerRight, false);
        search.ExpandPortal(true);
        search.ExpandPortal(false);
    }
    if (!done) {
        // The goal's x and y may lie in a reached trapezoid though its own was not reached, for
        // example on another plane; the route then ends there, on that plane.
        if (bestTrap && PathTrapezoidContains(located.x, located.y, *bestTrap)) {
            count = walk(bestTrap, {located.x, located.y, bestPlane, bestTrap, 0});
        } else {
            // This branch returns by itself, so it resets here. The direction is a unit vector,
            // (3,4) giving (0.6,0.8), or (0,0) when start and goal coincide; the limit is passed
            // on as the caller gave it.
            search.Reset();
            const float dx = goal.x - start.x, dy = goal.y - start.y;
            const float len2 = dx * dx + dy * dy;
            const float r = len2 > 0 ? FloatRsqrtTable(len2) : 0.0f;
            return PathMoveDirection(path, start, dx * r, dy * r, limit, true, capacity, out);
        }
    }
    search.Reset();
    return count;
}
