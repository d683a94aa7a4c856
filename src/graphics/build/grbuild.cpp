/*
 * Builds rectangles, boxes, discs and cylinders as vertex and index lists and turns them into
 * geosets or one-geoset models. Geoset builders hand their result to the caller, while model
 * builders pass it through ModelOf, which gives up the geoset handle once the model is made. Boxes
 * with swapped corners and round shapes with fewer than three sides assert and return null.
 * Indices are 16-bit, so a shape may not need more than 65536 vertices.
 */
#include "graphics/build/grbuild.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/core/edassert.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/grmodel.h"

namespace {

constexpr float kPi = 3.14159265358979f;

HGrGeoset MakeGeoset(const std::vector<GrBuildVertex>& v, const std::vector<uint16_t>& idx) {
    return GrGeosetCreate(static_cast<uint32_t>(v.size()), GrBuildVertexFormat,
                          const_cast<GrBuildVertex*>(v.data()), static_cast<uint32_t>(idx.size()),
                          const_cast<uint16_t*>(idx.data()), 0);
}

// Takes over the geoset handle and closes it, so the caller must not use or close it afterwards.
HGrModel ModelOf(HGrGeoset geoset, HGrMaterial material) {
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    return model;
}

// Box faces: the index list is one table for every box.
constexpr uint16_t kBoxIndices[48] = {
    0,  2,  1,  0,  3,  2,  0,  4,  3,  0,  1,  4,  5,  6,  7,  5,  7,  8,  5,  8,  9,  5,  9,  6,
    10, 11, 12, 12, 11, 13, 14, 15, 16, 16, 15, 17, 18, 19, 20, 20, 19, 21, 22, 23, 24, 24, 23, 25,
};

}  // namespace

// rect holds x0, y0, x1, y1. Mode 1 gives texture coordinates from 0 to 1 with v running from 1 at
// y0 down to 0 at y1; other modes give -1 to 1 along both axes.
HGrGeoset GrBuildRectGeoset(const float rect[4], uint32_t mode, float depth) {
    static const float kUnit[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    static const float kSigned[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    const float(*uv)[2] = mode == 1 ? kUnit : kSigned;
    const float xs[4] = {rect[0], rect[0], rect[2], rect[2]};
    const float ys[4] = {rect[1], rect[3], rect[1], rect[3]};
    std::vector<GrBuildVertex> v(4);
    for (int i = 0; i < 4; ++i) v[i] = {{xs[i], ys[i], depth}, {0, 0, -1}, uv[i][0], uv[i][1]};
    // The triangles share the edge 1-2 and wind the same way, facing -z like the normal as long as
    // x0 < x1 and y0 < y1.
    return MakeGeoset(v, {0, 1, 2, 2, 1, 3});
}

HGrModel GrBuildRectModel(const float rect[4], uint32_t mode, float depth, HGrMaterial material) {
    return ModelOf(GrBuildRectGeoset(rect, mode, depth), material);
}

HGrGeoset GrBuildBoxGeoset(const Vec3* p, const Vec3* q) {
    // Equal coordinates pass, so a flat box is allowed; only swapped corners are rejected.
    if (q->x < p->x || q->y < p->y || q->z < p->z) {
        ED_ASSERT(false);
        return nullptr;
    }
    const float cx = (p->x + q->x) * 0.5f, cy = (p->y + q->y) * 0.5f;
    const Vec3 down{0, 0, -1}, up{0, 0, 1};
    std::vector<GrBuildVertex> v;
    // The order of the pushes must match kBoxIndices: 0 is the bottom centre, 1 to 4 the bottom
    // ring, 5 the top centre, 6 to 9 the top ring and 10 to 25 the sides, four apiece.
    v.push_back({{cx, cy, p->z}, down, 0, 0});
    // The zero z is a placeholder; each use puts in the bottom or top height.
    const Vec3 ring[4] = {{p->x, p->y, 0}, {q->x, p->y, 0}, {q->x, q->y, 0}, {p->x, q->y, 0}};
    for (int i = 0; i < 4; ++i) v.push_back({{ring[i].x, ring[i].y, p->z}, down, 0.25f * i, 0.25f});
    v.push_back({{cx, cy, q->z}, up, 0, 1});
    for (int i = 0; i < 4; ++i) v.push_back({{ring[i].x, ring[i].y, q->z}, up, 0.25f * i, 0.75f});
    // Sides: corners a, b along the face at the bottom, then at the top.
    struct Side {
        // Sides do not reuse the ring vertices because their normals differ. Their own copies also
        // let u run on to 1.0 on the last side instead of jumping back to 0.
        Vec3 a, b, normal;
        float u0;
    };
    const Side sides[4] = {
        {{p->x, p->y, 0}, {q->x, p->y, 0}, {0, -1, 0}, 0.0f},
        {{q->x, p->y, 0}, {q->x, q->y, 0}, {1, 0, 0}, 0.25f},
        {{q->x, q->y, 0}, {p->x, q->y, 0}, {0, 1, 0}, 0.5f},
        {{p->x, q->y, 0}, {p->x, p->y, 0}, {-1, 0, 0}, 0.75f},
    };
    // The first side becomes vertices 10 to 13 (a and b at the bottom, then at the top), drawn as
    // 10, 11, 12 and 12, 11, 13.
    for (const Side& s : sides) {
        v.push_back({{s.a.x, s.a.y, p->z}, s.normal, s.u0, 0.25f});
        v.push_back({{s.b.x, s.b.y, p->z}, s.normal, s.u0 + 0.25f, 0.25f});
        v.push_back({{s.a.x, s.a.y, q->z}, s.normal, s.u0, 0.75f});
        v.push_back({{s.b.x, s.b.y, q->z}, s.normal, s.u0 + 0.25f, 0.75f});
    }
    return MakeGeoset(v, std::vector<uint16_t>(kBoxIndices, kBoxIndices + 48));
}

HGrModel GrBuildMeshModel(uint32_t vertexCount, const GrBuildVertex* vertices, uint32_t indexCount,
                          const uint16_t* indices, HGrMaterial material) {
    // Checked before the geoset is created, so a failure here leaves no handle to close.
    if (!GrModelMaterialOpsGet()->resolve(material)) {
        ED_ASSERT(false);
        return nullptr;
    }
    HGrGeoset g = GrGeosetCreate(vertexCount, GrBuildVertexFormat, const_cast<GrBuildVertex*>(vertices), indexCount,
                                 const_cast<uint16_t*>(indices), 0);
    return ModelOf(g, material);
}

// A fan of n triangles around vertex 0, with the rim in vertices 1 to n.
HGrModel GrBuildDiscModel(const Vec3* c, uint32_t n, float r, uint32_t mode, HGrMaterial material) {
    if (n < 3) {
        ED_ASSERT(false);
        return nullptr;
    }
    std::vector<GrBuildVertex> v;
    const Vec3 normal{0, 0, -1};
    v.push_back({*c, normal, mode == 1 ? 0.5f : 0.0f, mode == 1 ? 0.5f : 0.0f});
    for (uint32_t k = 1; k <= n; ++k) {
        const float t = 2 * kPi * (k - 1) / n, cs = std::cos(t), sn = std::sin(t);
        const Vec3 pos{c->x + r * cs, c->y + r * sn, c->z};
        // Mode 1 fits the disc into the 0 to 1 texture square with v flipped: angle 0 maps to (1,
        // 0.5) and a quarter turn to (0.5, 0). Other modes store the plain direction from the
        // centre.
        if (mode == 1) v.push_back({pos, normal, (1 + cs) / 2, (1 - sn) / 2});
        else v.push_back({pos, normal, cs, sn});
    }
    std::vector<uint16_t> idx;
    for (uint32_t j = 0; j < n; ++j) {
        idx.push_back(0);
        // The modulo closes the fan: for n = 4 the last triangle is 0, 1, 4. The higher rim index
        // comes first so that the faces wind towards -z like the normal.
        idx.push_back(static_cast<uint16_t>((j + 1) % n + 1));
        idx.push_back(static_cast<uint16_t>(j + 1));
    }
    return GrBuildMeshModel(static_cast<uint32_t>(v.size()), v.data(), static_cast<uint32_t>(idx.size()),
                            idx.data(), material);
}

// heights[0] is the bottom and heights[1] the top, as the caps get normals -z and +z in that
// order. It makes 4n + 6 vertices, so n can be at most 16382 with 16-bit indices.
HGrGeoset GrBuildCylinderGeoset(const float centre[2], const float heights[2], float r, uint32_t n) {
    if (n < 3) {
        ED_ASSERT(false);
        return nullptr;
    }
    const float x = centre[0], y = centre[1], z0 = heights[0], z1 = heights[1];
    // Places the cap rims in v by the cylinder's proportions. When half the height equals r the
    // angle is a quarter of pi and t is 0.25, so the rims lie at 0.75 and 0.25; a flat cylinder
    // has both at 0.5.
    const float t = std::atan2(std::fabs(z1 - z0) / 2, r) / kPi;
    auto ring = [&](uint32_t k, float z) {
        const float a = 2 * kPi * k / n;
        return Vec3{x + r * std::cos(a), y + r * std::sin(a), z};
    };
    std::vector<GrBuildVertex> v;
    v.push_back({{x, y, z1}, {0, 0, 1}, 0.5f, 1});
    // Runs to k = n, repeating the first position with u = 1, so the texture does not wrap
    // backwards across the last segment.
    for (uint32_t k = 0; k <= n; ++k) v.push_back({ring(k, z1), {0, 0, 1}, float(k) / n, 0.5f + t});
    v.push_back({{x, y, z0}, {0, 0, -1}, 0.5f, 0});
    for (uint32_t k = 0; k <= n; ++k) v.push_back({ring(k, z0), {0, 0, -1}, float(k) / n, 0.5f - t});
    // The rims are stored again with radial normals, as top and bottom pairs, so the sides shade
    // separately from the caps.
    for (uint32_t k = 0; k <= n; ++k) {
        const float a = 2 * kPi * k / n;
        const Vec3 radial{std::cos(a), std::sin(a), 0};
        v.push_back({ring(k, z1), radial, float(k) / n, 0.5f + t});
        v.push_back({ring(k, z0), radial, float(k) / n, 0.5f - t});
    }
    std::vector<uint16_t> idx;
    auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
        for (uint32_t i : {a, b, c}) idx.push_back(static_cast<uint16_t>(i));
    };
    // The top cap starts at vertex 0, the bottom cap at n + 2 and the side pairs at 2n + 4. For n
    // = 3 and k = 0 this gives 0, 1, 2, then 5, 7, 6, then 10, 11, 12 and 12, 11, 13. The bottom
    // order is reversed so that it faces down.
    for (uint32_t k = 0; k < n; ++k) {
        tri(0, k + 1, k + 2);
        tri(n + 2, n + 4 + k, n + 3 + k);
        const uint32_t a = 2 * n + 4 + 2 * k;
        tri(a, a + 1, a + 2);
        tri(a + 2, a + 1, a + 3);
    }
    return MakeGeoset(v, idx);
}

HGrGeoset GrBuildCylinderGeoset2(const float centre[2], const float heights[2], float radius, uint32_t count) {
    return GrBuildCylinderGeoset(centre, heights, radius, count);
}

// zRange follows the order of heights, bottom first.
HGrGeoset GrBuildColumnGeoset(const float centre[2], const float zRange[2], float radius, uint32_t sides) {
    return GrBuildCylinderGeoset(centre, zRange, radius, sides);
}

HGrModel GrBuildColumnModel(const float centre[2], const float zRange[2], float radius, uint32_t sides,
                            HGrMaterial material) {
    return GrBuildCylinderModel(centre, zRange, radius, sides, material);
}

HGrModel GrBuildCylinderModel(const float centre[2], const float heights[2], float radius, uint32_t count,
                              HGrMaterial material) {
    HGrGeoset g = GrBuildCylinderGeoset(centre, heights, radius, count);
    // Too few sides yield a null geoset, which is passed on as a null model and never reaches
    // ModelOf.
    return g ? ModelOf(g, material) : nullptr;
}
