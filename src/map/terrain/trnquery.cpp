/*
 * Answers geometric questions about the terrain: ground height and normal under a disc, segment
 * and ray hits, conversion from world to samples and cells, and whether a point is lit. Up is
 * negative z, so the highest ground is the smallest z. Columns count from the left edge rect[0]
 * and rows down from the top edge rect[3]. A ray becomes a segment, which walks the chunks, then a
 * chunk's cells, then the two triangles of each cell; the height query visits the same triangles
 * through TrnCellCorners. The terrain is only read.
 */
#include "map/terrain/trnquery.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/diag/log.h"
#include "base/geom/grid.h"
#include "graphics/texture/grtex2d.h"
#include "map/terrain/terrain.h"

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMaxCell = 4194303.0f;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Cross2(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// Unit normal pointing up (negative z); zero for a degenerate triangle.
Vec3 UpNormal(const Vec3& p, const Vec3& q, const Vec3& r) {
    Vec3 n = Cross(Sub(q, p), Sub(r, p));
    if (n.z > 0.0f) n = {-n.x, -n.y, -n.z};
    const float len = std::sqrt(Dot(n, n));
    // A triangle without area answers straight up, (0, 0, -1), so the caller sees a level plane
    // and not a zero vector.
    return len > 0.0f ? Vec3{n.x / len, n.y / len, n.z / len} : Vec3{0.0f, 0.0f, -1.0f};
}

// Whether (x, y) lies inside or on the triangle's footprint, either winding.
bool InFootprint(const Vec3 v[3], float x, float y) {
    const float a = Cross2(v[1].x - v[0].x, v[1].y - v[0].y, x - v[0].x, y - v[0].y);
    const float b = Cross2(v[2].x - v[1].x, v[2].y - v[1].y, x - v[1].x, y - v[1].y);
    const float c = Cross2(v[0].x - v[2].x, v[0].y - v[2].y, x - v[2].x, y - v[2].y);
    return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
}

// Lowest z where the edge a..b meets the disc, or +infinity.
float EdgeCandidate(const Vec3& a, const Vec3& b, float r2) {
    // Coordinates are relative to the disc's centre. With both ends inside, the whole edge is
    // inside, and as z is linear along it the lower end is the answer.
    const bool inA = a.x * a.x + a.y * a.y < r2, inB = b.x * b.x + b.y * b.y < r2;
    if (inA && inB) return std::min(a.z, b.z);
    float best = kInf;
    // An end inside the disc is part of the covered ground (the crossing alone would miss a peak).
    if (inA) best = a.z;
    if (inB) best = std::min(best, b.z);
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float qa = dx * dx + dy * dy, qb = 2.0f * (a.x * dx + a.y * dy), qc = a.x * a.x + a.y * a.y - r2;
    auto take = [&](float t) {
        if (t >= 0.0f && t <= 1.0f) best = std::min(best, a.z + t * (b.z - a.z));
    };
    // An edge without length seen from above has no quadratic term to divide by.
    if (qa == 0.0f) {
        if (qb != 0.0f) take(-qc / qb);
        return best;
    }
    const float disc = qb * qb - 4.0f * qa * qc;
    if (disc < 0.0f) return best;
    // Adding numbers of equal sign keeps precision where the usual formula would subtract near
    // equals. From (-10,0,0) to (10,0,20) with r2 25: qa 400, qb -400, qc 75, so q is 300, the
    // roots are 0.75 and 0.25, and the lower z is 5.
    const float q = -0.5f * (qb + std::copysign(std::sqrt(disc), qb));
    take(q / qa);
    if (q != 0.0f) take(qc / q);
    return best;
}
}  // namespace

// Takes a triangle whose x and y are relative to the disc's centre. altitude and normal are
// running results that the caller must set up first: the one is lowered, the other added to, and
// each is touched only if its flag is set. False means that the triangle and the disc do not meet.
bool TrnTriangleDisc(const Vec3 v[3], float radius, uint32_t flags, float* altitude, Vec3* normal) {
    const float r2 = radius * radius;
    float lowest = kInf;
    for (uint32_t e = 0; e < 3; ++e) lowest = std::min(lowest, EdgeCandidate(v[e], v[(e + 1) % 3], r2));
    const bool edgeTouched = lowest != kInf;
    const Vec3 n = UpNormal(v[0], v[1], v[2]);
    if (!edgeTouched) {
        bool anyInside = false;
        for (uint32_t k = 0; k < 3; ++k) anyInside |= v[k].x * v[k].x + v[k].y * v[k].y < r2;
        if (!anyInside) {
            // No edge meets the disc, so it lies wholly inside or wholly outside the triangle, and
            // its centre decides.
            if (!InFootprint(v, 0.0f, 0.0f)) return false;
        } else {
            if (flags & TrnDiscAltitude) *altitude = std::min({*altitude, v[0].z, v[1].z, v[2].z});
            if (flags & TrnDiscNormal) *normal = {normal->x + n.x, normal->y + n.y, normal->z + n.z};
            return true;
        }
    }
    if (flags & TrnDiscAltitude) {
        *altitude = std::min(*altitude, lowest);
        // The sideways part of the normal; zero means level ground, where any corner gives the
        // height.
        const float slope = std::sqrt(n.x * n.x + n.y * n.y);
        if (slope > 0.0f) {
            // The plane is highest along its steepest rise, r from the centre.
            const float sx = -radius * n.x / slope, sy = -radius * n.y / slope;
            // Solves the plane for z at that point. With normal (0.6, 0, -0.8), radius 10 and v[0]
            // at the origin, sx is -10 and z is -7.5, which is 7.5 higher.
            const float z = v[0].z - (n.x * (sx - v[0].x) + n.y * (sy - v[0].y)) / n.z;
            // The point counts only where the triangle really is. When no edge was touched the
            // whole disc is over the triangle and the test can be skipped.
            if (!edgeTouched || InFootprint(v, sx, sy)) *altitude = std::min(*altitude, z);
        } else {
            *altitude = std::min(*altitude, v[0].z);
        }
    }
    // Each touched triangle adds one unit normal, whatever its size or the part covered.
    if (flags & TrnDiscNormal) *normal = {normal->x + n.x, normal->y + n.y, normal->z + n.z};
    return true;
}

// The corners come as top left, top right, bottom left, bottom right, and callers rely on that
// order. Samples i + 1 and j + 1 are read, so (i, j) must be a cell and not the last sample of a
// row or column.
void TrnCellCorners(const Terrain* t, uint32_t i, uint32_t j, Vec3 out[4]) {
    const TrnPagedLayer<float>* h = &t->layers.heights;
    const float x = t->rect[0] + static_cast<float>(i) * TrnCellSize, y = t->rect[3] - static_cast<float>(j) * TrnCellSize;
    out[0] = {x, y, *TrnPagedAt(h, i, j)};
    out[1] = {x + TrnCellSize, y, *TrnPagedAt(h, i + 1, j)};
    out[2] = {x, y - TrnCellSize, *TrnPagedAt(h, i, j + 1)};
    out[3] = {x + TrnCellSize, y - TrnCellSize, *TrnPagedAt(h, i + 1, j + 1)};
}

bool TrnQueryAltitude(const Terrain* t, const Circle& point, float* altitude, Vec3* normal) {
    const float r = point.radius >= 1.0f ? point.radius : 1.0f;  // NaN counts as 1 too
    const float x0 = t->rect[0], y0 = t->rect[1], x1 = t->rect[2], y1 = t->rect[3];
    const float lx = std::max(point.x - r, x0), hx = std::min(point.x + r, x1);
    const float ly = std::max(point.y - r, y0), hy = std::min(point.y + r, y1);
    // Nothing of the disc's square is over the terrain, or a coordinate is NaN; the negated test
    // catches both.
    if (!(lx < hx && hy > ly)) {
        if (altitude) *altitude = 0.0f;
        if (normal) *normal = {0.0f, 0.0f, 0.0f};
        return false;
    }
    // The first cell rounds down and the end rounds up: 2.3 to 4.1 cells gives columns 2, 3 and 4.
    // The ends are capped so that the corner reads stay within the samples.
    const uint32_t c0 = FloatToUIntFloor((lx - x0) / TrnCellSize), r0 = FloatToUIntFloor((y1 - hy) / TrnCellSize);
    const uint32_t c1 = std::min(FloatToUIntCeil((hx - x0) / TrnCellSize), t->width);
    const uint32_t r1 = std::min(FloatToUIntCeil((y1 - ly) / TrnCellSize), t->height);
    float alt = kInf;
    Vec3 sum{0.0f, 0.0f, 0.0f};
    const uint32_t flags = (altitude ? TrnDiscAltitude : 0) | (normal ? TrnDiscNormal : 0);
    bool hit = false;
    for (uint32_t j = r0; j < r1; ++j) {
        for (uint32_t i = c0; i < c1; ++i) {
            Vec3 c[4];
            TrnCellCorners(t, i, j, c);
            // Moves the disc's centre to the origin, as TrnTriangleDisc expects; z stays in world
            // units.
            for (Vec3& v : c) v = {v.x - point.x, v.y - point.y, v.z};
            // Both triangles share the diagonal from top right to bottom left, the same split that
            // ChunkHit uses.
            const Vec3 a[3] = {c[0], c[1], c[2]}, b[3] = {c[1], c[3], c[2]};
            hit |= TrnTriangleDisc(a, r, flags, &alt, &sum);
            hit |= TrnTriangleDisc(b, r, flags, &alt, &sum);
        }
    }
    if (normal) {
        const float len2 = Dot(sum, sum);
        // Opposing normals could cancel out, and a zero sum has no direction to scale.
        if (hit && len2 > 0.0f) {
            const float k = FloatRsqrtTable(len2);
            *normal = {sum.x * k, sum.y * k, sum.z * k};
        } else {
            *normal = {0.0f, 0.0f, 0.0f};
        }
    }
    // With flat ground the plane z = 0 covers anything lower. This must come before the test for
    // no hit: alt is then still infinite and the plane is the answer.
    if (altitude && alt > 0.0f && (t->flags & TrnFlagFlatGround)) {
        *altitude = 0.0f;
        if (normal) *normal = {0.0f, 0.0f, -1.0f};
        return true;
    }
    if (!hit) {
        if (altitude) *altitude = 0.0f;
        return false;
    }
    if (altitude) *altitude = alt;
    return true;
}

namespace {
// Fraction along s..e where it crosses the triangle from above, or -1.
float SegmentTriangle(const Vec3& s, const Vec3& e, const Vec3 v[3], bool firstHalf, const Vec3 c[4]) {
    const Vec3 n = UpNormal(v[0], v[1], v[2]);
    const Vec3 d = Sub(e, s);
    // Only a segment running against the upward normal can hit; one from below or along the
    // surface is refused.
    if (Dot(d, n) >= 0.0f) return -1.0f;
    const float ds = Dot(Sub(s, v[0]), n), de = Dot(Sub(e, v[0]), n);
    if (ds < 0.0f || de > 0.0f || ds == de) return -1.0f;
    // The distances to the plane give the fraction: 3 above at the start and 1 below at the end is
    // 3 / (3 + 1) = 0.75.
    const float f = ds / (ds - de);
    if (f < 0.0f) return -1.0f;
    const float x = s.x + f * d.x, y = s.y + f * d.y;
    const Vec3& tr = c[1];
    // Each half is bounded by two cell sides and the diagonal, on which x and y differ equally
    // from the top right corner. The tests let the diagonal through for both halves, so there is
    // no gap between them.
    if (firstHalf) {
        if (x < c[0].x || y > c[0].y || x - tr.x > y - tr.y) return -1.0f;
    } else {
        if (x > c[3].x || y < c[3].y || x - tr.x < y - tr.y) return -1.0f;
    }
    return f;
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// First hit inside chunk (kx, ky), walking its cells along the segment.
float ChunkHit(const Terrain* t, const Vec3& s, const Vec3& e, uint32_t kx, uint32_t ky) {
    TrnWorldBox box;
    TrnChunkWorldBox(t, kx, ky, &box);
    // Spares the cell walk when the bounding box of the segment misses the chunk's box, heights
    // included.
    if (std::max(s.x, e.x) < box.min.x || std::min(s.x, e.x) > box.max.x || std::max(s.y, e.y) < box.min.y ||
        std::min(s.y, e.y) > box.max.y || std::max(s.z, e.z) < box.min.z || std::min(s.z, e.z) > box.max.z)
        return -1.0f;
    GridRay ray;
    GridRayInit(&ray, {box.min.x, box.min.y, box.max.x, box.max.y}, TrnChunkCells, TrnChunkCells);
    if (!GridRayStartSegment(&ray, {s.x, s.y}, {e.x, e.y})) return -1.0f;
    uint32_t steps = 0;
    do {
        if (ray.column >= TrnChunkCells || ray.row >= TrnChunkCells) break;
        if (++steps > 1000) {
            LogPrintfA(2, "TrnIntersectSegment: walk too long in chunk %u, %u", kx, ky);
            break;
        }
        Vec3 c[4];
        TrnCellCorners(t, kx * TrnChunkCells + ray.column, ky * TrnChunkCells + ray.row, c);
        const Vec3 a[3] = {c[0], c[1], c[2]}, b[3] = {c[1], c[3], c[2]};
        float f = SegmentTriangle(s, e, a, true, c);
        if (f < 0.0f) f = SegmentTriangle(s, e, b, false, c);
        // Cells come in order along the segment, so the first hit ends the walk. The fraction is
        // of the whole segment, not of the part in this chunk.
        if (f >= 0.0f) return f;
    } while (GridRayNextCell(&ray));
    return -1.0f;
}
}  // namespace

bool TrnIntersectSegment(const Terrain* t, const Vec3& s, const Vec3& e, float* fraction) {
    *fraction = 0.0f;
    // Refused before the grid walks, which are given these coordinates.
    if (!Finite(s) || !Finite(e)) return false;
    const WorldRect rect{t->rect[0], t->rect[1], t->rect[2], t->rect[3]};
    float plane = -1.0f;
    // The flat plane is hit only on the way down, from z at or below 0 to z at or above it. From
    // -30 to 10 gives g 30, l -10 and the fraction 30 / 40 = 0.75.
    if ((t->flags & TrnFlagFlatGround) && e.z > s.z && s.z <= 0.0f && e.z >= 0.0f) {
        const float g = -s.z, l = -e.z;
        const float f = g == l ? 0.0f : g / (g - l);
        const float x = s.x + f * (e.x - s.x), y = s.y + f * (e.y - s.y);
        if (x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1) plane = f;
    }
    float ground = -1.0f;
    GridRay ray;
    GridRayInit(&ray, rect, t->chunksX, t->chunksY);
    if (GridRayStartSegment(&ray, {s.x, s.y}, {e.x, e.y})) {
        do {
            if (ray.column >= t->chunksX || ray.row >= t->chunksY) break;
            ground = ChunkHit(t, s, e, ray.column, ray.row);
        } while (ground < 0.0f && GridRayNextCell(&ray));
    }
    // -1 stands for no hit in both values; if both hit, the nearer one wins.
    if (ground < 0.0f && plane < 0.0f) return false;
    *fraction = ground < 0.0f ? plane : plane < 0.0f ? ground : std::min(ground, plane);
    return true;
}

// distance is the reach on entry and the way to the hit on return, in lengths of direction. A
// reach of 50000 is cut to 40000, and a hit at fraction 0.25 then gives 10000. On a miss the cut
// value remains.
bool TrnIntersectRay(const Terrain* t, const Vec3& origin, const Vec3& direction, float* distance) {
    if (!(*distance < 40000.0f)) *distance = 40000.0f;  // NaN too
    const Vec3 end{origin.x + direction.x * *distance, origin.y + direction.y * *distance,
                   origin.z + direction.z * *distance};
    float f = 0.0f;
    if (!TrnIntersectSegment(t, origin, end, &f)) return false;
    *distance *= f;
    return true;
}

bool TrnGetUnitSize(float size[2], uint32_t kind) {
    if (kind > 1) {
        LogPrintfA(2, "TrnGetUnitSize: unknown kind %u", kind);
        return false;
    }
    // Kind 0 is a chunk, kind 1 a cell.
    size[0] = size[1] = kind == 0 ? TrnChunkSize : TrnCellSize;
    return true;
}

namespace {
// nearest(v) with halves to even, refused outside 0 .. 4194303.
bool Nearest(float v, uint32_t* out) {
    // Values down to -0.5 are taken as 0, and NaN fails the test. In the default rounding mode 2.5
    // gives 2 and 3.5 gives 4.
    if (!(v >= -0.5f && v <= kMaxCell)) return false;
    *out = static_cast<uint32_t>(std::nearbyint(std::max(v, 0.0f)));
    return true;
}
}  // namespace

bool TrnPointToSample(const Terrain* t, Vec2 p, uint32_t sample[2]) {
    const float dx = p.x - t->rect[0], dy = t->rect[3] - p.y;
    const float w = static_cast<float>(t->width) * TrnCellSize, h = static_cast<float>(t->height) * TrnCellSize;
    // Points up to 48 beyond the edges still belong to the border samples; the far limits
    // themselves are excluded.
    if (!(dx >= -48.0f && dy >= -48.0f && dx < w + 48.0f && dy < h + 48.0f)) return false;
    // A point in the margin's outer half would round to -1: it belongs to sample 0.
    return Nearest(std::max(dx / TrnCellSize, 0.0f), &sample[0]) && Nearest(std::max(dy / TrnCellSize, 0.0f), &sample[1]);
}

bool TrnCellRectFromWorld(const Terrain* t, const WorldRect& world, uint32_t alignment, TrnCellRect* cells,
                          uint32_t centre[2], uint32_t size[2]) {
    // The alignment must be a power of two because the rounding below works by masking low bits.
    if (alignment == 0 || (alignment & (alignment - 1)) || !(world.x1 >= world.x0 && world.y1 >= world.y0) ||
        !std::isfinite(world.x0) || !std::isfinite(world.x1) || !std::isfinite(world.y0) || !std::isfinite(world.y1)) {
        LogPrintfA(2, "TrnCellRectFromWorld: bad rectangle or alignment %u", alignment);
        return false;
    }
    // The centre snaps to a multiple of the cell size while the half extents stay, so a small move
    // of the rectangle does not change its size in cells.
    const float hw = (world.x1 - world.x0) / 2, hh = (world.y1 - world.y0) / 2;
    const float cx = std::nearbyint((world.x0 + hw) / TrnCellSize) * TrnCellSize;
    const float cy = std::nearbyint((world.y0 + hh) / TrnCellSize) * TrnCellSize;
    if (size) {
        // Counts samples with both ends included and before clipping: a centre at 5 cells with
        // half width 2 gives 7 - 3 + 1 = 5.
        const float sx = std::nearbyint((cx + hw) / TrnCellSize) - std::nearbyint((cx - hw) / TrnCellSize) + 1;
        const float sy = std::nearbyint((cy + hh) / TrnCellSize) - std::nearbyint((cy - hh) / TrnCellSize) + 1;
        // Wider than any terrain: its size in cells does not fit the answer.
        if (!(sx <= kMaxCell && sy <= kMaxCell)) {
            LogPrintfA(2, "TrnCellRectFromWorld: rectangle too large");
            return false;
        }
        size[0] = static_cast<uint32_t>(sx);
        size[1] = static_cast<uint32_t>(sy);
    }
    const float X0 = std::max(cx - hw, t->rect[0]), X1 = std::min(cx + hw, t->rect[2]);
    const float Y0 = std::max(cy - hh, t->rect[1]), Y1 = std::min(cy + hh, t->rect[3]);
    uint32_t c[4];
    // A rectangle wholly outside the terrain clips inside out.
    if (!(X0 <= X1 && Y0 <= Y1) || !Nearest((X0 - t->rect[0]) / TrnCellSize, &c[0]) ||
        !Nearest((t->rect[3] - Y1) / TrnCellSize, &c[1]) || !Nearest((X1 - t->rect[0]) / TrnCellSize, &c[2]) ||
        !Nearest((t->rect[3] - Y0) / TrnCellSize, &c[3])) {
        LogPrintfA(2, "TrnCellRectFromWorld: rectangle outside the terrain");
        return false;
    }
    // The ends become exclusive. The top row comes from Y1, since rows count downwards.
    TrnCellRect r{c[0], c[1], c[2] + 1, c[3] + 1};
    // Widens outwards: with alignment 4, 5 to 10 becomes 4 to 12. The cap at the terrain's size
    // can leave an end unaligned. With alignment 1 there is no cap and an end can reach width + 1.
    if (alignment > 1) {
        r.x0 &= ~(alignment - 1);
        r.y0 &= ~(alignment - 1);
        r.x1 = std::min((r.x1 + alignment - 1) & ~(alignment - 1), t->width);
        r.y1 = std::min((r.y1 + alignment - 1) & ~(alignment - 1), t->height);
    }
    *cells = r;
    if (centre) {
        uint32_t u = 0, v = 0;
        // If either coordinate is refused, both become 0.
        const bool inside = Nearest((cx - t->rect[0]) / TrnCellSize, &u) && Nearest((t->rect[3] - cy) / TrnCellSize, &v);
        centre[0] = inside ? u : 0;
        centre[1] = inside ? v : 0;
    }
    // The cap can empty the result: with width 8 and alignment 4, a rectangle on the right edge
    // gives 8 to 8. The outputs are filled even then.
    return r.x0 < r.x1 && r.y0 < r.y1;
}

bool TrnPointIsLit(const Terrain* t, Vec2 p) {
    if (!(p.x >= t->rect[0] && p.x < t->rect[2] && p.y >= t->rect[1] && p.y < t->rect[3])) return false;
    const uint32_t kx = FloatToUIntFloor((p.x - t->rect[0]) / TrnChunkSize);
    const uint32_t ky = FloatToUIntFloor((t->rect[3] - p.y) / TrnChunkSize);
    // The division may round up to the chunk count at the far edge, so the indices are checked
    // again.
    if (kx >= t->chunksX || ky >= t->chunksY) return false;
    const TrnChunk* c = TrnChunkGet(&t->chunks, kx, ky);
    // The light textures are made by the texturing code; without one nothing is lit.
    if (!c || !c->lightTexture) return false;
    // The position within the chunk from 0 to 1, v running down from its top edge; the clamp takes
    // up rounding at the borders.
    const float uv[2] = {std::clamp((p.x - t->rect[0]) / TrnChunkSize - static_cast<float>(kx), 0.0f, 1.0f),
                         std::clamp((t->rect[3] - p.y) / TrnChunkSize - static_cast<float>(ky), 0.0f, 1.0f)};
    // Coarser chunks keep fewer light levels: level 0 reads mip 2, level 1 mip 1.
    const uint32_t mip = c->level == 0 ? 2 : c->level == 1 ? 1 : 0;
    // The light texture's alpha holds 255 minus the light, as the chunk programs read it.
    // Sunlit ground keeps the sun's slope term too (a flat cell under a 40-degree sun
    // gets 251, not 255), so a point is lit where at least half the light reaches it.
    return GrTextureSampleAlpha(c->lightTexture, uv, mip) < TrnLitAlphaBelow;
}

bool TrnChunkWorldBox(const Terrain* t, uint32_t kx, uint32_t ky, TrnWorldBox* box) {
    if (kx >= t->chunksX || ky >= t->chunksY) return false;
    // The bounds are stored row by row, so the row is multiplied by the chunks in a row.
    const TrnChunkBounds& b = t->layers.heights.bounds[ky * t->chunksX + kx];
    const float x = t->rect[0] + static_cast<float>(kx) * TrnChunkSize;
    // Uses ky + 1 because min.y is the chunk's bottom edge. In z, min is the highest ground.
    const float y = t->rect[3] - static_cast<float>(ky + 1) * TrnChunkSize;
    *box = {{x, y, b.min}, {x + TrnChunkSize, y + TrnChunkSize, b.max}};
    return true;
}
