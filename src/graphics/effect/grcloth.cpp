/*
 * Builds cloths and moves their particles in fixed time steps. Creation fills level 0;
 * constraints, colliders, weights and a reduced level are then added to it. Each step integrates
 * the particles, relaxes the constraints, applies the colliders, puts the pinned particles back on
 * their bones, and finishes with the bound and normals. Positions are kept in the space of the
 * bone matrices passed in, and velocity exists only as the difference between the current and
 * previous positions, so code that moves a particle without wanting speed must write both.
 */
#include "graphics/effect/grcloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/time/prop.h"
#include "graphics/effect/grcloth_internal.h"
#include "graphics/effect/grfxrand.h"
#include "graphics/model/grmodel.h"

uint32_t g_grClothEnabled = 1;

namespace {

constexpr uint32_t kKey = HandleKey("grgm");

Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 Translation(const GrMatrix& m) { return {m.m[0][3], m.m[1][3], m.m[2][3]}; }

// Both buffers from `positions` (stride in floats); the first P become the pinned rest.
void SetUpLevel(CGrCloth* c, GrClothLevel* lv, uint32_t count, const float* positions, uint32_t stride,
                uint32_t indexCount, const uint16_t* indices) {
    lv->count = count;
    lv->cur.SetCount(count, true);
    lv->prev.SetCount(count, true);
    lv->indices.Truncate(0);
    for (uint32_t i = 0; i < indexCount; ++i) lv->indices.Add(indices[i]);
    // Twins use vertices numbered `count` higher and run in reverse order so that they face the
    // other way. With 4 vertices, triangle (0, 1, 2) gains the twin (6, 5, 4).
    if (c->doubleSided) {
        for (uint32_t t = 0; t + 2 < indexCount; t += 3) {
            lv->indices.Add(uint16_t(indices[t + 2] + count));
            lv->indices.Add(uint16_t(indices[t + 1] + count));
            lv->indices.Add(uint16_t(indices[t] + count));
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        const float* p = positions + size_t{i} * stride;
        lv->cur[i] = {p[0], p[1], p[2]};
    }
    lv->pinnedRest.Truncate(0);
    for (uint32_t i = 0; i < c->pinned; ++i) lv->pinnedRest.Add(lv->cur[i]);
    lv->pinnedTarget.SetCount(c->pinned, true);
    // Equal buffers mean the level starts with no velocity.
    std::memcpy(lv->prev.Data(), lv->cur.Data(), sizeof(Vec3) * count);
}

// Callers run this before they build or change anything, so a refusal leaves no half-made level.
bool IndicesBelow(const char* op, uint32_t count, const uint16_t* indices, uint32_t limit) {
    if (count % 3 != 0) {
        LogPrintfA(2, "%s: index count %u is not whole triangles\n", op, count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (indices[i] >= limit) {
            LogPrintfA(2, "%s: index %u past %u particles\n", op, indices[i], limit);
            return false;
        }
    }
    return true;
}

// Covers both levels, so the one not in use has the right lengths when it is selected.
void ScaleRestLengths(CGrCloth* c, float s) {
    for (GrClothLevel& lv : c->levels)
        for (GrClothConstraint& k : lv.constraints) k.rest *= s;
}

// (|d|^2 + L^2) / (2L) stands in for |d|, so no square root is taken.
void Relax(TArray<Vec3>& p, const GrClothConstraint& k) {
    Vec3& a = p[k.a];
    Vec3& b = p[k.b];
    const Vec3 d = Vec3Sub(b, a);
    const float twoL = 2 * k.rest;
    const float q = Vec3LengthSquared(d) + k.rest * k.rest;
    // f is half the relative stretch, negative when the pair is too close. For L = 1 and |d| = 2,
    // q is 5 and the length estimate 2.5, so f = 0.5 x 0.4 x 1.5 = 0.3: each end moves about 0.6
    // and the gap drops to 0.8. The cap holds the inverse length at 1, which softens the push on
    // very short pairs.
    const float f = 0.5f * std::min(twoL * FloatRecipTable(q), 1.0f) * (q * FloatRecipTable(twoL) - k.rest);
    a = Add(a, Scale(d, f));
    b = Vec3Sub(b, Scale(d, f));
}

// Pushes p out to radius r from o along d = p - o when inside.
void PushOut(Vec3* p, const Vec3& o, const Vec3& d, float r) {
    const float d2 = Vec3LengthSquared(d);
    if (d2 >= r * r) return;
    // The same length estimate as in Relax, so one call gets near the surface and further
    // iterations close in. With r = 2 and p at distance 1, the estimate is 1.25 and p lands at
    // about 1.6. A point exactly at o has no direction and stays there.
    const float len = (d2 + r * r) * FloatRecipTable(2 * r) + 1e-8f;
    *p = Add(o, Scale(d, r * FloatRecipTable(len)));
}

void Collide(CGrCloth* c, GrClothLevel* lv, const GrClothCollider& k, const GrMatrix& m) {
    const Vec3 o = GrMatrixTransformPoint(&m, {k.centre[0], k.centre[1], k.centre[2]});
    Vec3 n = GrMatrixTransformVector(&m, {k.axis[0], k.axis[1], k.axis[2]});
    // The plane and half-cylinder read dot products with n as distances, so n must have unit
    // length even under a scaled bone. A sphere does not use its axis, which may be zero.
    if (k.kind != GrClothSphere) n = Scale(n, FloatRsqrtTable(Vec3LengthSquared(n)));
    const float r = k.radius * GrMatrixGetScale(&m);
    // Pinned particles follow their bones, so colliders leave them alone.
    for (uint32_t i = c->pinned; i < lv->count; ++i) {
        Vec3& p = lv->cur[i];
        const Vec3 d = Vec3Sub(p, o);
        switch (k.kind) {
            case GrClothSphere:
                PushOut(&p, o, d, r);
                break;
            case GrClothPlane: {
                const float b = Vec3Dot(n, o), np = Vec3Dot(n, p);
                // b - np is the depth below the plane, and moving that far along the unit normal
                // puts p exactly on it.
                if (np < b) p = Add(p, Scale(n, b - np));
                break;
            }
            case GrClothHalfCylinder: {
                const float t = Vec3Dot(d, n);
                // The cylinder starts at its centre and runs without end along the axis; points
                // behind the centre are left untouched.
                if (t < 0) break;
                const Vec3 axisPoint = Add(o, Scale(n, t));
                PushOut(&p, axisPoint, Vec3Sub(d, Scale(n, t)), r);
                break;
            }
            default:
                ED_ASSERT_MSG(false, "unknown cloth collider kind");
        }
    }
}

void UpdateBoundAndNormals(CGrCloth* c) {
    GrClothLevel& lv = c->levels[c->level];
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t i = 0; i < lv.count; ++i) {
        const Vec3& p = lv.cur[i];
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const Vec3 a = GrMatrixInverseTransformPoint(&c->root, lo);
    const Vec3 b = GrMatrixInverseTransformPoint(&c->root, hi);
    // The root's rotation can swap which corner is lower on an axis, so the order is worked out
    // again after the transform.
    const Vec3 mn{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    const Vec3 mx{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    // One sum tests all six values, because an infinity or NaN in any term makes the total
    // non-finite. An empty level also clears the bound.
    if (lv.count && std::isfinite(mn.x + mn.y + mn.z + mx.x + mx.y + mx.z)) GrFxBoundFromBox(&c->bound, mn, mx);
    else GrBoundClear(&c->bound);

    // The swap comes before the reset: the last step's normals are kept for interpolation, and the
    // older array is reused for the new ones.
    c->normals.Swap(c->prevNormals);
    c->normals.SetCount(lv.count, true);
    std::memset(c->normals.Data(), 0, sizeof(Vec3) * lv.count);
    // Twin triangles fill the second half of the list and are skipped, since the back side negates
    // the front's normals at output.
    const uint32_t n = c->doubleSided ? lv.indices.Count() / 2 : lv.indices.Count();
    for (uint32_t t = 0; t + 2 < n; t += 3) {
        const uint16_t i0 = lv.indices[t], i1 = lv.indices[t + 1], i2 = lv.indices[t + 2];
        // The cross product is left at its full length, twice the triangle's area, so larger
        // triangles count for more in a shared vertex's normal.
        const Vec3 f = Vec3Cross(Vec3Sub(lv.cur[i1], lv.cur[i0]), Vec3Sub(lv.cur[i2], lv.cur[i0]));
        for (uint16_t i : {i0, i1, i2}) c->normals[i] = Add(c->normals[i], f);
    }
    if (c->flags & GrClothNormalize)
        for (Vec3& v : c->normals) v = GrClothNormalizeFast(v);
}

// Tests every index that a step will use on the matrices: vertex bones, collider bones, and bone
// 0, which is read as the root even when the cloth names no bones.
bool BonesPresent(const CGrCloth* c, uint32_t boneCount) {
    for (uint32_t b : c->bones)
        if (b >= boneCount) return false;
    for (const GrClothCollider& k : c->colliders)
        if (k.bone >= boneCount) return false;
    return boneCount > 0;
}

}  // namespace

CGrCloth* GrClothFromHandle(HGrCloth cloth) {
    // The handle yields a dynamic geometry, which need not be a cloth; the cast tells them apart,
    // and a wrong handle is fatal.
    auto* c = dynamic_cast<CGrCloth*>(GrIdFromHandleAs<CGrDynamic>(GrIdTypeDynaset, cloth));
    ED_ASSERT(c != nullptr);
    return c;
}

HGrCloth GrClothCreate(uint32_t sets, uint32_t vertexCount, const float* records, uint32_t indexCount,
                       const uint16_t* indices, uint32_t pinnedCount, const uint32_t* bones, uint32_t groupCount,
                       const uint8_t* matrixCounts, uint32_t numberCount, const uint32_t* numbers, uint32_t flags) {
    PROP_ASSERT_INTERACTIVE();
    if (sets < 1 || sets > 4) {
        LogPrintfA(2, "GrClothCreate: %u texture sets\n", sets);
        return nullptr;
    }
    // Indices are 16-bit, twins included.
    const uint64_t drawn = (flags & GrClothDoubleSided) ? 2 * uint64_t{vertexCount} : vertexCount;
    // At 0x10000 vertices the highest index is 0xFFFF, the last that fits 16 bits, so a
    // double-sided cloth can have at most 0x8000.
    if (pinnedCount > vertexCount || vertexCount > 0x10000 || drawn > 0x10000) {
        LogPrintfA(2, "GrClothCreate: %u pinned of %u vertices\n", pinnedCount, vertexCount);
        return nullptr;
    }
    if (!IndicesBelow("GrClothCreate", indexCount, indices, vertexCount)) return nullptr;
    auto* c = new CGrCloth(groupCount, matrixCounts, numberCount, numbers);
    c->flags = flags;
    c->doubleSided = flags & GrClothDoubleSided;
    c->sets = sets;
    c->format = GrClothFormat(sets);
    // In bytes: position and normal take 12 each and a texture set 8, so 3 sets give 48. The input
    // stride below is in floats and has no normal, so 3 sets give 9.
    c->vertexSize = 24 + 8 * sets;
    c->pinned = pinnedCount;
    c->vertexCount = vertexCount;
    GrMatrixIdentity(&c->root);
    GrMatrixIdentity(&c->prevRoot);
    const uint32_t stride = 3 + 2 * sets;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const float* r = records + size_t{i} * stride;
        c->rest.Add({r[0], r[1], r[2]});
        for (uint32_t k = 0; k < 2 * sets; ++k) c->uv.Add(r[3 + k]);
    }
    // Without skinning only the pinned vertices, which come first, need a bone.
    const uint32_t boneCount = (flags & GrClothSkinned) ? vertexCount : pinnedCount;
    for (uint32_t i = 0; i < boneCount; ++i) c->bones.Add(bones ? bones[i] : 0);
    c->normals.SetCount(vertexCount, true);
    c->prevNormals.SetCount(vertexCount, true);
    SetUpLevel(c, &c->levels[0], vertexCount, records, stride, indexCount, indices);
    return HandleCreate(c, "HGrCloth", kKey, nullptr, nullptr);
}

int32_t GrClothSetConstraints(HGrCloth cloth, uint32_t level, uint32_t count, const uint16_t* pairs,
                              const float* restLengths) {
    CGrCloth* c = GrClothFromHandle(cloth);
    ED_ASSERT(level < c->levelCount);
    GrClothLevel& lv = c->levels[level];
    // Everything is checked before the old constraints are dropped, so a refused call leaves them
    // in force.
    for (uint32_t i = 0; i < count; ++i) {
        if (pairs[2 * i] >= lv.count || pairs[2 * i + 1] >= lv.count) {
            LogPrintfA(2, "GrClothSetConstraints: particle past %u\n", lv.count);
            return -1;
        }
        // Written as a negated test so that NaN is refused as well.
        if (!(restLengths[i] > 0) || !std::isfinite(restLengths[i])) {
            LogPrintfA(2, "GrClothSetConstraints: rest length not above 0\n");
            return -1;
        }
    }
    lv.constraints.Truncate(0);
    // Rest lengths track the root's scale from the first step on.
    const float s = c->waiting ? 1.0f : c->rootScale;
    for (uint32_t i = 0; i < count; ++i) lv.constraints.Add({pairs[2 * i], pairs[2 * i + 1], restLengths[i] * s});
    // Relax moves particles in place, so each result depends on the constraints before it. Sorting
    // makes distinct pairs give the same motion in whatever order they were passed.
    std::sort(lv.constraints.begin(), lv.constraints.end(), [](const GrClothConstraint& x, const GrClothConstraint& y) {
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    });
    return 0;
}

int32_t GrClothAddLevel(HGrCloth cloth, uint32_t n, uint32_t indexCount, const uint16_t* indices,
                        const float* weights, const uint16_t* particles) {
    CGrCloth* c = GrClothFromHandle(cloth);
    const uint32_t full = c->levels[0].count;
    // The reduced level is the first n particles of level 0. It must hold all the pinned ones,
    // because both levels share the pinned count.
    if (c->levelCount != 1 || n < c->pinned || n > full) {
        LogPrintfA(2, "GrClothAddLevel: level of %u particles refused (levels %u, %u pinned, %u full)\n", n,
                   c->levelCount, c->pinned, full);
        return -1;
    }
    if (!IndicesBelow("GrClothAddLevel", indexCount, indices, n)) return -1;
    // Each particle missing from level 1 is described by three that it has: 10 full and 6 reduced
    // particles need 12 entries.
    for (uint32_t i = 0; i < 3 * (full - n); ++i) {
        if (particles[i] >= n) {
            LogPrintfA(2, "GrClothAddLevel: skin particle %u past %u\n", particles[i], n);
            return -1;
        }
    }
    // Takes level 0's current positions, from which the pinned rest points are also copied, so add
    // the level before the first step, while they are still the rest pose.
    SetUpLevel(c, &c->levels[1], n, &c->levels[0].cur[0].x, 3, indexCount, indices);
    c->skins.Truncate(0);
    for (uint32_t j = 0; j < full - n; ++j) {
        GrClothSkin s{};
        for (int k = 0; k < 3; ++k) {
            s.w[k] = weights[3 * j + k];
            s.i[k] = particles[3 * j + k];
        }
        c->skins.Add(s);
    }
    c->levelCount = 2;
    return 0;
}

int32_t GrClothAddCollider(HGrCloth cloth, uint32_t kind, uint32_t bone, const float centre[3],
                           const float axis[3], float radius) {
    CGrCloth* c = GrClothFromHandle(cloth);
    const bool axisUsed = kind == GrClothPlane || kind == GrClothHalfCylinder;
    const bool axisZero = axis[0] == 0 && axis[1] == 0 && axis[2] == 0;
    // A plane may have any radius and a sphere any axis, since neither is used. The bone is not
    // checked here; each step checks it against the matrices it receives.
    if (kind > GrClothSphere || (kind != GrClothPlane && !(radius > 0)) || (axisUsed && axisZero)) {
        LogPrintfA(2, "GrClothAddCollider: kind %u radius %g refused\n", kind, double(radius));
        return -1;
    }
    GrClothCollider k{kind, bone, {centre[0], centre[1], centre[2]}, {axis[0], axis[1], axis[2]}, radius};
    return int32_t(c->colliders.Add(k) - 1);
}

int32_t GrClothSetWeights(HGrCloth cloth, uint32_t count, const float* weights) {
    CGrCloth* c = GrClothFromHandle(cloth);
    // Pinned vertices take no weight, so entry 0 belongs to the first free vertex. At output 0
    // keeps the simulated position and 1 gives the bone's pose.
    if (count != c->vertexCount - c->pinned) {
        LogPrintfA(2, "GrClothSetWeights: %u weights for %u free vertices\n", count, c->vertexCount - c->pinned);
        return -1;
    }
    c->weights.Truncate(0);
    for (uint32_t i = 0; i < count; ++i) c->weights.Add(weights[i]);
    if (!(c->flags & GrClothSkinned)) {
        // Skinned output needs a bone per vertex; the free ones start at the root.
        for (uint32_t i = c->bones.Count(); i < c->vertexCount; ++i) c->bones.Add(0);
        c->flags |= GrClothSkinned;
    }
    return 0;
}

void GrClothSelectLevel(HGrCloth cloth, uint32_t level) {
    CGrCloth* c = GrClothFromHandle(cloth);
    level = std::min(level, c->levelCount - 1);
    if (level == c->level) return;
    // A zero timer makes output show the current positions unblended and lets the next positive
    // time step simulate at once.
    c->time = 0;
    GrClothLevel& from = c->levels[c->level];
    GrClothLevel& to = c->levels[level];
    c->normals.SetCount(to.count, true);
    c->prevNormals.SetCount(to.count, true);
    // Both levels number their common particles alike, so positions and velocities carry over by a
    // straight copy.
    const uint32_t shared = std::min(from.count, to.count);
    std::memcpy(to.cur.Data(), from.cur.Data(), sizeof(Vec3) * shared);
    std::memcpy(to.prev.Data(), from.prev.Data(), sizeof(Vec3) * shared);
    // Going back to the full level, the remaining particles are placed as weighted sums of three
    // reduced ones. Both buffers get the same point, so they start without velocity.
    if (level == 0) {
        for (uint32_t j = 0; j < c->skins.Count(); ++j) {
            const GrClothSkin& s = c->skins[j];
            const Vec3 p = Add(Add(Scale(from.cur[s.i[0]], s.w[0]), Scale(from.cur[s.i[1]], s.w[1])),
                               Scale(from.cur[s.i[2]], s.w[2]));
            to.cur[shared + j] = p;
            to.prev[shared + j] = p;
        }
    }
    c->level = level;
}

void GrClothEnable(uint32_t on) { g_grClothEnabled = on; }

void GrClothSimulate(HGrCloth cloth, uint32_t iterations, float dt, HGrModel model, uint32_t part,
                     const float acceleration[3], float weight) {
    CGrCloth* c = GrClothFromHandle(cloth);
    GrModel* m = GrModelFromHandle(model);
    uint32_t count = 0;
    const GrMatrix* bones = GrModelGetPartMatrices(m, part, &count);
    // Kept as the value that Query returns.
    c->modelValue = GrModelGetDebugId(m);
    GrClothStep(cloth, iterations, dt, bones, count, acceleration, weight);
}

void GrClothStep(HGrCloth cloth, uint32_t iterations, float dt, const GrMatrix* bones, uint32_t boneCount,
                 const float acceleration[3], float weight) {
    CGrCloth* c = GrClothFromHandle(cloth);
    constexpr float h = GrClothStepTime;
    if (!g_grClothEnabled) return;
    // The first step runs even with no elapsed time, because it places the cloth on the model.
    if (dt < 1e-8f && !c->waiting) return;
    c->time -= dt;
    if (c->time > 0) return;
    // The timer counts down to the next step. With 0.010 left, a dt of 0.016 steps now and leaves
    // about 0.027. A dt of 0.1 would leave it negative, so it is held at 0: a call makes one step
    // at most and drops the excess time.
    c->time = std::max(c->time + h, 0.0f);
    if (!BonesPresent(c, boneCount)) {
        LogPrintfA(2, "GrClothStep: bone past the model part's %u matrices\n", boneCount);
        return;
    }
    GrClothLevel& lv = c->levels[c->level];
    const GrMatrix& R = bones[0];
    bool jumped = false;
    // The first step carries the rest pose into the root bone's space and scales the rest lengths
    // to match. Setting both root matrices to R makes the movement measured below zero.
    if (c->waiting) {
        const float s = GrMatrixGetScale(&R);
        c->root = c->prevRoot = R;
        if (s != 1) ScaleRestLengths(c, s);
        for (uint32_t i = 0; i < lv.count; ++i) lv.cur[i] = lv.prev[i] = GrMatrixTransformPoint(&R, c->rest[i]);
        c->rootScale = s;
        c->waiting = false;
        jumped = true;
    }
    const Vec3 delta = Vec3Sub(Translation(R), Translation(c->root));
    // A root that moves more than 40 units (40 squared is 1600) in one step has teleported. The
    // cloth is carried along whole, and both buffers get the same positions so that the leap does
    // not become velocity.
    if (Vec3LengthSquared(delta) > 1600) {
        for (uint32_t i = 0; i < lv.count; ++i) lv.cur[i] = lv.prev[i] = Add(lv.prev[i], delta);
        jumped = true;
    }
    // After a jump both roots are equal, so output does not sweep the cloth across the gap.
    c->prevRoot = jumped ? R : c->root;
    c->root = R;
    const float s = GrMatrixGetScale(&R);
    // Lengths already include the old scale, so only the ratio is applied: going from 2 to 3
    // multiplies them by 1.5.
    if (std::fabs(s - c->rootScale) > 1e-8f) {
        ScaleRestLengths(c, s / c->rootScale);
        c->rootScale = s;
    }
    Vec3 a{acceleration[0], acceleration[1], acceleration[2]};
    // The root's movement pushes the cloth the opposite way, by distance / step time / weight.
    // Moving 0.1 in a step with weight 2 adds about 1.5, and a larger weight means a smaller push.
    const Vec3 v = Vec3Sub(Translation(c->root), Translation(c->prevRoot));
    const float v2 = Vec3LengthSquared(v);
    const float vLen = v2 > 0 ? FloatSqrtTable(v2) : 0.0f;
    // A weight of 0 means no push: dividing by a tiny stand-in blows the cloth apart.
    if (vLen > 1e-8f && !jumped && weight != 0) a = Add(a, Scale(delta, -(vLen / h) / vLen / weight));
    ED_ASSERT(c->bones.Count() >= c->pinned);

    const float h2 = h * h;
    for (uint32_t i = 0; i < lv.count; ++i) {
        const Vec3& p = lv.cur[i];
        const Vec3& q = lv.prev[i];
        // Verlet: the new position is 2 x current - previous + a x h2, so 5 after 4 with no
        // acceleration gives 6. It overwrites the older buffer, and the swap below then makes it
        // the current one.
        lv.prev[i] = {2 * p.x - q.x + a.x * h2, 2 * p.y - q.y + a.y * h2, 2 * p.z - q.z + a.z * h2};
    }
    lv.cur.Swap(lv.prev);
    // The bones stay fixed during the iterations, so the targets are worked out once.
    for (uint32_t i = 0; i < c->pinned; ++i) lv.pinnedTarget[i] = GrMatrixTransformPoint(&bones[c->bones[i]], lv.pinnedRest[i]);
    for (uint32_t it = 0; it < iterations; ++it) {
        for (const GrClothConstraint& k : lv.constraints) Relax(lv.cur, k);
        for (const GrClothCollider& k : c->colliders) Collide(c, &lv, k, bones[k.bone]);
        // Pins come last because Relax moves both ends of a constraint, pinned or not. They are
        // set only inside this loop, so following the bones takes at least one iteration.
        for (uint32_t i = 0; i < c->pinned; ++i) lv.cur[i] = lv.pinnedTarget[i];
    }
    // Drops the velocity that the relaxation after a jump would otherwise leave behind.
    if (jumped) std::memcpy(lv.prev.Data(), lv.cur.Data(), sizeof(Vec3) * lv.count);
    UpdateBoundAndNormals(c);
}
