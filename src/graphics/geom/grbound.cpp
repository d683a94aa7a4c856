#include "graphics/geom/grbound.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <xmmintrin.h>
#include <emmintrin.h>

#include "base/core/edassert.h"
#include "graphics/perf/grperf.h"
#include "graphics/xform/grmatrix.h"

namespace {

constexpr uint32_t kCullCounter = 9;

float TableSqrt(float x) { return x > 0.0f ? FloatSqrtTable(x) : 0.0f; }

// The radius may lag a half extent only by the table root's error (plus one unit).
bool Consistent(const GrBound& b) {
    const float r = b.radius + 1.0f;
    return !(r < b.half.x && r < b.half.y && r < b.half.z) && !std::isnan(b.radius);
}

float PlaneDistance(const Plane& p, const Vec3& v) { return p.nx * v.x + p.ny * v.y + p.nz * v.z + p.d; }

// std::fmin's answer (a NaN gives way to the other operand) without its call through the
// library, which each part's cull made twice.
inline float BoundSmaller(float a, float b) { return b < a || a != a ? b : a; }

}  // namespace

void GrBoundClear(GrBound* bound) { std::memset(bound, 0, sizeof(*bound)); }

void GrBoundFromBox(GrBound* bound, const Vec3* min, const Vec3* max) {
    bound->centre = {(max->x + min->x) * 0.5f, (max->y + min->y) * 0.5f, (max->z + min->z) * 0.5f};
    bound->half = {(max->x - min->x) * 0.5f, (max->y - min->y) * 0.5f, (max->z - min->z) * 0.5f};
    bound->radius = TableSqrt(Vec3LengthSquared(bound->half));
    ED_ASSERT(Consistent(*bound));
}

namespace {

// x, y, z of a vertex in lanes 0-2 (lane 3 zero), reading no byte past the three floats.
inline __m128 LoadPoint(const uint8_t* p) {
    // movq through the unaligned 8-byte type: vertices are only 4-byte aligned.
    const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return _mm_movelh_ps(xy, _mm_load_ss(reinterpret_cast<const float*>(p + 8)));
}

// The points' box and sphere, without the consistency check. Every new model's parts
// pass through here, a lane per axis.
void PointsBound(GrBound* bound, uint32_t count, const float* first, uint32_t stride) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(first);
    // minps/maxps keep the second operand unless the first is smaller/larger, so a NaN
    // coordinate leaves the box as it was, as comparing one axis at a time does.
    __m128 lo = LoadPoint(bytes), hi = lo;
    for (uint32_t i = 1; i < count; ++i) {
        const __m128 p = LoadPoint(bytes + size_t{i} * stride);
        lo = _mm_min_ps(p, lo);
        hi = _mm_max_ps(p, hi);
    }
    const __m128 centre = _mm_mul_ps(_mm_add_ps(lo, hi), _mm_set1_ps(0.5f));
    alignas(16) float c[4], h[4];
    _mm_store_ps(c, centre);
    _mm_store_ps(h, _mm_sub_ps(hi, centre));
    bound->centre = {c[0], c[1], c[2]};
    bound->half = {h[0], h[1], h[2]};
    float largest = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const __m128 d = _mm_sub_ps(LoadPoint(bytes + size_t{i} * stride), centre);
        const __m128 sq = _mm_mul_ps(d, d);
        // (x² + y²) + z², the order Vec3LengthSquared adds in.
        const __m128 xy = _mm_add_ss(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 1, 1, 1)));
        const float length = _mm_cvtss_f32(_mm_add_ss(xy, _mm_movehl_ps(sq, sq)));
        if (length > largest) largest = length;
    }
    bound->radius = TableSqrt(largest);
}

}  // namespace

void GrBoundFromPoints(GrBound* bound, uint32_t count, const float* first, uint32_t stride) {
    if (count == 0) {
        GrBoundClear(bound);
        return;
    }
    PointsBound(bound, count, first, stride);
    ED_ASSERT(Consistent(*bound));
}

bool GrBoundTryFromPoints(GrBound* bound, uint32_t count, const float* first, uint32_t stride) {
    if (count == 0) {
        GrBoundClear(bound);
        return true;
    }
    PointsBound(bound, count, first, stride);
    const float* f = &bound->centre.x;
    for (int i = 0; i < 7; ++i) {
        if (std::isnan(f[i])) {
            GrBoundClear(bound);
            return false;
        }
    }
    if (Consistent(*bound)) return true;
    GrBoundClear(bound);
    return false;
}

void GrBoundFromSpheres(GrBound* bound, uint32_t count, const float* spheres) {
    ED_ASSERT(count != 0);
    Vec3 lo{spheres[0] - spheres[3], spheres[1] - spheres[3], spheres[2] - spheres[3]};
    Vec3 hi{spheres[0] + spheres[3], spheres[1] + spheres[3], spheres[2] + spheres[3]};
    for (uint32_t i = 1; i < count; ++i) {
        const float* s = spheres + 4 * size_t{i};
        lo = {std::fmin(lo.x, s[0] - s[3]), std::fmin(lo.y, s[1] - s[3]), std::fmin(lo.z, s[2] - s[3])};
        hi = {std::fmax(hi.x, s[0] + s[3]), std::fmax(hi.y, s[1] + s[3]), std::fmax(hi.z, s[2] + s[3])};
    }
    bound->centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    bound->half = Vec3Sub(hi, bound->centre);
    bound->radius = TableSqrt(Vec3LengthSquared(bound->half));
    if (!Consistent(*bound)) GrBoundClear(bound);
}

bool GrBoundOverlapsBox(const GrBound* bound, const Vec3* min, const Vec3* max) {
    const float* c = &bound->centre.x;
    const float* h = &bound->half.x;
    const float* lo = &min->x;
    const float* hi = &max->x;
    for (int a = 0; a < 3; ++a) {
        if (!(std::fmax(c[a] - h[a], lo[a]) < std::fmin(c[a] + h[a], hi[a]))) return false;
    }
    return true;
}

bool GrBoundTouchesCone(const GrBound* bound, const Vec3* apex, const Vec3* axis, float slope) {
    Vec3 d = Vec3Sub(bound->centre, *apex);
    float e = Vec3Dot(d, *axis);
    if (e > 0.0f) d = {d.x - e * axis->x, d.y - e * axis->y, d.z - e * axis->z};
    else e = 0.0f;
    return e * slope + bound->radius >= TableSqrt(Vec3LengthSquared(d));
}

float GrBoundRayDistance(const GrBound* bound, const Vec3* origin, const Vec3* direction) {
    Vec3 d = Vec3Sub(bound->centre, *origin);
    float e = Vec3Dot(d, *direction);
    if (e > 0.0f) d = {d.x - e * direction->x, d.y - e * direction->y, d.z - e * direction->z};
    else e = 0.0f;
    const float g = Vec3LengthSquared(d);
    const float r2 = bound->radius * bound->radius;
    if (g > r2) return std::numeric_limits<float>::infinity();
    return std::fmax(e - TableSqrt(r2 - g), 0.0f);
}

bool GrBoundCullView(const GrBound* bound, const Plane planes[5], float farDistance, uint32_t occluderPlaneCount,
                     const Plane* occluderPlanes, float* depth) {
    GrPerfAdd(kCullCounter, 1);
    const Vec3& c = bound->centre;
    const float r = bound->radius;
    const float m = BoundSmaller(bound->half.x, BoundSmaller(bound->half.y, bound->half.z));
    ED_ASSERT(!(m > r));

    uint32_t flags = 0;
    const float s4 = PlaneDistance(planes[4], c);
    if (s4 > r || s4 < -farDistance - r) return false;
    if (s4 > m) flags |= 16;
    const float z = s4 + farDistance - r;

    // Each side pair: the second plane is tried only when the sphere lies wholly inside the first.
    for (uint32_t pair = 0; pair < 2; ++pair) {
        const float s = PlaneDistance(planes[pair], c);
        if (s > r) return false;
        if (s < -r) {
            const float t = PlaneDistance(planes[pair + 2], c);
            if (t > r) return false;
            if (t > m) flags |= 4u << pair;
        } else if (s > m) {
            flags |= 1u << pair;
        }
    }
    for (uint32_t i = 0; i < 5; ++i) {
        if (!(flags & (1u << i))) continue;
        const Plane& p = planes[i];
        const Vec3 corner{c.x + (p.nx > 0 ? -bound->half.x : bound->half.x),
                          c.y + (p.ny > 0 ? -bound->half.y : bound->half.y),
                          c.z + (p.nz > 0 ? -bound->half.z : bound->half.z)};
        if (PlaneDistance(p, corner) > 0.0f) return false;
    }
    for (uint32_t o = 0; o + 5 <= occluderPlaneCount; o += 5) {
        bool behind = true;
        for (uint32_t k = 0; k < 5 && behind; ++k) behind = PlaneDistance(occluderPlanes[o + k], c) <= -r;
        if (behind) return false;
    }
    *depth = z * 0.9990234375f / farDistance + 0.0009765625f;
    return true;
}
