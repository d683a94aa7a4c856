/*
 * Raw model data is turned here into small triangle meshes and coloured vertices that a caller can
 * hand to the graphics layer. Hulls come from clipping one large square per plane by the other
 * planes, and walls and routes share one walker over the line records, with callbacks that decide
 * which quad each record or segment adds. Meshes are appended to, so indices are based on the
 * vertex count at the time of each addition. Nothing is kept between calls.
 */
#include "model/debug/mdldebuggeom.h"

#include <cmath>
#include <cstring>

#include "base/diag/log.h"
#include "graphics/fvf/grfvf.h"

namespace {

struct DbgVec {
    float x, y, z;
};

DbgVec DbgCross(const DbgVec& a, const DbgVec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float DbgDot(const DbgVec& a, const DbgVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector is returned unchanged rather than divided by 0, so callers may get a result that
// is not of unit length.
DbgVec DbgUnit(const DbgVec& a) {
    const float n = std::sqrt(DbgDot(a, a));
    return n > 0 ? DbgVec{a.x / n, a.y / n, a.z / n} : a;
}
DbgVec DbgAdd(const DbgVec& a, const DbgVec& b, float s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }

void DbgPush(ModelDebugMesh* m, const DbgVec& p) { m->positions.insert(m->positions.end(), {p.x, p.y, p.z}); }

// Keeps the part of the polygon where n . p + d is not above 0.
std::vector<DbgVec> DbgClip(const std::vector<DbgVec>& poly, const ModelDebugPlane& plane) {
    const DbgVec n{plane.normal[0], plane.normal[1], plane.normal[2]};
    std::vector<DbgVec> out;
    for (size_t i = 0; i < poly.size(); ++i) {
        // Each corner is paired with the next one, and the modulo closes the polygon from the last
        // corner to the first.
        const DbgVec &a = poly[i], &b = poly[(i + 1) % poly.size()];
        double da = double(DbgDot(n, a)) + plane.distance, db = double(DbgDot(n, b)) + plane.distance;
        // Distances this close to 0 count as on the plane. Such a corner is kept once and makes no
        // extra crossing point beside itself.
        if (std::fabs(da) < 1e-8) da = 0;
        if (std::fabs(db) < 1e-8) db = 0;
        if (da <= 0) out.push_back(a);
        if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
            // With da = -1 and db = 3, t is -1 / -4 = 0.25, a quarter of the way from a to b. The
            // signs differ strictly here, so the divisor is never 0.
            const float t = float(da / (da - db));
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
        }
    }
    return out;
}

// The index is widened before it is scaled, so the byte offset does not wrap at 32 bits.
const uint8_t* DbgRecord(const uint8_t* records, uint32_t k) { return records + 16 * size_t(k); }
DbgVec DbgPoint(const uint8_t* r) { return {ModelReadF32(r + 4), ModelReadF32(r + 8), ModelReadF32(r + 12)}; }

// The corners must follow the outline, because the triangles are 0, 1, 2 and 0, 2, 3.
void DbgQuad(ModelDebugMesh* m, const DbgVec (&corners)[4]) {
    const uint16_t base = uint16_t(m->VertexCount());
    for (const DbgVec& c : corners) DbgPush(m, c);
    m->indices.insert(m->indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                         uint16_t(base + 3)});
}

// Walks the line records by one flag byte: `single` records and segments to the next
// record; a segment whose end is a chain's last record moves on by two.
template <class Single, class Segment>
void DbgWalk(const uint8_t* records, uint32_t count, uint32_t byte, Single single, Segment segment, const char* what) {
    for (uint32_t k = 0; k < count;) {
        const uint8_t* r = DbgRecord(records, k);
        if (single(r)) {
            ++k;
            continue;
        }
        if (k + 1 >= count || (r[byte] & 0x2)) {
            LogPrintfA(2, "Model debug view: %s record %u starts no segment", what, k);
            break;
        }
        const uint8_t* next = DbgRecord(records, k + 1);
        segment(r, next);
        k += (next[byte] & 0x2) ? 2 : 1;
    }
}

}  // namespace

void ModelDebugHull(const ModelDebugPlane* planes, uint32_t count, ModelDebugMesh* out) {
    // A plane whose equation does not hold at its own centre is left out, as a face and
    // as a clipper.
    std::vector<ModelDebugPlane> valid;
    std::vector<DbgVec> centres;
    for (uint32_t p = 0; p < count; ++p) {
        const DbgVec n{planes[p].normal[0], planes[p].normal[1], planes[p].normal[2]};
        const float nn = DbgDot(n, n);
        // The centre is the point of the plane nearest the origin. Normal (0, 0, 2) with distance
        // -6 gives 6 / 4 times the normal, or (0, 0, 3). A zero normal uses the origin instead of
        // dividing by 0.
        const DbgVec centre = nn > 0 ? DbgAdd({0, 0, 0}, n, -planes[p].distance / nn) : DbgVec{0, 0, 0};
        // The negated comparison also rejects a plane with NaN values, for which a plain "greater
        // than" test would be false.
        if (!(std::fabs(DbgDot(n, centre) + planes[p].distance) <= 0.01f)) {
            LogPrintfA(2, "Model debug view: collision plane %u does not hold at its centre", p);
            continue;
        }
        valid.push_back(planes[p]);
        centres.push_back(centre);
    }
    for (size_t p = 0; p < valid.size(); ++p) {
        const DbgVec n{valid[p].normal[0], valid[p].normal[1], valid[p].normal[2]};
        // The reference axis must not be nearly parallel to the normal, or the cross product would
        // shrink towards zero. Normals close to the z axis therefore use x.
        const DbgVec ref = std::fabs(n.z) > 0.95f ? DbgVec{1, 0, 0} : DbgVec{0, 0, -1};
        const DbgVec u = DbgUnit(DbgCross(ref, n)), v = DbgUnit(DbgCross(n, u));
        const DbgVec& centre = centres[p];
        const float h = 100000.0f;
        // The corners run around the normal in one direction, and clipping keeps their order, so
        // the faces of a hull are wound alike.
        std::vector<DbgVec> poly{DbgAdd(DbgAdd(centre, u, -h), v, -h), DbgAdd(DbgAdd(centre, u, h), v, -h),
                                 DbgAdd(DbgAdd(centre, u, h), v, h), DbgAdd(DbgAdd(centre, u, -h), v, h)};
        for (size_t q = 0; q < valid.size() && poly.size() >= 3; ++q)
            if (q != p) poly = DbgClip(poly, valid[q]);
        // A face clipped down to fewer than three corners has no area inside the hull and adds
        // nothing.
        if (poly.size() < 3) continue;
        const uint16_t base = uint16_t(out->VertexCount());
        for (const DbgVec& c : poly) DbgPush(out, c);
        // Five corners give the triangles 0-1-2, 0-2-3 and 0-3-4, all sharing the first corner.
        for (uint32_t k = 1; k + 1 < poly.size(); ++k)
            out->indices.insert(out->indices.end(), {base, uint16_t(base + k), uint16_t(base + k + 1)});
    }
}

uint32_t ModelDebugHullColour(uint32_t type) {
    // The first matching test wins, so 12 has to come before the 0x4 test, which it would also
    // pass. Type 5 matches 0x1 and gives 0x6000FF00; type 0 gives opaque black.
    uint32_t rgb = 0;
    if (type & 0x1)
        rgb = 0x00FF00;
    else if (type & 0x2)
        rgb = 0x0000FF;
    else if (type == 12)
        rgb = 0xCF6060;
    else if (type & 0x4)
        rgb = 0xFFFF00;
    else if (type & 0x8)
        rgb = 0x00FFFF;
    return (type ? 96u : 255u) << 24 | rgb;
}

void ModelDebugWalls(const uint8_t* records, uint32_t count, ModelDebugMesh walls[2]) {
    DbgWalk(
        records, count, 0, [](const uint8_t* r) { return (r[0] & 0x1) != 0; },
        [&](const uint8_t* a, const uint8_t* b) {
            const DbgVec p = DbgPoint(a), q = DbgPoint(b);
            // The flag of the segment's first record alone decides the kind. For points at z = 0 a
            // tall wall runs from -100 to 100 and a low one from -25 to 0.
            const bool tall = a[2] == 0;
            const float above = tall ? 100.0f : 25.0f, below = tall ? 100.0f : 0.0f;
            // Up is -z.
            const DbgVec corners[4] = {{p.x, p.y, p.z - above}, {q.x, q.y, q.z - above}, {q.x, q.y, q.z + below},
                                       {p.x, p.y, p.z + below}};
            DbgQuad(&walls[tall ? 0 : 1], corners);
        },
        "wall");
}

void ModelDebugRoutes(const uint8_t* records, uint32_t count, ModelDebugMesh routes[3]) {
    DbgWalk(
        records, count, 1,
        [&](const uint8_t* r) {
            // A marker record draws a flat square of 40 units around its point and is consumed;
            // returning false lets the walker treat the record as a segment start.
            if (!(r[1] & 0x1)) return false;
            const DbgVec p = DbgPoint(r);
            const DbgVec corners[4] = {{p.x - 20, p.y - 20, p.z}, {p.x + 20, p.y - 20, p.z}, {p.x + 20, p.y + 20, p.z},
                                       {p.x - 20, p.y + 20, p.z}};
            DbgQuad(&routes[2], corners);
            return true;
        },
        [&](const uint8_t* a, const uint8_t* b) {
            const DbgVec p = DbgPoint(a), q = DbgPoint(b);
            const bool narrow = a[2] != 0;
            const float half = narrow ? 5.0f : 10.0f;
            // The side vector is horizontal and at right angles to the segment: direction (1, 0,
            // 0) gives (0, 1, 0). For a vertical segment it is zero and the strip has no width.
            const DbgVec side = DbgUnit(DbgCross({q.x - p.x, q.y - p.y, q.z - p.z}, {0, 0, -1}));
            const DbgVec corners[4] = {DbgAdd(p, side, -half), DbgAdd(q, side, -half), DbgAdd(q, side, half),
                                       DbgAdd(p, side, half)};
            DbgQuad(&routes[narrow ? 1 : 0], corners);
        },
        "route");
}

// With top 80 and bottom 20 the range is -80 to -20, and a bottom below 0 counts as 0. A negative
// top ignores the bottom: top -30 gives 0 to 30.
void ModelDebugColumnRange(const ModelBoundTriple& b, float range[2]) {
    const float t = b.top >= 0 ? b.top : 0.0f;
    const float u = b.top >= 0 ? (b.bottom > 0 ? b.bottom : 0.0f) : b.top;
    range[0] = -t, range[1] = -u;
}

uint32_t ModelDebugInfluenceColour(uint32_t bones) {
    switch (bones) {
    case 2: return 0xFFFF0000;
    case 3: return 0xFF00FF00;
    case 4: return 0xFF0000FF;
    // One bone, and any count outside 2 to 4, shows white.
    default: return 0xFFFFFFFF;
    }
}

uint32_t ModelDebugInfluenceVertices(const ModelGeoset& s, std::vector<uint8_t>* vertices) {
    if (!(s.fvf & GrFvfPosition) || !s.vertexCount) return 0;
    // Positions, blend words and normals as the source has them, then the colour.
    const uint32_t keep = s.fvf & (GrFvfPosition | GrFvfMatrixIndex | GrFvfNormal);
    const uint32_t out = keep | GrFvfDiffuse, size = GrFvfGetSize(out), kept = GrFvfGetSize(keep);
    vertices->assign(size_t(s.vertexCount) * size, 0);
    const bool blended = s.fvf & GrFvfMatrixIndex;
    for (uint32_t v = 0; v < s.vertexCount; ++v) {
        const uint8_t* src = s.vertices + size_t(v) * s.vertexSize;
        uint8_t* dst = vertices->data() + size_t(v) * size;
        // One copy is enough only while the kept elements lead the source vertex without gaps; the
        // colour then follows them directly.
        std::memcpy(dst, src, kept);
        uint32_t bones = 1;
        if (blended) {
            // The blend word after the 12 position bytes is an index into the run table, whose
            // entry is the bone count. An index past the table counts as one bone.
            const uint32_t run = ModelReadU32(src + 12);
            if (run < s.runCount) bones = ModelReadU32(s.runs + 4 * run);
        }
        const uint32_t colour = ModelDebugInfluenceColour(bones);
        std::memcpy(dst + kept, &colour, 4);
    }
    return out;
}
