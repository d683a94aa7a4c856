// The segment query: a walk down the tree along the segment (widened by the radius
// at the first split it meets), testing each listed instance once per query against
// the whole segment, hull by hull, in the instance's model space. Offsets were
// checked at import, so records are read in place.
#include "base/core/edassert.h"
#include "path/sight/sight_internal.h"

namespace {
constexpr float kClipEpsilon = 1e-8f;

// What stays constant during one query. The walks cut their own copies of the end points, while
// instances are tested against start and end here, so the fractions of all hits share one scale.
struct Query {
    StComponent* sight;
    Vec3 start, end;  // the whole segment, in world space
    uint32_t flags;
    float radius;
    float* fraction;
};

float Coord(const Vec3& p, uint32_t axis) { return axis ? p.y : p.x; }
Vec3 Lerp(const Vec3& p, const Vec3& q, float t) {
    return {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z)};
}
Vec3 ToModel(const StInstance& in, const Vec3& p) {
    Vec3 r;
    float* out[3] = {&r.x, &r.y, &r.z};
    for (int i = 0; i < 3; ++i)
        *out[i] = in.rows[i][0] * p.x + in.rows[i][1] * p.y + in.rows[i][2] * p.z + in.rows[i][3];
    return r;
}

// Both clips share the bound bookkeeping; the radius moves every plane outward and
// only planes facing the segment then narrow the bounds.
bool Clip(const uint8_t* hull, uint32_t planes, const Vec3& s, const Vec3& e, float radius, float* hitAt) {
    const bool widened = radius != 0;
    if (planes == 0) {
        if (widened && radius > 0) *hitAt = 0;
        return widened && radius > 0;
    }
    float tEnter = -1, tExit = 1;
    bool startOutside = false, endOutside = false;
    for (uint32_t k = 0; k < planes; ++k) {
        const uint8_t* p = hull + 8 + 16 * k;
        // Lowering d by the radius moves the plane outward along its normal, as a point then
        // counts as inside up to that distance beyond it.
        const float a = StReadF32(p, 0), b = StReadF32(p, 4), c = StReadF32(p, 8), d = StReadF32(p, 12) - radius;
        const float ds = a * s.x + b * s.y + c * s.z + d;
        const float de = a * e.x + b * e.y + c * e.z + d;
        // Both ends lie outside the same plane, so the segment cannot touch the hull.
        if (ds > 0 && de > 0) return false;
        if (ds > 0) startOutside = true;
        if (de > 0) endOutside = true;
        if (widened) {
            const bool facing = a * (e.x - s.x) + b * (e.y - s.y) + c * (e.z - s.z) < 0;
            if (!facing || !(ds >= 0 || de >= 0)) continue;
        } else if (ds < 0 && de < 0) {
            continue;
        }
        if (de < ds) tEnter = std::max(tEnter, (ds - kClipEpsilon) / (ds - de));
        else if (de > ds) tExit = std::min(tExit, (ds + kClipEpsilon) / (ds - de));
    }
    // The start is inside every plane. Without a radius this is no hit, so a segment starting
    // within a hull is not blocked by it; with a positive radius it is blocked at 0.
    if (!startOutside) {
        if (widened && radius > 0) *hitAt = 0;
        return widened && radius > 0;
    }
    if (tEnter >= tExit && endOutside) return false;
    if (tEnter <= -1) return false;
    *hitAt = std::max(tEnter, 0.0f);
    return true;
}

void TestInstance(Query& q, uint32_t i) {
    StComponent& st = *q.sight;
    ED_ASSERT(i < st.data.instances.Count() && i < st.stamps.Count());
    // An instance can be listed in several nodes, and the stamp makes the later meetings in the
    // same query return at once.
    if (st.stamps[i] == st.counter) return;
    st.stamps[i] = st.counter;
    const StInstance& in = st.data.instances[i];
    const Vec3 s = ToModel(in, q.start), e = ToModel(in, q.end);
    const uint32_t state = st.states[i];
    const uint8_t* bytes = st.data.hulls.Data();
    const uint32_t n = StReadU32(bytes, in.hullList);
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t* hull = bytes + StReadU32(bytes, in.hullList + 4 + 4 * k);
        const uint32_t flags = StReadU32(hull, 0);
        // Only the class bits are compared, so the state bits in the caller's flags have no
        // effect. A hull with class 0x4 is ignored by a query for 0x8.
        if (!(flags & q.flags & kStClassMask)) continue;
        // A hull without state bits passes in any state. One with both bits never passes, since
        // the state cannot be 1 and 2 at once.
        if (((flags & kStHullState1) && state != 1) || ((flags & kStHullState2) && state != 2)) continue;
        float f = 1;
        const bool hit = Clip(hull, StReadU32(hull, 4), s, e, q.radius > 0 || q.radius < 0 ? q.radius : 0, &f);
        // Keeps the smallest fraction over all instances, so the order in which nodes are visited
        // does not affect the result.
        if (hit && f < *q.fraction) *q.fraction = f;
    }
}

void TestNode(Query& q, uint32_t node) {
    const uint8_t* b = q.sight->data.nodes.Data();
    const uint32_t count = StReadU32(b, node + 12);
    for (uint32_t k = 0; k < count; ++k) TestInstance(q, StReadU32(b, node + kStNodeHead + 4 * k));
}

// Tests a node's instances and says where the piece lies against its split.
struct Visited {
    uint32_t low, high;
    float u, v;
};
// Tests the node's own list before choosing a child, because large instances stay listed at inner
// nodes. u and v are the signed distances of the two ends from the split, positive on the high
// side.
Visited Visit(Query& q, uint32_t node, const Vec3& p, const Vec3& e, uint32_t axis) {
    TestNode(q, node);
    const uint8_t* b = q.sight->data.nodes.Data();
    const float split = StReadF32(b, node + 8);
    return {StReadU32(b, node), StReadU32(b, node + 4), Coord(p, axis) - split, Coord(e, axis) - split};
}

// Follows one child in the loop and recurses only where the piece crosses the split. The axis
// flips at each level, matching the build, since the node records do not store it.
void PlainWalk(Query& q, uint32_t node, Vec3 p, Vec3 e, uint32_t axis) {
    for (;;) {
        const auto [low, high, u, v] = Visit(q, node, p, e, axis);
        axis ^= 1;
        if (u > 0 && v > 0) {
            node = high;
        } else if (u <= 0 && v <= 0) {
            node = low;
        } else {
            // The signs differ here, so u - v is not zero. With u = 3 and v = -1 the crossing lies
            // at 3/4; the low side gets the part from there to e, and the loop goes on with the
            // high part.
            const Vec3 m = Lerp(p, e, u / (u - v));
            if (u >= v) {
                if (low) PlainWalk(q, low, m, e, axis);
                e = m;
            } else {
                if (low) PlainWalk(q, low, p, m, axis);
                p = m;
            }
            node = high;
        }
        if (!node) return;
    }
}

// Goes down while both ends lie beyond the split by more than the radius, or at least the radius
// on the low side. At the first split where that fails it hands both children to PlainWalk and
// ends.
void RadiusWalk(Query& q, Vec3 p, Vec3 e) {
    const float r = q.radius;
    uint32_t node = 0, axis = 0;
    for (;;) {
        const auto [low, high, u, v] = Visit(q, node, p, e, axis);
        axis ^= 1;
        if (u > r && v > r) {
            node = high;
        } else if (u <= -r && v <= -r) {
            node = low;
        } else if (u == v) {
            // Parallel to the split inside the band: no crossing point, both sides.
            if (low) PlainWalk(q, low, p, e, axis);
            if (high) PlainWalk(q, high, p, e, axis);
            return;
        } else {
            const Vec3 m = Lerp(p, e, u / (u - v));
            if (low) PlainWalk(q, low, u >= v ? m : p, u >= v ? e : m, axis);
            if (high) PlainWalk(q, high, u >= v ? p : m, u >= v ? m : e, axis);
            return;
        }
        if (!node) return;
    }
}
}  // namespace

bool StQuerySegment(StComponent* sight, const Vec3& start, const Vec3& end, uint32_t flags, float* fraction,
                    float radius) {
    ED_ASSERT(sight && fraction);
    if (!sight || !fraction || sight->data.nodes.Empty()) return false;
    Query q{sight, start, end, flags ? flags : 0x8, radius, fraction};
    // Raised before the walk so that every stamp from earlier queries is out of date.
    ++sight->counter;
    *fraction = 1.0f;
    // A negative radius takes the plain walk but still reaches Clip, where it moves the planes
    // inward.
    if (radius > 0) RadiusWalk(q, start, end);
    else PlainWalk(q, 0, start, end, 0);
    return *fraction < 1.0f;
}
