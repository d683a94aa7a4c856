/*
 * Moves point particles through time and keeps a bound around them, all held in one array on the
 * cloud object. A cloud is created with its lifetime, force, gravity and drag; emitters, curves
 * and collision planes are then added to it. For moving emitters the caller captures the
 * transforms and then updates: the update steps the living particles, lets the flagged emitters
 * add new ones through the same step, and rebuilds the bound from the survivors. The curves are
 * sampled over the longest possible life into tables that share one rate, which the output code
 * indexes by a particle's age.
 */
#include "graphics/effect/grcloud.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/time/prop.h"
#include "graphics/effect/grcloud_internal.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"

namespace {

constexpr uint32_t kKey = HandleKey("grgm");
// With four vertices to a quad, 16384 particles use 65536 vertices, exactly the number of values a
// 16-bit index has.
constexpr uint32_t kMaxLivePerEmitter = 16384;

Vec3 Load(const float p[3]) { return {p[0], p[1], p[2]}; }
Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 Row(const GrMatrix& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
Vec3 Translation(const GrMatrix& m) { return {m.m[0][3], m.m[1][3], m.m[2][3]}; }
// x - (x . n) n times `times`.
Vec3 LessNormal(const Vec3& x, const Vec3& n, float times) { return Vec3Sub(x, Scale(n, times * Vec3Dot(x, n))); }
// Callers test this to skip both the random draw and the term it would feed.
bool AllZero(const GrRandRange& r) { return r.min == 0 && r.delta == 0; }

// The upper end of the lifetime range. Table lengths, the emission cut-off and the limit on
// intervals all rest on it, and creation guarantees that it is above 0 and finite.
float LongestLife(const CGrCloud* c) { return c->lifetime.min + c->lifetime.delta; }

void Remove(CGrCloud* c, uint32_t i) { c->particles.DeleteUnordered(i); }

// The collision planes against one step from (oldPos, oldVel); false when a kill
// plane took the particle.
bool Collide(const CGrCloud* c, GrCloudParticle* p, const Vec3& oldPos, Vec3 oldVel, float h) {
    for (const GrCloudPlane& pl : c->planes) {
        const Vec3 n{pl.plane[0], pl.plane[1], pl.plane[2]};
        const float d = pl.plane[3];
        // Only a crossing from the front to the back counts. A particle still in front is left
        // alone, and so is one that already began the step on or behind the plane, so nothing is
        // pulled back from the far side.
        const float dNew = Vec3Dot(n, p->position) + d;
        if (dNew > 0) continue;
        const float dOld = Vec3Dot(n, oldPos) + d;
        if (dOld <= 0) continue;
        if (pl.mode == GrCloudKill) return false;
        // The share of the step spent before contact: distances of 1 before and -3 after give 1 /
        // 4 = 0.25. The divisor is above 0 because dOld is positive and dNew is not.
        const float t = dOld / (dOld - dNew);
        p->position = Add(Scale(oldPos, 1 - t), Scale(p->position, t));
        p->velocity = Add(Scale(oldVel, 1 - t), Scale(p->velocity, t));
        if (Vec3Dot(n, Add(p->position, p->velocity)) + d > 0) {
            p->velocity = LessNormal(p->velocity, n, 1);
            oldVel = LessNormal(oldVel, n, 1);
            p->acceleration = LessNormal(p->acceleration, n, 1);
        }
        // Taking the normal part away twice mirrors the velocity, which holds for a normal of
        // length 1: (1, -3, 0) against (0, 1, 0) becomes (1, 3, 0).
        if (pl.mode == GrCloudBounce) {
            p->velocity = LessNormal(p->velocity, n, 2);
            oldVel = LessNormal(oldVel, n, 2);
        } else if (pl.mode == GrCloudStick) {
            // With acceleration cleared along with velocity, later steps leave the particle at the
            // contact point until its age ends it. The loss and the rest of the step are skipped.
            p->acceleration = p->velocity = oldVel = {0, 0, 0};
            continue;
        }
        // A loss of 0.25 keeps three quarters of the speed. oldVel is cut as well because the next
        // plane in the list interpolates from it.
        p->velocity = Scale(p->velocity, 1 - pl.loss);
        oldVel = Scale(oldVel, 1 - pl.loss);
        // Spends the time left after contact at the new velocity. The next plane tests this moved
        // position against the unchanged oldPos, so the order of the planes can affect the result.
        p->position = Add(p->position, Scale(p->velocity, (1 - t) * h));
    }
    return true;
}

// False when the particle died (it is removed: the last one takes its slot).
bool Step(CGrCloud* c, uint32_t i, float h) {
    // The reference must not be used after a removal, since the slot then belongs to another
    // particle or to none.
    GrCloudParticle& p = c->particles[i];
    p.age += h;
    if (p.age > p.lifetime) {
        Remove(c, i);
        return false;
    }
    const Vec3 oldPos = p.position, oldVel = p.velocity;
    // Half the velocity change goes into the position, which is exact for constant acceleration:
    // from rest with acceleration 2, no drag and h = 1, dv is 2 and the particle moves 1. The
    // position has to be advanced before the velocity is overwritten.
    const Vec3 dv = Scale(Vec3Sub(p.acceleration, Scale(p.velocity, c->drag)), h);
    p.position = Add(p.position, Scale(Add(p.velocity, Scale(dv, 0.5f)), h));
    p.velocity = Add(p.velocity, dv);
    if (c->planes.Count() && !Collide(c, &p, oldPos, oldVel, h)) {
        Remove(c, i);
        return false;
    }
    return true;
}

// Starts inside out, so the first point sets both corners. If no point arrives the corners stay
// infinite, which the update recognises as having nothing to bound.
struct Box {
    Vec3 lo{INFINITY, INFINITY, INFINITY};
    Vec3 hi{-INFINITY, -INFINITY, -INFINITY};
    void Widen(const Vec3& p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
};

// Positions and normals of a model-surface emitter's chosen part, untransformed.
struct SurfacePoints {
    std::vector<float> data;
    uint32_t stride = 0, normalAt = 0, count = 0;
    Vec3 Position(uint32_t i) const { return Load(&data[size_t{i} * stride]); }
    Vec3 Normal(uint32_t i) const { return Load(&data[size_t{i} * stride + normalAt]); }
};

// Each early return leaves count at 0, and the emitter then falls back to a point on its own path.
void FetchSurface(const GrCloudEmitter& e, SurfacePoints* out) {
    if (!e.source || e.parts.Count() == 0) return;
    const uint32_t part = GrFxRand() % e.parts.Count();
    uint32_t verticesId = 0, count = 0, format = 0;
    const uint8_t* bytes = nullptr;
    if (!GrModelGetPartGeometry(GrModelFromHandle(e.source), part, &verticesId)) return;
    GrGeosetDdiGetVertices(verticesId, &count, &bytes, &format);
    if (!count || !bytes || !(format & GrFvfPosition)) return;
    // A source with a matrix index keeps it (converting it away would skin the
    // vertices); the positions stay where the geoset has them.
    const uint32_t to = GrFvfPosition | GrFvfNormal | (format & GrFvfMatrixIndex);
    // Stride and normal offset are counted in floats, not bytes. The normal's offset is the size
    // of the format without it, which relies on the normal being the last element of the converted
    // vertex.
    out->stride = GrFvfGetSize(to) / 4;
    out->normalAt = GrFvfGetSize(to & ~uint32_t(GrFvfNormal)) / 4;
    out->data.assign(size_t{count} * out->stride, 0.0f);
    ConvertFvf(out->data.data(), 0, to, bytes, format, count, nullptr, 0);
    out->count = count;
}

// Adds the particles that fall due within dt, spread along a smooth curve between the emitter's
// previous and current positions, and ages each one by the part of the update that remains after
// its birth. dt must not be 0, because it is divided by.
void Emit(CGrCloud* c, GrCloudEmitter& e, float dt, Box* box) {
    if (e.accumulator + dt < e.interval) {
        e.accumulator += dt;
        return;
    }
    const GrMatrix& m = e.transform;
    const Vec3 p0 = e.prevPosition, p1 = Translation(m);
    const Vec3 v1 = Scale(Vec3Sub(p1, p0), 1 / dt);
    // The path is a cubic Hermite curve over s = 0..1. It leaves p0 with the previous velocity and
    // reaches p1 with the current one, both expressed as movement per update, so the trail has no
    // corners between successive emitting updates.
    const Vec3 d0 = Scale(e.prevVelocity, dt), d1 = Vec3Sub(p1, p0);
    const Vec3 c2 = Vec3Sub(Vec3Sub(Scale(d1, 3), Scale(d0, 2)), d1);
    const Vec3 c3 = Add(Add(Scale(Vec3Sub(p0, p1), 2), d0), d1);
    auto path = [&](float s) { return Add(Add(p0, Scale(d0, s)), Add(Scale(c2, s * s), Scale(c3, s * s * s))); };
    auto slope = [&](float s) { return Add(d0, Add(Scale(c2, 2 * s), Scale(c3, 3 * s * s))); };

    SurfacePoints surface;
    // Fetched once per call, so all particles born in one update come from the same part.
    if (e.shape == GrCloudModelSurface) FetchSurface(e, &surface);

    const float life = LongestLife(c);
    // A backlog longer than the longest life is dropped in whole intervals, which keeps the
    // emission rhythm. With life 2, interval 0.5 and 10 accumulated, 16 intervals go and 2
    // remains.
    e.accumulator += dt;
    // Particles that would already be dead are not emitted at all.
    if (e.accumulator > life) e.accumulator -= std::nearbyint((e.accumulator - life) / e.interval) * e.interval;
    const GrRandRange& sr = e.shapeRange;
    while (e.accumulator >= e.interval) {
        e.accumulator -= e.interval;
        // What is left in the accumulator is the particle's age at the end of the update. With dt
        // 0.1, interval 0.04 and 0.12 accumulated, the births leave 0.08, 0.04 and 0, at s = 0.2,
        // 0.6 and 1.
        const float s = (dt - e.accumulator) / dt;
        Vec3 base = path(s), offset{0, 0, 0};
        switch (e.shape) {
            case GrCloudRing:
                if (!AllZero(sr)) {
                    const float angle = GrFxRandUnit() * 6.2831855f;
                    const float r = GrRandRangeDraw(sr);
                    offset = Add(Scale(Row(m, 0), std::cos(angle) * r), Scale(Row(m, 1), std::sin(angle) * r));
                }
                break;
            case GrCloudLine:
                if (!AllZero(sr)) offset = Scale(Row(m, 0), GrRandRangeDraw(sr));
                break;
            case GrCloudModelSurface:
                if (surface.count) {
                    const uint32_t v = GrFxRand() % surface.count;
                    // Replaces the point on the path, so the emitter's own position has no effect
                    // on where these particles start.
                    base = surface.Position(v);
                    if (!AllZero(sr)) {
                        offset = GrFxRandBall(sr);
                        // Turns an offset that points into the surface around, so particles start
                        // on the side the normal faces.
                        if (Vec3Dot(offset, surface.Normal(v)) < 0) offset = Scale(offset, -1);
                    }
                }
                break;
            case GrCloudRectangle:
                if (!AllZero(sr)) {
                    const float a = (GrFxRandUnit() - 0.5f) * 2, b = (GrFxRandUnit() - 0.5f) * 2;
                    // Here the range holds two half extents rather than limits for a draw: 1..3
                    // gives up to 1 either way along row 1 and up to 3 along row 0.
                    offset = Add(Scale(Row(m, 1), b * sr.min), Scale(Row(m, 0), a * (sr.min + sr.delta)));
                }
                break;
            case GrCloudBall:
                if (!AllZero(sr)) offset = GrFxRandBall(sr);
                break;
            default:
                ED_ASSERT_MSG(false, "GrCloud: unknown emitter shape");
        }
        GrCloudParticle p{};
        p.position = Add(base, offset);
        p.velocity = e.baseVelocity;
        // The slope is movement per update, so dividing by dt makes it a velocity before the drawn
        // share is inherited.
        if (!AllZero(e.inherit)) p.velocity = Add(p.velocity, Scale(slope(s), GrRandRangeDraw(e.inherit) / dt));
        if (!AllZero(e.radial)) p.velocity = Add(p.velocity, Scale(offset, GrRandRangeDraw(e.radial)));
        if (!AllZero(e.spread)) p.velocity = Add(p.velocity, GrFxRandBall(e.spread));
        // The emitter was accepted only with a mass minimum above 0, which keeps this division
        // finite.
        p.inverseMass = 1 / GrRandRangeDraw(e.mass);
        p.lifetime = GrRandRangeDraw(c->lifetime);
        // Fixed at birth. Force is divided by mass and gravity is not: force 4 on mass 2 with
        // gravity -10 gives -8.
        p.acceleration = Add(Scale(c->force, p.inverseMass), c->gravity);
        p.orientation = GrFxRand() & 15;
        const uint32_t at = c->particles.Add(p) - 1;
        // Uses the ordinary step for the partial time, so a newborn can hit a plane or die at
        // once; only a survivor widens the box.
        if (Step(c, at, e.accumulator)) box->Widen(c->particles[at].position);
    }
    e.prevPosition = p1;
    e.prevVelocity = v1;
}

// Clearing the pointer after closing lets the emitter be given a new source or be deleted without
// a second close.
void ReleaseSource(GrCloudEmitter* e) {
    HandleCloseSafe(e->source);
    e->source = nullptr;
}

bool SetRange(const char* op, const char* what, GrRandRange* range, const float minMax[2]) {
    if (GrRandRangeSet(range, minMax)) return true;
    LogPrintfA(2, "%s: %s minimum above maximum\n", op, what);
    return false;
}

// n entries of the curve at k / rate, held outside the keys, linear between them.
void BuildSizeTable(CGrCloud* c, uint32_t n, uint32_t keyCount, const float* times, const float* sizes) {
    // Entries are spread evenly from age 0 to the longest life: life 2 with 5 entries gives rate 2
    // and ages 0, 0.5, 1, 1.5 and 2. A single entry has rate 0, and the k test below avoids
    // dividing by it.
    const float life = LongestLife(c);
    c->rate = n > 1 ? float(n - 1) / life : 0.0f;
    c->sizes.Truncate(0);
    for (uint32_t k = 0; k < n; ++k) {
        const float t = k ? float(k) / c->rate : 0.0f;
        // Counts the keys at or before t, so times must be ascending. Keys sharing one time are
        // passed together, which makes a jump in size and leaves the divisor below above 0.
        uint32_t b = 0;
        while (b < keyCount && !(times[b] > t)) ++b;
        if (b == 0) c->sizes.Add(sizes[0]);
        else if (b == keyCount) c->sizes.Add(sizes[keyCount - 1]);
        else {
            const float w = (t - times[b - 1]) / (times[b] - times[b - 1]);
            c->sizes.Add((1 - w) * sizes[b - 1] + w * sizes[b]);
        }
    }
}

}  // namespace

// The cloud owns its emitters, its texture animation and one reference each on the child and the
// emitter sources.
CGrCloud::~CGrCloud() {
    for (GrCloudEmitter* e : emitters) {
        ReleaseSource(e);
        delete e;
    }
    HandleCloseSafe(child);
    delete texAnim;
}

CGrCloud* GrCloudFromHandle(HGrCloud cloud) {
    auto* c = dynamic_cast<CGrCloud*>(GrIdFromHandleAs<CGrDynamic>(GrIdTypeDynaset, cloud));
    ED_ASSERT(c != nullptr);
    return c;
}

HGrCloud GrCloudCreate(uint32_t matrixNumber, float defaultSize, const float force[3], const float gravity[3],
                       float drag, const float lifetime[2], float childProbability, HGrCloud child, uint32_t flags) {
    PROP_ASSERT_INTERACTIVE();
    GrRandRange life;
    // Written as a negated comparison so that a NaN minimum is refused too. The finite test turns
    // away an unlimited maximum, which could not be divided into table entries.
    if (!(lifetime[0] > 0) || !GrRandRangeSet(&life, lifetime) || !std::isfinite(life.delta)) {
        LogPrintfA(2, "GrCloudCreate: lifetime %g..%g refused\n", double(lifetime[0]), double(lifetime[1]));
        return nullptr;
    }
    auto* c = new CGrCloud(matrixNumber);
    c->defaultSize = defaultSize;
    c->force = Load(force);
    c->gravity = Load(gravity);
    c->drag = drag;
    c->lifetime = life;
    c->flags = (flags & GrCloudFlat) ? flags | GrCloudQuads : flags;
    if (child) {
        c->child = HandleDuplicate(child);
        // Stored on a scale of 0 to 32767: 0.25 becomes 8192.
        c->childProbability = uint32_t(std::nearbyint(std::clamp(childProbability, 0.0f, 1.0f) * 32767.0f));
    } else if (childProbability != 0) {
        LogPrintfA(2, "GrCloudCreate: child probability %g without a child\n", double(childProbability));
    }
    // The colour table must never be empty: the output indexes up to its count minus one, and the
    // size curve copies entry 0.
    c->colours.Add(0xFFFFFFFFu);
    return HandleCreate(c, "HGrCloud", kKey, nullptr, nullptr);
}

int32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float interval, const float shapeRange[2],
                          const float baseVelocity[3], const float inheritRange[2], const float radialRange[2],
                          const float spreadRange[2], const float massRange[2]) {
    constexpr const char* kOp = "GrCloudAddEmitter";
    CGrCloud* c = GrCloudFromHandle(cloud);
    if (shape > GrCloudBall) {
        LogPrintfA(2, "%s: unknown shape %u\n", kOp, shape);
        return -1;
    }
    if (!(interval > 0) || !(massRange[0] > 0)) {
        LogPrintfA(2, "%s: interval %g or mass minimum %g not above 0\n", kOp, double(interval), double(massRange[0]));
        return -1;
    }
    // One emitter may keep at most what 16-bit quad indices can draw alive; a tinier
    // interval would emit without bound in a single update.
    if (LongestLife(c) / interval > float(kMaxLivePerEmitter)) {
        LogPrintfA(2, "%s: interval %g too short for a life of %g\n", kOp, double(interval), double(LongestLife(c)));
        return -1;
    }
    auto* e = new GrCloudEmitter{};
    if (!SetRange(kOp, "shape", &e->shapeRange, shapeRange) || !SetRange(kOp, "inherit", &e->inherit, inheritRange) ||
        !SetRange(kOp, "radial", &e->radial, radialRange) || !SetRange(kOp, "spread", &e->spread, spreadRange) ||
        !SetRange(kOp, "mass", &e->mass, massRange)) {
        delete e;
        return -1;
    }
    e->shape = shape;
    e->interval = interval;
    // A full accumulator makes the emitter produce its first particle on the first update that
    // flags it, instead of one interval later.
    e->accumulator = interval;
    e->baseVelocity = Load(baseVelocity);
    GrMatrixIdentity(&e->transform);
    c->emitters.Add(e);
    // Room for what every emitter can keep alive, at most 128 each.
    uint32_t extra = 0;
    for (const GrCloudEmitter* x : c->emitters) {
        const float each = std::floor(LongestLife(c) / x->interval) + 1;
        extra += each >= 128 ? 128u : uint32_t(each);
    }
    c->particles.Resize(c->particles.Count() + extra, c->particles.Count());
    // The index also selects the emitter's entry in the update's emitFlags.
    return int32_t(c->emitters.Count() - 1);
}

void GrCloudSetEmitterSource(HGrCloud cloud, int32_t index, HGrModel model, uint32_t partCount,
                             const uint32_t* parts) {
    CGrCloud* c = GrCloudFromHandle(cloud);
    // -1 is what a failed GrCloudAddEmitter returns, so passing it on is treated as misuse. Other
    // negative values become huge when cast and are ignored below.
    ED_ASSERT(index != -1 && (parts || partCount == 0));
    if (uint32_t(index) >= c->emitters.Count()) return;
    GrCloudEmitter* e = c->emitters[uint32_t(index)];
    ReleaseSource(e);
    if (model) e->source = HandleDuplicate(model);
    e->parts.Truncate(0);
    for (uint32_t i = 0; i < partCount; ++i) e->parts.Add(parts[i]);
}

void GrCloudCaptureEmitterTransform(HGrCloud cloud, uint32_t index) {
    CGrCloud* c = GrCloudFromHandle(cloud);
    if (index >= c->emitters.Count()) return;
    GrCloudEmitter* e = c->emitters[index];
    e->transform = *GrTransGetTop(2);
    // Until the first update the previous position follows the transform, so the first path has no
    // length and does not sweep in from the origin.
    if (!c->started) e->prevPosition = Translation(e->transform);
}

uint32_t GrCloudUpdate(HGrCloud cloud, float dt, uint32_t n, const uint32_t* emitFlags) {
    CGrCloud* c = GrCloudFromHandle(cloud);
    c->started = true;
    // Emission divides by dt, so an update without time leaves before it, with particles and bound
    // unchanged.
    if (dt == 0) return c->particles.Count() != 0;
    Box box;
    // Runs backwards because a removal moves the last particle into slot i; that one has already
    // been stepped. Emitting comes afterwards, since newborns receive their own partial step
    // there.
    for (uint32_t i = c->particles.Count(); i-- > 0;)
        if (Step(c, i, dt)) box.Widen(c->particles[i].position);
    for (uint32_t i = std::min(n, c->emitters.Count()); i-- > 0;)
        if (emitFlags[i]) Emit(c, *c->emitters[i], dt, &box);
    constexpr float kLimit = 1000000.0f;
    // Infinite corners from an empty box fail this as well as positions that have run far away.
    const bool sane = std::fabs(box.lo.x) < kLimit && std::fabs(box.lo.y) < kLimit && std::fabs(box.lo.z) < kLimit &&
                      std::fabs(box.hi.x) < kLimit && std::fabs(box.hi.y) < kLimit && std::fabs(box.hi.z) < kLimit;
    if (sane) {
        // 1.5 is the reach of the triangle's top corner at size 1, the farthest of the drawn
        // shapes. A size curve sets defaultSize to its largest key, so the padding covers the
        // whole curve.
        const float pad = 1.5f * c->defaultSize;
        GrFxBoundFromBox(&c->bound, Vec3Sub(box.lo, {pad, pad, pad}), Add(box.hi, {pad, pad, pad}));
    } else {
        GrBoundClear(&c->bound);
    }
    return c->particles.Count() != 0;
}

// Particles already alive are kept and go on through later updates. Indices handed out for the
// deleted emitters no longer refer to them.
float GrCloudStopEmitters(HGrCloud cloud) {
    CGrCloud* c = GrCloudFromHandle(cloud);
    for (GrCloudEmitter* e : c->emitters) {
        ReleaseSource(e);
        delete e;
    }
    c->emitters.Truncate(0);
    float longest = 0;
    for (const GrCloudParticle& p : c->particles) longest = std::max(longest, p.lifetime - p.age);
    return longest;
}

namespace {

// The cloud a curve is set on, or null (logged) for a curve without keys.
CGrCloud* CurveTarget(HGrCloud cloud, const char* op, uint32_t keyCount, const void* times, const void* values) {
    CGrCloud* c = GrCloudFromHandle(cloud);
    if (keyCount == 0) {
        LogPrintfA(2, "%s: no keys\n", op);
        return nullptr;
    }
    ED_ASSERT(times && values);
    return c;
}

}  // namespace

int32_t GrCloudSetColorCurve(HGrCloud cloud, uint32_t keyCount, const float* times, const uint32_t* colours) {
    CGrCloud* c = CurveTarget(cloud, "GrCloudSetColorCurve", keyCount, times, colours);
    if (!c) return -1;
    // One colour needs no table, but only while there are no sizes: both tables are indexed by the
    // same rate and entry number.
    if (keyCount == 1 && c->sizes.Count() == 0) {
        c->colours.Truncate(0);
        c->colours.Add(colours[0]);
        c->rate = 0;
        return 0;
    }
    const float life = LongestLife(c);
    GrFxBuildColorTable(&c->colours, &c->rate, GrFxTableLength(life, 256), life, keyCount, times, colours);
    return 0;
}

int32_t GrCloudSetSizeCurve(HGrCloud cloud, uint32_t keyCount, const float* times, const float* sizes) {
    CGrCloud* c = CurveTarget(cloud, "GrCloudSetSizeCurve", keyCount, times, sizes);
    if (!c) return -1;
    if (keyCount == 1) {
        c->sizes.Truncate(0);
        // The colours and the rate stay as they are, because without a size table the output reads
        // only this value.
        c->defaultSize = sizes[0];
        return 0;
    }
    const uint32_t n = GrFxTableLength(LongestLife(c), 256);
    BuildSizeTable(c, n, keyCount, times, sizes);
    // The output limits its index by the number of colours, so a lone colour would hold all
    // particles at the first size. Repeating it to the table's length lets the sizes run.
    if (c->colours.Count() != n) {
        const uint32_t first = c->colours[0];
        c->colours.Truncate(0);
        for (uint32_t k = 0; k < n; ++k) c->colours.Add(first);
    }
    c->defaultSize = *std::max_element(sizes, sizes + keyCount);
    return 0;
}

int32_t GrCloudSetTextureAnim(HGrCloud cloud, uint32_t columns, uint32_t rows, uint32_t firstCell,
                              uint32_t frameCount, float framesPerSecond) {
    CGrCloud* c = GrCloudFromHandle(cloud);
    if (!columns || !rows || !frameCount || frameCount > 4096) {
        LogPrintfA(2, "GrCloudSetTextureAnim: %u x %u cells, %u frames refused\n", columns, rows, frameCount);
        return -1;
    }
    if (!c->texAnim) c->texAnim = new GrCloudTexAnim{};
    GrCloudTexAnim& a = *c->texAnim;
    a.columns = columns;
    a.rows = rows;
    a.firstCell = firstCell;
    a.frameCount = frameCount;
    a.framesPerSecond = framesPerSecond;
    // The triangle output has no use for frames, so an animation forces quads and thereby changes
    // the vertex and index counts.
    c->flags |= GrCloudQuads;
    a.frames.Truncate(0);
    for (uint32_t k = 0; k < frameCount; ++k) {
        const uint32_t cell = firstCell + k;
        // Cells are numbered along the rows: in a 4 x 2 sheet cell 5 is column 1, row 1, starting
        // at (0.25, 0.5) and ending at (0.5, 1). The corners follow the order in which the output
        // writes a quad.
        const float u0 = float(cell % columns) / float(columns), v0 = float(cell / columns) / float(rows);
        const float u1 = u0 + 1.0f / float(columns), v1 = v0 + 1.0f / float(rows);
        for (float f : {u0, v0, u1, v0, u1, v1, u0, v1}) a.frames.Add(f);
    }
    return 0;
}

int32_t GrCloudSetCollisionPlanes(HGrCloud cloud, uint32_t count, const float (*planes)[4], const uint32_t* modes,
                                  const float* losses) {
    CGrCloud* c = GrCloudFromHandle(cloud);
    // Checking all modes before the old planes are dropped is what leaves them intact on failure.
    for (uint32_t i = 0; i < count; ++i) {
        if (modes[i] > GrCloudKill) {
            LogPrintfA(2, "GrCloudSetCollisionPlanes: unknown mode %u\n", modes[i]);
            return -1;
        }
    }
    c->planes.Truncate(0);
    // Normals are stored as given, and the collision arithmetic expects them to have length 1. A
    // count of 0 leaves no planes, and steps then skip the collision test.
    for (uint32_t i = 0; i < count; ++i)
        c->planes.Add({{planes[i][0], planes[i][1], planes[i][2], planes[i][3]}, modes[i], losses[i]});
    return 0;
}
