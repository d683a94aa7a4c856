// Hit tests of rays, cones and cylinders against a geoset's triangles, in a ray
// space where the origin is 0 and the direction +z. Vertices and triangles are
// rejected by out-codes before any exact test.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/core/edassert.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/geom/grgeoset_internal.h"
#include "graphics/xform/grtrans.h"

namespace {

enum class Shape { Ray, Cone, Cylinder };

// A Ray ignores param; MakeProbe sets it to 0.
struct Probe {
    Shape shape;
    float param;  // slope or radius
};

// Scratch for one test at a time, indexed by vertex number. It grows to the largest geoset tested
// and never shrinks, so entries past the current vertices are left from earlier tests.
TArray<Vec3> g_positions{64};
TArray<uint8_t> g_codes{256};

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Bits 1 and 2 are the two x sides, 4 and 8 the y sides, 16 behind the origin, 32 beyond the
// distance. If three vertices share a bit, the whole triangle lies on that outer side and cannot
// be hit.
uint8_t OutCode(const Vec3& p, const Probe& probe, float distance) {
    uint8_t code = 0;
    switch (probe.shape) {
        case Shape::Ray:
            code = (p.x < 0 ? 1 : 2) | (p.y < 0 ? 4 : 8);
            if (p.z < 0) code |= 16;
            break;
        case Shape::Cone:
            if (p.z > 0) {
                // The cone is bounded by a square that widens with depth: at slope 0.5 and z 10
                // the half-width is 5, so x = -6 sets bit 1.
                const float g = probe.param * p.z;
                if (p.x < -g) code |= 1;
                if (p.x > g) code |= 2;
                if (p.y < -g) code |= 4;
                if (p.y > g) code |= 8;
            } else {
                // Behind the apex the signs pick the sides. For a positive slope this agrees with
                // the planes used in front, since x >= 0 is also x >= slope * z there, so codes
                // from both branches can be combined.
                code = 16 | (p.x >= 0 ? 2 : 1) | (p.y >= 0 ? 8 : 4);
            }
            break;
        case Shape::Cylinder: {
            const float r = probe.param;
            if (p.x < -r) code |= 1;
            if (p.x > r) code |= 2;
            if (p.y < -r) code |= 4;
            if (p.y > r) code |= 8;
            if (p.z < 0) code |= 16;
            break;
        }
    }
    if (p.z > distance) code |= 32;
    return code;
}

// The sign tells on which side of a the vector b lies, seen along the ray; the inside and facing
// tests depend on it.
float CrossZ(const Vec3& a, const Vec3& b) { return a.x * b.y - a.y * b.x; }

bool InsideSurface(const Vec3& p, const Probe& probe) {
    const float limit = probe.shape == Shape::Cone ? probe.param * p.z : probe.param;
    return p.x * p.x + p.y * p.y <= limit * limit;
}

// Smallest z of the part of edge a -> b inside the surface, +infinity when none.
float EdgeDepth(const Vec3& a, const Vec3& b, const Probe& probe) {
    // Depth is linear along the edge, so its minimum inside the surface is at an inside endpoint
    // or a crossing. Crossings solve qa*t*t + qb*t + qc = 0. For a cylinder of radius 1 and an
    // edge from (2,0,4) to (0,0,8), qa = 4, qb = -8, qc = 3; t = 0.5 gives depth 6, t = 1.5 is off
    // the edge, and the inside end gives 8, so 6 wins.
    const Vec3 d = Vec3Sub(b, a);
    const float s2 = probe.shape == Shape::Cone ? probe.param * probe.param : 0.0f;
    const float r2 = probe.shape == Shape::Cone ? 0.0f : probe.param * probe.param;
    const float qa = d.x * d.x + d.y * d.y - s2 * d.z * d.z;
    const float qb = 2.0f * (a.x * d.x + a.y * d.y - s2 * a.z * d.z);
    const float qc = a.x * a.x + a.y * a.y - s2 * a.z * a.z - r2;
    float best = kInfinity;
    auto take = [&](float t) {
        if (t >= 0.0f && t <= 1.0f) best = std::fmin(best, a.z + t * d.z);
    };
    if (qc <= 0.0f) take(0.0f);
    if (qa + qb + qc <= 0.0f) take(1.0f);
    if (qa != 0.0f) {
        const float disc = qb * qb - 4.0f * qa * qc;
        if (disc >= 0.0f) {
            const float root = std::sqrt(disc);
            take((-qb - root) / (2.0f * qa));
            take((-qb + root) / (2.0f * qa));
        }
    } else if (qb != 0.0f) {
        // With no squared term there is one crossing at most. If qb is 0 as well, as for an edge
        // parallel to a cylinder's axis, the endpoints alone decide.
        take(-qc / qb);
    }
    return best;
}

float RayDepth(const Vec3 p[3]) {
    // The ray is the z axis, so it passes through the triangle only if the origin lies on the same
    // side of all three edges. The signs match the winding that HitTest lets through.
    if (CrossZ(p[0], p[1]) > 0 || CrossZ(p[1], p[2]) > 0 || CrossZ(p[2], p[0]) > 0) return kInfinity;
    const float lo = std::fmin(p[0].z, std::fmin(p[1].z, p[2].z));
    const float hi = std::fmax(p[0].z, std::fmax(p[1].z, p[2].z));
    // The plane meets the axis at z = dot(n, p0) / n.z. Near edge-on triangles make n.z tiny and
    // the quotient wild, hence the limits from the vertices' own depths; exactly edge-on, the
    // nearest vertex depth is used.
    Vec3 n = Vec3Cross(Vec3Sub(p[2], p[1]), Vec3Sub(p[0], p[1]));
    Vec3NormalizeInPlace(&n);
    // Data reaches here from files: the tolerance clamps instead of ending the process.
    const float depth = n.z != 0.0f ? std::fmin(std::fmax(Vec3Dot(n, p[0]) / n.z, lo), hi) : lo;
    // A crossing behind the origin is no hit.
    return depth < 0.0f ? kInfinity : depth;
}

float SurfaceDepth(const Vec3 p[3], const Probe& probe, float distance) {
    // No point of the triangle is nearer than its nearest vertex, so this serves as an early way
    // out, as the answer when all three vertices are inside, and as a floor for the results below.
    const float e = std::fmin(p[0].z, std::fmin(p[1].z, p[2].z));
    if (e >= distance) return kInfinity;
    if (InsideSurface(p[0], probe) && InsideSurface(p[1], probe) && InsideSurface(p[2], probe)) return e;
    Vec3 n = Vec3Cross(Vec3Sub(p[2], p[1]), Vec3Sub(p[0], p[1]));
    Vec3NormalizeInPlace(&n);
    if (n.z != 0.0f) {
        const float d = -Vec3Dot(n, p[0]);
        const float len = std::sqrt(n.x * n.x + n.y * n.y);
        // Becomes the point where the triangle's plane, cut by the surface, comes nearest to the
        // origin. Front-facing triangles have n.z <= 0, so that point lies opposite to the
        // normal's x and y.
        Vec3 q;
        if (len == 0.0f) {
            q = {0.0f, 0.0f, -d * n.z};
        } else if (probe.shape == Shape::Cone) {
            const float d1 = -d / n.z, g = len / n.z;
            // k is the cone's radius at the sought depth. With the plane crossing the axis at 6, g
            // = -1 and slope 0.5, k = 3 / 1.5 = 2 and z = 6 - 2 = 4, where the radius is indeed
            // 0.5 * 4 = 2.
            const float k = d1 * probe.param / (1.0f - probe.param * g);
            q = {-n.x * k / len, -n.y * k / len, g * k + d1};
        } else {
            const float r = probe.param;
            q = {-n.x * r / len, -n.y * r / len, 0.0f};
            q.z = -(n.x * q.x + n.y * q.y + d) / n.z;
        }
        // If even the plane's nearest point is too far, no part of the triangle can be closer.
        // Written as a negation so that a NaN depth also counts as no hit.
        if (!(q.z < distance)) return kInfinity;
        const bool inside = CrossZ(Vec3Sub(p[1], p[0]), Vec3Sub(q, p[0])) <= 0 &&
                            CrossZ(Vec3Sub(p[2], p[1]), Vec3Sub(q, p[1])) <= 0 &&
                            CrossZ(Vec3Sub(p[0], p[2]), Vec3Sub(q, p[2])) <= 0;
        if (inside) return std::fmax(q.z, e);
    }
    // The plane's nearest point is outside the triangle, or the triangle is edge-on, so the
    // nearest hit must lie on an edge.
    float best = kInfinity;
    for (int i = 0; i < 3; ++i) best = std::fmin(best, EdgeDepth(p[i], p[(i + 1) % 3], probe));
    return best == kInfinity ? best : std::fmax(best, e);
}

// perPart: one matrix per part; otherwise matrices[0] for every part. With
// `collect` every triangle starts from +infinity and hits are appended.
bool HitTest(GrGeoset* g, const GrMatrix* matrices, bool perPart, const Vec3* origin, const Vec3* direction,
             const Probe& probe, float* distance, TArray<Vec3>* collect) {
    // The up vector must not be parallel to the direction, or the frame would collapse. A mostly
    // vertical direction gets the x axis, others the y axis.
    const Vec3 up = std::fabs(direction->y) > std::fabs(direction->x) ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    GrMatrix frame;
    GrMatrixLookAt(&frame, origin, direction, &up);

    const uint32_t used = g->vertexCount;
    if (g_positions.Count() < used) g_positions.SetCount(used, false);
    if (g_codes.Count() < used) g_codes.SetCount(used, false);
    const float limit = collect ? kInfinity : *distance;
    const uint8_t* bytes = g->vertices->bytes.Data();
    uint32_t start = 0;
    uint8_t all = 0x3F;
    for (uint32_t k = 0; k < g->partCount && start < used; ++k) {
        GrMatrix m;
        GrMatrixMultiply(&m, &frame, &matrices[perPart ? k : 0]);
        // The last part may be only partly in use: counts 4 and 4 with 6 vertices used give 4,
        // then 2.
        const uint32_t n = std::min(g->partVertexCounts[k], used - start);
        for (uint32_t i = start; i < start + n; ++i) {
            Vec3 p;
            std::memcpy(&p, bytes + size_t{i} * g->vertexSize, sizeof p);
            g_positions[i] = GrMatrixTransformPoint(&m, p);
            g_codes[i] = OutCode(g_positions[i], probe, limit);
            all &= g_codes[i];
        }
        start += n;
    }
    // A bit left in all means every vertex shares one outer side, so the whole geoset is missed
    // without looking at a triangle.
    if (all || start == 0) return false;

    bool hit = false;
    const uint16_t* idx = g->indices.Data();
    const uint32_t triangles = g->indices.Count() / 3;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint16_t a = idx[3 * t], b = idx[3 * t + 1], c = idx[3 * t + 2];
        // Beyond start the scratch arrays hold no positions from this test.
        if (a >= start || b >= start || c >= start) continue;  // not a vertex in use
        if (g_codes[a] & g_codes[b] & g_codes[c] & 0x3F) continue;
        const Vec3 p[3] = {g_positions[a], g_positions[b], g_positions[c]};
        if (CrossZ(Vec3Sub(p[2], p[1]), Vec3Sub(p[0], p[1])) > 0) continue;  // faces away
        // The out-codes used the distance given at entry; this is the nearest hit so far, so later
        // triangles must beat it.
        const float current = collect ? kInfinity : *distance;
        float depth = probe.shape == Shape::Ray ? RayDepth(p) : SurfaceDepth(p, probe, current);
        // A surface hit reaching behind the origin starts at the origin.
        if (depth < 0.0f) depth = 0.0f;
        // Drops misses, which come back as +infinity, and hits no nearer than the current one.
        if (!(depth < current)) continue;
        if (collect) {
            // Read again from the vertex bytes, so collected positions are in the geoset's own
            // space and not in ray space.
            for (uint16_t v : {a, b, c}) {
                Vec3 q;
                std::memcpy(&q, bytes + size_t{v} * g->vertexSize, sizeof q);
                collect->Add(q);
            }
        } else {
            *distance = depth;
        }
        hit = true;
    }
    return hit;
}

Probe MakeProbe(Shape shape, float param) {
    // A surface of no width is a ray, and NaN is treated the same way because no comparison
    // against it could hold.
    return param == 0.0f || std::isnan(param) ? Probe{Shape::Ray, 0.0f} : Probe{shape, param};
}

}  // namespace

bool GrGeosetHitTestCone(HGrGeoset geoset, const Vec3* origin, const Vec3* direction, float slope, float* distance) {
    return HitTest(GrGeosetFromHandle(geoset), GrTransGetTop(GrTransWorld), false, origin, direction,
                   MakeProbe(Shape::Cone, slope), distance, nullptr);
}

bool GrGeosetHitTestCylinder(HGrGeoset geoset, const Vec3* origin, const Vec3* direction, float radius,
                             float* distance) {
    return HitTest(GrGeosetFromHandle(geoset), GrTransGetTop(GrTransWorld), false, origin, direction,
                   MakeProbe(Shape::Cylinder, radius), distance, nullptr);
}

void GrGeosetCollectHits(HGrGeoset geoset, const Vec3* origin, const Vec3* direction, float radius,
                         TArray<Vec3>* out) {
    // Satisfies the signature only: when collecting, HitTest neither reads nor lowers the
    // distance. Hits are added after whatever out already holds.
    float unused = kInfinity;
    HitTest(GrGeosetFromHandle(geoset), GrTransGetTop(GrTransWorld), false, origin, direction,
            MakeProbe(Shape::Cylinder, radius), &unused, out);
}

// Takes its matrices from the caller instead of the transform stack, so partMatrices needs one
// entry for each part in use.
bool GrGeosetHitTestParts(GrGeoset* geoset, const GrMatrix* partMatrices, const Vec3* origin,
                          const Vec3* direction, float slope, float* distance) {
    return HitTest(geoset, partMatrices, true, origin, direction, MakeProbe(Shape::Cone, slope), distance, nullptr);
}
