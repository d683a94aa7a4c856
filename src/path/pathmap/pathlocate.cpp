/*
 * Maps a position to a trapezoid of its plane and, when the position lies just outside, to a
 * nearby point on that trapezoid's edge. The searches share the component's walk stack, which
 * StartWalk resets to the plane's root, so one search must finish before the next starts on the
 * same component. PathLocate tries the exact descent first and falls back to the tolerant one, and
 * PathLocateProject moves the position when the fallback answered.
 */
#include "path/pathmap/pathlocate.h"

#include <algorithm>
#include <limits>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/geom/math.h"

namespace {
constexpr uint32_t kLoopLimit = 50000;
constexpr float kBand = 50.0f;

// Emptying the stack here matters because a search that has found its answer can return with nodes
// still on it. A plane number outside the data, or a component without data, makes the search
// answer null.
bool StartWalk(PathComponent* path, const PathPosition& pos) {
    if (!path->data || pos.plane >= path->data->planes.Count()) return false;
    path->walk.Truncate(0);
    path->walk.Add(path->data->planes[pos.plane].root);
    return true;
}

PathNodeHead* Pop(PathComponent* path) { return path->walk.Pop(); }

// The stack is last in, first out, so a is visited before b: on a tie the callers look above
// before below, and right before left.
void PushPair(PathComponent* path, PathNodeHead* b, PathNodeHead* a) {
    path->walk.Add(b);
    path->walk.Add(a);
}

// Positive when p lies to the left of the direction a to b, zero on the line: a (0,10), b (0,0), p
// (2,5) gives 20.
float Cross(float ax, float ay, float bx, float by, float px, float py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

float EdgeDistanceSq(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    float nx = ax, ny = ay;
    const float len2 = dx * dx + dy * dy;
    if (len2 != 0) {
        const float t = (dx * (px - ax) + dy * (py - ay)) * FloatRecipTable(len2);
        if (t > 1) {
            nx = bx;
            ny = by;
        } else if (t >= 0) {
            nx = ax + t * dx;
            ny = ay + t * dy;
        }
    }
    return (px - nx) * (px - nx) + (py - ny) * (py - ny);
}
}  // namespace

// Descends to one leaf and returns its trapezoid, which may be null. Both children are stacked
// when the position lies exactly on a split; the first leaf reached then decides.
PathTrapezoid* FindTrapezoid(PathComponent* path, const PathPosition& pos) {
    if (!StartWalk(path, pos)) return nullptr;
    uint32_t iterations = 0;
    while (!path->walk.Empty()) {
        if (++iterations >= kLoopLimit) {
            LogPrintfA(1, "Path: FindTrapezoid loop count exceeded");
            return nullptr;
        }
        PathNodeHead* node = Pop(path);
        if (!node) continue;
        if (node->kind == PathNodeLeaf) return reinterpret_cast<PathLeafNode*>(node)->trapezoid;
        if (node->kind == PathNodePoint) {
            const auto* n = reinterpret_cast<PathPointNode*>(node);
            float d = pos.y - n->y;
            if (d == 0) d = pos.x - n->x;
            if (d > 0) path->walk.Add(n->above);
            else if (d < 0) path->walk.Add(n->below);
            else PushPair(path, n->below, n->above);
        } else {
            ED_ASSERT(node->kind == PathNodeSegment);
            const auto* n = reinterpret_cast<PathSegmentNode*>(node);
            // For a segment pointing down, a (0,10) and d (0,-10), the position (3,5) gives 0 - 3
            // * -10 = 30, so it goes right.
            const float cross = (pos.y - n->ay) * n->dx - (pos.x - n->ax) * n->dy;
            if (cross > 0) path->walk.Add(n->right);
            else if (cross < 0) path->walk.Add(n->left);
            else PushPair(path, n->left, n->right);
        }
    }
    return nullptr;
}

PathTrapezoid* FindBufferTrapezoid(PathComponent* path, const PathPosition& pos) {
    if (!StartWalk(path, pos)) return nullptr;
    // The visited set must be empty on entry: a node left in it from an earlier search would be
    // skipped here.
    ED_ASSERT(path->visited.count == 0);
    float best = std::numeric_limits<float>::infinity();
    PathTrapezoid* candidate = nullptr;
    uint32_t iterations = 0;
    PathTrapezoid* result = nullptr;
    bool done = false;
    while (!done && !path->walk.Empty()) {
        if (++iterations >= kLoopLimit) {
            LogPrintfA(1, "Path: FindBufferTrapezoid loop count exceeded");
            candidate = nullptr;
            break;
        }
        PathNodeHead* node = Pop(path);
        if (!node) continue;
        // A node can be reached by several paths since the structure is a DAG; with both sides
        // followed near a split, the id check expands a shared node once.
        if (IdCacheContains(&path->visited, node->id)) continue;
        IdCacheAddList(&path->visited, 1, &node->id);
        switch (node->kind) {
        case PathNodePoint: {
            const auto* n = reinterpret_cast<PathPointNode*>(node);
            const float dy = pos.y - n->y;
            if (dy > kBand) path->walk.Add(n->above);
            else if (dy < -kBand) path->walk.Add(n->below);
            else PushPair(path, n->below, n->above);
            break;
        }
        case PathNodeSegment: {
            const auto* n = reinterpret_cast<PathSegmentNode*>(node);
            const float cross = (pos.y - n->ay) * n->dx - (pos.x - n->ax) * n->dy;
            // Dividing by the segment's length turns the cross product into a signed distance in
            // units: 30 over length 10 is 3, well inside the band, so both sides are followed.
            const float e = cross * FloatRsqrtTable(n->dx * n->dx + n->dy * n->dy);
            if (e > kBand) path->walk.Add(n->right);
            else if (e < -kBand) path->walk.Add(n->left);
            else PushPair(path, n->left, n->right);
            break;
        }
        default: {
            ED_ASSERT(node->kind == PathNodeLeaf);
            PathTrapezoid* t = reinterpret_cast<PathLeafNode*>(node)->trapezoid;
            if (!t) break;
            const float d = PathTrapezoidDistanceSq(pos.x, pos.y, *t);
            if (d == 0) {
                result = t;
                done = true;
            } else if (d < best && d < kBand * kBand) {
                best = d;
                candidate = t;
            }
        }
        }
    }
    IdCacheClear(&path->visited);
    return done ? result : candidate;
}

PathTrapezoid* PathLocate(PathComponent* path, const PathPosition& pos, bool* byBuffer) {
    *byBuffer = false;
    if (PathTrapezoid* t = FindTrapezoid(path, pos)) return t;
    *byBuffer = true;
    return FindBufferTrapezoid(path, pos);
}

PathTrapezoid* PathLocateProject(PathComponent* path, const PathPosition& in, PathPosition* out) {
    bool byBuffer = false;
    PathTrapezoid* t = PathLocate(path, in, &byBuffer);
    *out = {in.x, in.y, in.plane, t ? t->id + 1 : 0};
    // An exact hit keeps its coordinates untouched, which PathIsReachable relies on when it
    // compares them with the input.
    if (t && byBuffer) PathProjectIntoTrapezoid(in.x, in.y, *t, &out->x, &out->y);
    return t;
}

bool PathTrapezoidContains(float x, float y, const PathTrapezoid& t) {
    if (!(t.yLower < y && y < t.yUpper)) return false;
    return Cross(t.xUpperLeft, t.yUpper, t.xLowerLeft, t.yLower, x, y) >= 0 &&
           Cross(t.xUpperRight, t.yUpper, t.xLowerRight, t.yLower, x, y) <= 0;
}

float PathTrapezoidDistanceSq(float x, float y, const PathTrapezoid& t) {
    if (PathTrapezoidContains(x, y, t)) return 0;
    const float cx[4] = {t.xUpperLeft, t.xUpperRight, t.xLowerRight, t.xLowerLeft};
    const float cy[4] = {t.yUpper, t.yUpper, t.yLower, t.yLower};
    float best = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) & 3;
        best = std::min(best, EdgeDistanceSq(x, y, cx[i], cy[i], cx[j], cy[j]));
    }
    return best;
}

// Considers edge points only, so a position inside would be moved out to the boundary. The outputs
// are written when a candidate beats infinity; PathLocateProject fills them beforehand with the
// input.
void PathProjectIntoTrapezoid(float x, float y, const PathTrapezoid& t, float* outX, float* outY) {
    float cx[4] = {t.xUpperLeft, t.xUpperRight, t.xLowerRight, t.xLowerLeft};
    const float cy[4] = {t.yUpper, t.yUpper, t.yLower, t.yLower};
    float best = std::numeric_limits<float>::infinity();
    auto offer = [&](float px, float py) {
        const float d = (px - x) * (px - x) + (py - y) * (py - y);
        if (d < best) {
            best = d;
            *outX = px;
            *outY = py;
        }
    };
    // A file may hold an edge whose ends are swapped; it is measured as it stands.
    auto horizontal = [&](float lx, float rx, float ey) {
        const float w = rx - lx;
        // Also keeps the division and std::clamp below within their rules, which need a width
        // above zero and lx not above rx.
        if (w <= 0) return offer(lx, ey);
        const float s = (x - lx) / w;
        const float px = s <= 0 ? lx : s >= 1 ? rx : std::clamp(lx + s * w, lx, rx);
        offer(px, ey);
    };
    horizontal(cx[0], cx[1], cy[0]);
    horizontal(cx[3], cx[2], cy[3]);
    // The corners move inwards by 0.01 for the sides, so an upper edge from 0 to 10 becomes 0.01
    // to 9.99; an edge narrower than 0.02 is left alone, as its ends would cross.
    if (cx[1] - cx[0] >= 0.02f) {
        cx[0] += 0.01f;
        cx[1] -= 0.01f;
    }
    if (cx[2] - cx[3] >= 0.02f) {
        cx[3] += 0.01f;
        cx[2] -= 0.01f;
    }
    auto side = [&](float sx, float sy, float ex, float ey) {
        const float dx = ex - sx, dy = ey - sy;
        const float len2 = dx * dx + dy * dy;
        if (len2 == 0) return offer(sx, sy);
        const float s = (dx * (x - sx) + dy * (y - sy)) / len2;
        if (s <= 0) return offer(sx, sy);
        if (s >= 1) return offer(ex, ey);
        offer(sx + s * dx, std::clamp(sy + s * dy, std::min(ey, sy), std::max(ey, sy)));
    };
    side(cx[1], cy[1], cx[2], cy[2]);
    side(cx[0], cy[0], cx[3], cy[3]);
}
