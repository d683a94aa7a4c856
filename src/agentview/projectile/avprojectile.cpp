/*
 * Flies models along parabolas and recycles their records. AvProjectileCreate checks the input,
 * takes a record from the spare list or allocates one, solves the arc and links the record to the
 * active list. AvProjectilesDraw then advances each active record, poses its model on the arc, and
 * on arrival plays the impact and returns the record to the spares. One function-local state holds
 * both lists, the impact count and the sample buffer that the solver reuses.
 */
#include "agentview/projectile/avprojectile.h"

#include <cmath>

#include "agentview/mapops/avmapops.h"
#include "agentview/sounds/avsounds.h"
#include "agentview/streak/avstreak.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "model/instance/mdlinstance.h"
#include "model/preload/mdlpreload.h"
#include "model/seq/mdlseq.h"
#include "model/update/mdlupdate.h"

namespace {

constexpr uint32_t kProjectileModelFlags = 2;
constexpr uint32_t kAvFlightFlags = 6;
constexpr float kAvArcCheckTime = 0.25f;
constexpr float kAvOvershootMax = 1.0f;

struct AvProjState {
    TList<AvProjectile> active{&AvProjectile::link}, spare{&AvProjectile::link};
    TArray<Vec3> samples{21};
    uint32_t impacts = 0;
};

AvProjState& P() {
    static AvProjState state;
    return state;
}

// The record must be off the active list by now. Clearing the handle means that a spare holds no
// model, which AvProjectilesShutdown relies on when it deletes spares without closing anything.
void AvRelease(AvProjectile* p) {
    HandleCloseSafe(p->model);
    p->model = nullptr;
    P().spare.LinkTail(p);
}

void AvOrient(AvProjectile* p, float t, const Vec3& at) {
    // The direction of flight is the derivative of AvProjectileAt: z is g * t * t + vz * t, so its
    // slope is 2 * g * t + vz.
    Vec3 f{p->velocity.x, p->velocity.y, 2.0f * p->gravity * t + p->velocity.z};
    if (p->flags & AvProjectileBackwards) f = {-f.x, -f.y, -f.z};
    ED_ASSERT_MSG(std::isfinite(f.x) && std::isfinite(f.y) && std::isfinite(f.z),
                  "AvProjectilesDraw: a forward that is not finite");
    if (!Vec3NormalizeInPlace(&f)) {
        LogPrintfA(2, "Projectile forward: (%g,%g,%g)", double(f.x), double(f.y), double(f.z));
        // A unit vector along the diagonal, so that the model still gets a valid direction when
        // the speed is zero.
        f = {0.57735f, 0.57735f, 0.57735f};
    }
    // This is at right angles to f and leans towards negative z, which is up: f = (1, 0, 0) gives
    // (0, 0, -1).
    Vec3 up{f.x * f.z, f.y * f.z, -(f.x * f.x + f.y * f.y)};
    if (!Vec3NormalizeInPlace(&up)) {
        // Straight up or down: any horizontal axis serves.
        LogPrintfA(2, "Projectile forward: (%g,%g,%g)", double(f.x), double(f.y), double(f.z));
        up = {1.0f, 0.0f, 0.0f};
    }
    ModelSetPosition(p->model, &at, &f, &up);
}

}  // namespace

// The gravity is multiplied by t squared without a half, so it stands for half the acceleration.
// The solver and AvOrient use the same convention.
Vec3 AvProjectileAt(const AvProjectile& p, float t) {
    return {p.start.x + p.velocity.x * t, p.start.y + p.velocity.y * t,
            p.start.z + t * (p.gravity * t + p.velocity.z)};
}

bool AvProjectileSolveArc(AvProjectile* p) {
    ED_ASSERT_MSG(p->start.x != p->end.x || p->start.y != p->end.y || p->start.z != p->end.z,
                  "AvProjectileSolveArc: start and end are the same point");
    TArray<Vec3>& samples = P().samples;
    samples.Truncate(0);
    if (!AvMap().terrainLine({p->start.x, p->start.y}, {p->end.x, p->end.y}, &samples) || samples.Empty())
        return false;
    for (Vec3& s : samples) {
        const float dx = s.x - p->start.x, dy = s.y - p->start.y;
        // Each sample becomes its ground distance from the start in x and its height relative to
        // the start in z; y is no longer used.
        s = {std::sqrt(dx * dx + dy * dy), 0.0f, s.z - p->start.z};
    }
    Vec3& last = samples[samples.Count() - 1];
    // With z growing downward, the smaller value is the higher point, so the arc does not end
    // below the sampled ground.
    last.z = std::min(p->end.z - p->start.z, last.z);
    const float D = last.x, H = last.z, T = p->flightTime;
    const float h = D / T;
    if (h == 0.0f) return false;
    float g = AvProjectileGravity;
    // Solved from T * (g * T + vz) = H, so the arc ends at height H. With T = 1, H = 0 and g =
    // 720, vz is -720 and the peak at t = 0.5 lies 180 units up.
    float vz = H / T - T * g;
    if (T > kAvArcCheckTime) {
        for (uint32_t i = 1; i + 1 < samples.Count(); ++i) {
            const float d = samples[i].x, s = samples[i].z;
            const float t = d / h;
            // A larger z is lower, so only a sample that the arc passes beneath needs more
            // gravity.
            if (!(t * (g * t + vz) > s)) continue;
            // The new g takes the arc through this sample and still through the end. With h =
            // 1000, T = 1, H = 0 and a sample 300 up at d = 500, g becomes 1200. More gravity
            // lifts the whole arc between its ends, so samples cleared earlier stay clear and one
            // pass is enough.
            const float denom = T * d * (d - h * T);
            // The sample lies over the start or the end, where gravity cannot change the height.
            if (denom == 0.0f) continue;
            g = h * (T * h * s - d * H) / denom;
            // An arc that would need more cannot clear the sample: no projectile.
            if (!(g <= AvProjectileGravityMax)) return false;
            vz = H / T - T * g;
        }
    }
    const float a = std::atan2(p->end.y - p->start.y, p->end.x - p->start.x);
    p->velocity = {h * std::cos(a), h * std::sin(a), vz};
    p->gravity = g;
    return (p->velocity.x != 0.0f || p->velocity.y != 0.0f) && std::fabs(g) <= AvProjectileGravityMax &&
           std::fabs(vz) <= AvProjectileSpeedZMax;
}

AvProjectile* AvProjectileCreate(const char16_t* modelFile, const Vec3& start, const Vec3& end, float T,
                                 uint32_t flags) {
    if (T == 0.0f || std::isnan(T)) return nullptr;
    if (!std::isfinite(start.x) || !std::isfinite(end.x)) return nullptr;
    // Every coordinate feeds the arc: refuse what would poison it.
    if (!std::isfinite(start.y) || !std::isfinite(end.y) || !std::isfinite(start.z) || !std::isfinite(end.z) ||
        !std::isfinite(T) || T < 0.0f)
        return nullptr;
    const float dx = end.x - start.x, dy = end.y - start.y;
    const float sq = dx * dx + dy * dy;
    // The limits are squared ground distances: 12 to 5000 units.
    if (sq > 25000000.0f || sq < 144.0f) return nullptr;
    if (!modelFile || !ModelPreload(modelFile)) return nullptr;
    AvProjState& s = P();
    AvProjectile* p = s.spare.First();
    if (p)
        s.spare.Unlink(p);
    else
        p = new AvProjectile;
    p->model = ModelCreate(modelFile, &start, kProjectileModelFlags);
    if (!p->model) {
        s.spare.LinkTail(p);
        return nullptr;
    }
    p->start = start;
    p->end = end;
    p->flightTime = T;
    p->flags = flags;
    // Zero elapsed time marks the first draw, when the streak is made.
    p->elapsed = 0.0f;
    p->streakKind = 0;
    if (!AvProjectileSolveArc(p)) {
        AvRelease(p);
        return nullptr;
    }
    ModelPlaySequence(p->model, AvProjectileFlightSequence, kAvFlightFlags);
    s.active.LinkTail(p);
    return p;
}

void AvProjectileSetStreak(AvProjectile* p, uint32_t kind) {
    // Set the kind before the first draw: AvProjectilesDraw reads it in that step alone.
    ED_ASSERT_MSG(kind < AvStreakKindCount, "AvProjectileSetStreak: kind above 11");
    p->streakKind = kind;
}

void AvProjectilesDraw(TArray<HGrModel>* drawList, float dt) {
    AvProjState& s = P();
    for (AvProjectile& p : s.active) {
        const bool first = p.elapsed == 0.0f;
        p.elapsed += dt;
        if (p.elapsed <= p.flightTime) {
            const Vec3 at = AvProjectileAt(p, p.elapsed);
            AvOrient(&p, p.elapsed, at);
            ModelUpdate(p.model, drawList, dt, 0);
            if (first && p.streakKind)
                StreakCreate(p.streakKind, p.model, std::max(p.flightTime - p.elapsed, 0.0f), StreakNoHandle);
            continue;
        }
        // An arrival noticed a second or more late, as after a long stall, ends without sound or
        // count.
        if (p.elapsed - p.flightTime < kAvOvershootMax) {
            const Vec3 at = AvProjectileAt(p, p.flightTime);
            AvOrient(&p, p.flightTime, at);
            AvPlayModelSound(p.model, 0, at, false);
            ++s.impacts;
        }
        // From here the record may be handed out again by AvProjectileCreate, so a pointer kept by
        // a caller no longer identifies this projectile.
        s.active.Unlink(&p);
        AvRelease(&p);
    }
}

void AvProjectilesShutdown() {
    AvProjState& s = P();
    while (AvProjectile* p = s.active.First()) {
        s.active.Unlink(p);
        HandleCloseSafe(p->model);
        delete p;
    }
    while (AvProjectile* p = s.spare.First()) {
        s.spare.Unlink(p);
        delete p;
    }
    s.samples.SetCapacity(0, 0);
}

uint32_t AvProjectileActiveCount() {
    uint32_t n = 0;
    for (AvProjectile& p : P().active) (void)p, ++n;
    return n;
}

uint32_t AvProjectileImpactCount() { return P().impacts; }

uint32_t AvProjectileFreeCount() {
    uint32_t n = 0;
    for (AvProjectile& p : P().spare) (void)p, ++n;
    return n;
}
