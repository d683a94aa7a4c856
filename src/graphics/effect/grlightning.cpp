/*
 * Simulates and draws jagged bolts between two sets of points. An update ages the bolts and
 * retires the expired ones, refreshes the bound, reshapes the bolts when the countdown runs out
 * and then lets the sources fire, so a new bolt is first aged in the next update. Each bolt stores
 * its two world-independent ends and a list of sideways offsets; drawing turns these into a ribbon
 * facing the eye. Offset buffers move between live bolts and a pool, and every one has the same
 * size because the segment count is fixed at creation.
 */
#include "graphics/effect/grlightning.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/time/prop.h"
#include "graphics/effect/grlightning_internal.h"

namespace {

constexpr uint32_t kKey = HandleKey("grgm");

bool KnownEndMode(uint32_t mode) { return mode <= GrLightningEndBall; }

Vec3 Load(const float p[3]) { return {p[0], p[1], p[2]}; }
Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// `toward` is the direction the half-ball offset must not point away from.
Vec3 EndOffset(uint32_t mode, const GrRandRange& range, const Vec3& toward) {
    switch (mode) {
        case GrLightningEndDisc: {
            const float angle = GrFxRandUnit() * 6.2831855f;
            const float r = GrRandRangeDraw(range);
            return {r * std::cos(angle), r * std::sin(angle), 0};
        }
        case GrLightningEndHalfBall: {
            const Vec3 v = GrFxRandBall(range);
            // Only the sign of the dot product matters, so toward need not be normalised.
            return Vec3Dot(v, toward) < 0 ? Scale(v, -1) : v;
        }
        case GrLightningEndBall:
            return GrFxRandBall(range);
    }
    ED_ASSERT_MSG(false, "unknown lightning end mode");
    return {0, 0, 0};
}

// Midpoint displacement: sets point m to the mean of f and last plus a random offset, recurses
// into the left half and loops on the right. The offset shrinks with the span. With 4 segments,
// last is 5 and the points are set in the order 2, 1, 3, 4, with g at 5/4, 2/4, 3/4 and 2/4, so
// both neighbours used for a mean are already final.
void Displace(const CGrLightning* l, float* pts, uint32_t f, uint32_t last) {
    while (last - f >= 2) {
        const uint32_t m = f + (last - f) / 2;
        const float g = float(last - f) / float(l->segments);
        // y is drawn before x; swapping the two changes the shapes that a given seed produces.
        const float uy = GrFxRandUnit();
        const float ux = GrFxRandUnit();
        pts[2 * m] = (pts[2 * f] + pts[2 * last]) / 2 + l->jitter * g * (2 * ux - 1);
        pts[2 * m + 1] = (pts[2 * f + 1] + pts[2 * last + 1]) / 2 + l->jitter * g * (2 * uy - 1);
        Displace(l, pts, f, m);
        f = m;
    }
}

// The end offsets are written first because the buffer may be new or recycled, and Displace reads
// them as the first pair of parents.
void Reshape(const CGrLightning* l, GrLightningBolt* bolt) {
    const uint32_t last = l->segments + 1;
    bolt->points[0] = bolt->points[1] = 0;
    bolt->points[2 * last] = bolt->points[2 * last + 1] = 0;
    Displace(l, bolt->points, 0, last);
    bolt->ownOffset = GrFxRandUnit();
}

void Fire(CGrLightning* l, uint32_t sourceIndex, uint32_t targetMask) {
    const GrLightningSource& src = l->sources[sourceIndex];
    // GrLightningUpdate has already cut targetMask to existing targets, so the index found below
    // is in range. With no candidate nothing is drawn from the random sequence.
    uint32_t candidates = targetMask & src.targetMask;
    if (!candidates) return;
    const uint32_t k = GrFxRand() % uint32_t(std::popcount(candidates));
    // Clears the k lowest set bits so that the next one is the choice: candidates 10110 in binary
    // with k 1 become 10100, which selects target 2.
    for (uint32_t i = 0; i < k; ++i) candidates &= candidates - 1;
    const uint32_t targetIndex = uint32_t(std::countr_zero(candidates));
    const GrLightningTarget& tgt = l->targets[targetIndex];

    GrLightningBolt bolt{};
    bolt.source = sourceIndex;
    bolt.target = targetIndex;
    // The end offset is drawn before the start offset. Each is given the direction from its own
    // point to the opposite one.
    bolt.end = Add(tgt.position, EndOffset(tgt.endMode, tgt.range, Vec3Sub(src.position, tgt.position)));
    bolt.start = Add(src.position, EndOffset(src.endMode, src.range, Vec3Sub(tgt.position, src.position)));
    bolt.lifetime = GrRandRangeDraw(l->lifetime);
    // Room for the interior points plus both ends, two floats each. A pooled buffer fits because
    // all bolts of the object have the same segment count.
    bolt.points = l->pool.Count() ? l->pool.Pop() : new float[2 * (l->segments + 2)];
    Reshape(l, &bolt);
    l->bolts.Add(bolt);
}

// Writes out only on success, so callers can check before they change any state.
bool CheckEnd(const char* op, uint32_t endMode, const float range[2], GrRandRange* out) {
    if (!KnownEndMode(endMode)) {
        LogPrintfA(2, "%s: unknown end mode %u\n", op, endMode);
        return false;
    }
    if (!GrRandRangeSet(out, range)) {
        LogPrintfA(2, "%s: range minimum above maximum\n", op);
        return false;
    }
    return true;
}

// Interior points are relative to the ends, so moving an end moves the bolt.
void MoveEnd(CGrLightning* l, Vec3* position, const float to[3], uint32_t index, bool source) {
    const Vec3 moved = Load(to);
    // Taken before the position is overwritten. Shifting by the difference keeps the random offset
    // each bolt end got when it was fired.
    const Vec3 delta = Vec3Sub(moved, *position);
    *position = moved;
    for (GrLightningBolt& b : l->bolts) {
        if (source && b.source == index) b.start = Add(b.start, delta);
        if (!source && b.target == index) b.end = Add(b.end, delta);
    }
}

// A shift by 32 would be undefined, hence the separate case. A count of 3 gives binary 111.
uint32_t LowMask(uint32_t count) { return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1; }

}  // namespace

// A buffer belongs either to a live bolt or to the pool, so the two loops free each one once.
CGrLightning::~CGrLightning() {
    for (const GrLightningBolt& b : bolts) delete[] b.points;
    for (float* p : pool) delete[] p;
}

// The id type is shared by other dynamic geometry, so the cast checks that this one is lightning;
// any other object is fatal.
CGrLightning* GrLightningFromHandle(HGrLightning lightning) {
    auto* l = dynamic_cast<CGrLightning*>(GrIdFromHandleAs<CGrDynamic>(GrIdTypeDynaset, lightning));
    ED_ASSERT(l != nullptr);
    return l;
}

HGrLightning GrLightningCreate(uint32_t matrixNumber, const float lifetime[2], float reshapeRate,
                               uint32_t segmentCount, float scrollRate, float repeatLength, float halfWidth,
                               float jitter, uint32_t flags) {
    PROP_ASSERT_INTERACTIVE();
    GrRandRange life;
    if (segmentCount == 0) {
        LogPrintfA(2, "GrLightningCreate: segment count 0\n");
        return nullptr;
    }
    if (!GrRandRangeSet(&life, lifetime)) {
        LogPrintfA(2, "GrLightningCreate: lifetime minimum above maximum\n");
        return nullptr;
    }
    auto* l = new CGrLightning(matrixNumber);
    l->lifetime = life;
    l->reshapeRate = reshapeRate;
    l->segments = segmentCount;
    l->scrollRate = scrollRate;
    l->repeatLength = repeatLength;
    l->halfWidth = halfWidth;
    l->jitter = jitter;
    l->flags = flags;
    // Opaque white until a curve is set. Drawing indexes up to Count() - 1, so the table must not
    // be empty.
    l->colours.Add(0xFFFFFFFFu);
    // The first reshape comes one full period after creation. A rate of 0 or below turns reshaping
    // off in GrLightningUpdate.
    l->countdown = reshapeRate > 0 ? 1.0f / reshapeRate : 0.0f;
    return HandleCreate(l, "HGrLightning", kKey, nullptr, nullptr);
}

int32_t GrLightningAddSource(HGrLightning lightning, uint32_t endMode, float interval, const float range[2],
                             const float position[3], uint32_t targetMask) {
    CGrLightning* l = GrLightningFromHandle(lightning);
    GrLightningSource s{};
    if (!CheckEnd("GrLightningAddSource", endMode, range, &s.range)) return -1;
    s.position = Load(position);
    s.endMode = endMode;
    // The floor limits the firing loop: with dt capped at 1 s, a source fires about 100 times at
    // most in an update.
    s.interval = std::max(interval, 0.01f);
    // A random part of the interval is already spent, so sources created together do not fire in
    // step.
    s.accumulator = GrFxRandUnit() * s.interval;
    s.targetMask = targetMask;
    return int32_t(l->sources.Add(s) - 1);
}

int32_t GrLightningAddTarget(HGrLightning lightning, uint32_t endMode, const float range[2],
                             const float position[3]) {
    CGrLightning* l = GrLightningFromHandle(lightning);
    // Target masks have 32 bits, one for each target.
    ED_ASSERT(l->targets.Count() < GrLightningMaxTargets);
    GrLightningTarget t{};
    if (!CheckEnd("GrLightningAddTarget", endMode, range, &t.range)) return -1;
    t.position = Load(position);
    t.endMode = endMode;
    return int32_t(l->targets.Add(t) - 1);
}

int32_t GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t endMode, float interval,
                             const float range[2], const float position[3], uint32_t targetMask) {
    CGrLightning* l = GrLightningFromHandle(lightning);
    ED_ASSERT(index < l->sources.Count());
    // Parsed into a local so that a refused call leaves the source as it was. The accumulator is
    // not touched on success either, so the firing rhythm carries on.
    GrRandRange r;
    if (!CheckEnd("GrLightningSetSource", endMode, range, &r)) return -1;
    GrLightningSource& s = l->sources[index];
    s.endMode = endMode;
    s.range = r;
    s.interval = std::max(interval, 0.01f);
    s.targetMask = targetMask;
    MoveEnd(l, &s.position, position, index, true);
    return 0;
}

int32_t GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t endMode, const float range[2],
                             const float position[3]) {
    CGrLightning* l = GrLightningFromHandle(lightning);
    ED_ASSERT(index < l->targets.Count());
    GrRandRange r;
    if (!CheckEnd("GrLightningSetTarget", endMode, range, &r)) return -1;
    GrLightningTarget& t = l->targets[index];
    // The new mode and range apply to later shots; live bolts are only shifted by MoveEnd.
    t.endMode = endMode;
    t.range = r;
    MoveEnd(l, &t.position, position, index, false);
    return 0;
}

uint32_t GrLightningUpdate(HGrLightning lightning, uint32_t sourceMask, float dt, uint32_t targetMask) {
    CGrLightning* l = GrLightningFromHandle(lightning);
    dt = std::min(dt, 1.0f);

    // Starts inverted so that the first end sets both corners. When no bolt survives, the bound
    // keeps its previous value.
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    bool finite = true;
    for (uint32_t i = 0; i < l->bolts.Count();) {
        GrLightningBolt& b = l->bolts[i];
        b.age += dt;
        if (b.age > b.lifetime) {
            // The buffer must reach the pool before the entry is deleted. Deletion puts another
            // bolt into slot i, so i does not advance.
            l->pool.Add(b.points);
            l->bolts.DeleteUnordered(i);
            continue;
        }
        for (const Vec3* p : {&b.start, &b.end}) {
            // std::min and std::max keep their first argument when the second is NaN, so the box
            // alone would not reveal a NaN end.
            finite = finite && std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z);
            lo = {std::min(lo.x, p->x), std::min(lo.y, p->y), std::min(lo.z, p->z)};
            hi = {std::max(hi.x, p->x), std::max(hi.y, p->y), std::max(hi.z, p->z)};
        }
        ++i;
    }
    // A bolt end that is not finite (a target moved to infinity) hides the effect
    // rather than stopping the game.
    if (!finite) GrBoundClear(&l->bound);
    else if (l->bolts.Count()) GrFxBoundFromBox(&l->bound, lo, hi);

    l->countdown -= dt;
    if (l->countdown <= 0 && l->reshapeRate > 0) {
        l->sharedOffset = 2 * GrFxRandUnit() - 1;
        // Restarts a full period without carrying the overrun, so an update reshapes at most once:
        // at rate 20 and dt 0.2 there is one reshape, not four.
        l->countdown = 1.0f / l->reshapeRate;
        for (GrLightningBolt& b : l->bolts) Reshape(l, &b);
    }

    sourceMask &= LowMask(l->sources.Count());
    targetMask &= LowMask(l->targets.Count());
    // Runs from the highest index down, which fixes the order of random draws. The cap of 32 keeps
    // the shift below defined.
    for (uint32_t i = std::min(l->sources.Count(), 32u); i-- > 0;) {
        // A source that is masked off saves up no time, so it does not fire a burst when it is
        // enabled again.
        if (!(sourceMask >> i & 1)) continue;
        GrLightningSource& s = l->sources[i];
        s.accumulator += dt;
        // With interval 0.25, accumulator 0.1 and dt 0.5, the sum 0.6 fires twice and leaves 0.1.
        // The time is spent even when Fire finds no target.
        while (s.accumulator > s.interval) {
            s.accumulator -= s.interval;
            Fire(l, i, targetMask);
        }
    }
    return l->bolts.Count() != 0;
}

void GrLightningSetColorCurve(HGrLightning lightning, uint32_t keyCount, const float* times,
                              const uint32_t* colours) {
    CGrLightning* l = GrLightningFromHandle(lightning);
    ED_ASSERT(keyCount > 0 && times && colours);
    const float lifeMax = l->lifetime.min + l->lifetime.delta;
    // One key needs one entry, which makes the rate 0 and the colour constant. Otherwise the table
    // spans the longest possible life, so a bolt with a shorter one ends partway through the
    // curve.
    const uint32_t n = keyCount == 1 ? 1 : GrFxTableLength(lifeMax, 16);
    GrFxBuildColorTable(&l->colours, &l->colourRate, n, lifeMax, keyCount, times, colours);
}

void CGrLightning::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                                  uint16_t* indices, const GrMatrix* viewMatrix, const GrMatrix* matrices,
                                  uint32_t* transformed, uint32_t drawFlags) {
    // The buffers must be sized from VertexCount and IndexCount with no update in between.
    ED_ASSERT(format == GrLightningFormat && vertexCount == VertexCount() && indexCount == IndexCount());
    *transformed = 0;
    const Vec3 origin{0, 0, 0};
    // The view's inverse takes the origin to the eye's place in the world, and the object's
    // inverse brings it into the space of the bolts.
    const Vec3 eye = GrMatrixInverseTransformPoint(&matrices[matrixNumbers[0]],
                                                   GrMatrixInverseTransformPoint(viewMatrix, origin));
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(Vertex) == 24);
    auto* out = static_cast<uint8_t*>(vertices);
    uint32_t written = 0;
    auto put = [&](const Vec3& p, uint32_t colour, float u, float v) {
        const Vertex vx{p.x, p.y, p.z, colour, u, v};
        std::memcpy(out + size_t{written++} * sizeof(Vertex), &vx, sizeof(Vertex));
    };
    const uint32_t s = segments;
    for (const GrLightningBolt& b : bolts) {
        const Vec3 d = Vec3Sub(b.end, b.start);
        const float len = std::sqrt(Vec3LengthSquared(d));
        const Vec3 dir = len > 0 ? Scale(d, 1.0f / len) : Vec3{0, 0, 0};
        // Perpendicular to both the bolt and the line to the eye, so the ribbon turns its flat
        // side to the viewer. It is zero when the bolt has no length or points at the eye, and is
        // then left unscaled.
        Vec3 side = Vec3Cross(Vec3Sub(eye, b.start), dir);
        const float side2 = Vec3LengthSquared(side);
        if (side2 > 0) side = Scale(side, FloatRsqrtTable(side2));
        // p1 and p2 are perpendicular to dir and to each other. Both have the length of dir's
        // horizontal part, so offsets shrink as a bolt gets steeper and vanish for a vertical one.
        const Vec3 p1{dir.y, -dir.x, 0};
        const Vec3 p2{dir.x * dir.z, dir.y * dir.z, -(dir.x * dir.x + dir.y * dir.y)};
        // Keeps only the fraction of the scroll, so u stays small as the bolt ages: rate 2 and age
        // 0.75 give fmod(-0.75, 0.5) * 2 = -0.5.
        float u0 = (scrollRate != 0 ? std::fmod(-b.age, 1.0f / scrollRate) * scrollRate : 0.0f) + sharedOffset;
        if (flags & 1) u0 += b.ownOffset;
        // The texture repeats once per repeatLength: length 10, 4 segments and repeatLength 5 give
        // 0.4 a step and 2 repeats over the bolt.
        const float step = (len / float(s + 1)) / repeatLength;
        const float idx = std::nearbyint(b.age * colourRate);
        // Ages past the table hold its last colour, and an index that is NaN falls back to entry
        // 0.
        const uint32_t i = std::min(colours.Count() - 1, idx > 0 ? uint32_t(idx) : 0u);
        uint32_t colour = colours[i];
        // Halves all four channels at once; the mask removes the bit that each channel shifts into
        // the one below.
        if (drawFlags & 0x2000) colour = (colour >> 1) & 0x7F7F7F7F;

        put(b.start, colour, u0, 0.5f);
        for (uint32_t k = 1; k <= s; ++k) {
            const float x = b.points[2 * k], y = b.points[2 * k + 1];
            const Vec3 along = Add(b.start, Scale(dir, len * float(k) / float(s + 1)));
            // Offsets are multiplied by the bolt's length, so jitter is relative to it.
            const Vec3 p = Add(along, Scale(Add(Scale(p2, x), Scale(p1, y)), len));
            const float u = u0 + float(k) * step;
            put(Add(p, Scale(side, halfWidth)), colour, u, 0.0f);
            put(Add(p, Scale(side, -halfWidth)), colour, u, 1.0f);
        }
        put(b.end, colour, u0 + float(s + 1) * step, 0.5f);
    }
    ED_ASSERT(written == vertexCount);

    uint32_t n = 0;
    auto tri = [&](uint32_t a, uint32_t c, uint32_t e) {
        indices[n++] = uint16_t(a);
        indices[n++] = uint16_t(c);
        indices[n++] = uint16_t(e);
    };
    // Each bolt has a tip, s pairs and a tip. With s 1 the quad loop is skipped and the two end
    // triangles 0 2 1 and 1 2 3 share the only pair.
    for (uint32_t bi = 0, base = 0; bi < bolts.Count(); ++bi, base += 2 * s + 2) {
        tri(base, base + 2, base + 1);
        for (uint32_t k = 1; k < s; ++k) {
            const uint32_t a = base + 2 * k - 1;
            tri(a, a + 1, a + 2);
            tri(a + 1, a + 3, a + 2);
        }
        tri(base + 2 * s - 1, base + 2 * s, base + 2 * s + 1);
    }
    ED_ASSERT(n == indexCount);
}
