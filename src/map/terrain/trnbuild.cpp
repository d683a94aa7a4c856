/*
 * Turns height samples into what a chunk needs for drawing: vertices and geosets in a normal and a
 * near form, an error and a top vertex for quadtree nodes, and light intensities. Heights are read
 * through one clamped accessor, so border chunks need no special case. Chunk vertices lie 96 units
 * apart, x growing by column and y falling by row. Vertices are first built into buffers of
 * TrnUpdate and then passed to a geoset, so the near vertices must be built before the near
 * geoset.
 */
#include "map/terrain/trnbuild.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "graphics/geom/grgeoset.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnlod.h"
#include "map/terrain/trntilelayers.h"

namespace {

constexpr float kInv96 = 0.010416667f;

// Samples run from 0 to width and height inclusive. Signed 64-bit arguments let a caller ask for
// index -1, which gives the border height instead of wrapping.
float H(const Terrain* t, int64_t i, int64_t j) {
    i = std::clamp<int64_t>(i, 0, t->width);
    j = std::clamp<int64_t>(j, 0, t->height);
    return *TrnPagedAt(&t->layers.heights, uint32_t(i), uint32_t(j));
}

void Put(uint8_t* v, const float* values, uint32_t n) { memcpy(v, values, n * sizeof(float)); }

struct V3 {
    float x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Unit(V3 v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0 ? V3{v.x / l, v.y / l, v.z / l} : v;
}
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// Runs from 1/2048 to 2047/2048 instead of 0 to 1, with k = 16 giving 0.5. The last value is
// returned directly, so rounding cannot move it.
float TrnTexCoord(uint32_t k) {
    constexpr float t0 = 1.0f / 2048, t32 = 2047.0f / 2048;
    return k == 32 ? t32 : t0 + (static_cast<float>(k) / 32) * (t32 - t0);
}

// Takes the height difference across two cells: a rise of 96 from west to east gives x of about 1
// beside z = -2. The vector is not of unit length. At the border one side is clamped, so the same
// slope counts half.
void TrnSampleNormal(const Terrain* t, uint32_t i, uint32_t j, float n[3]) {
    n[0] = (H(t, int64_t(i) + 1, j) - H(t, int64_t(i) - 1, j)) * kInv96;
    n[1] = (H(t, i, int64_t(j) - 1) - H(t, i, int64_t(j) + 1)) * kInv96;
    n[2] = -2;
}

void TrnBuildVertices(TrnUpdate* u, const Terrain* t, uint32_t x, uint32_t y) {
    // The buffer is kept if it already holds this chunk, so after heights change, bufferX or
    // bufferY must be altered or the old vertices stay.
    if (u->bufferX == int32_t(x) && u->bufferY == int32_t(y)) return;
    const TrnLodTables& lod = TrnLod();
    const float X = t->rect[0] + 3072.0f * float(x), Y = t->rect[3] - 3072.0f * float(y);
    for (uint32_t r = 0; r <= 32; ++r)
        for (uint32_t c = 0; c <= 32; ++c) {
            const uint32_t i = 32 * x + c, j = 32 * y + r;
            float v[8] = {X + 96.0f * float(c), Y - 96.0f * float(r), H(t, i, j)};
            TrnSampleNormal(t, i, j, v + 3);
            v[6] = TrnTexCoord(c);
            v[7] = TrnTexCoord(r);
            Put(u->vertices + lod.vertexAt[r][c] * TrnNormalVertexBytes, v, 8);
        }
    u->bufferX = int32_t(x);
    u->bufferY = int32_t(y);
}

void TrnBuildNearVertices(TrnUpdate* u, Terrain* t, uint32_t x, uint32_t y) {
    MemFree(u->nearBlock);
    u->nearBlock = static_cast<uint8_t*>(MemAlloc(TrnNearVertices * TrnNearVertexBytes, MemFlagZeroFill, ED_FILE, __LINE__));
    // One table serves all calls, so two must not run at once.
    static uint32_t layers[1024][3];
    TrnTexChunkLayers(&t->tex, t, x, y, layers);
    float normals[33 * 33][3];
    for (uint32_t r = 0; r <= 32; ++r)
        for (uint32_t c = 0; c <= 32; ++c) TrnSampleNormal(t, 32 * x + c, 32 * y + r, normals[r * 33 + c]);
    const float X = t->rect[0] + 3072.0f * float(x), Y = t->rect[3] - 3072.0f * float(y);
    uint8_t* out = u->nearBlock;
    // Cells do not share vertices, since tile coordinates are set cell by cell. Bit 0 of k is the
    // column and bit 1 the row: top left, top right, bottom left, bottom right.
    for (uint32_t r = 0; r < 32; ++r)
        for (uint32_t c = 0; c < 32; ++c) {
            uint8_t* corners[4];
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t cc = c + (k & 1), rr = r + (k >> 1);
                uint8_t* v = out + (4 * (r * 32 + c) + k) * TrnNearVertexBytes;
                corners[k] = v;
                const float pos[6] = {X + 96.0f * float(cc), Y - 96.0f * float(rr), H(t, 32 * x + cc, 32 * y + rr),
                                      normals[rr * 33 + cc][0], normals[rr * 33 + cc][1], normals[rr * 33 + cc][2]};
                Put(v, pos, 6);
                const float local[2] = {float(cc) / 32, float(rr) / 32};
                Put(v + 48, local, 2);
            }
            TrnTileSetVertexCoords(&t->tex, layers[r * 32 + c], corners);
        }
}

void TrnBuildNormalGeoset(TrnChunk* c, TrnUpdate* u, const Terrain* t) {
    TrnBuildVertices(u, t, c->x, c->y);
    // Without an adopt flag u->vertices stays with the update, and TrnBuildVertices counts on that
    // when it skips a rebuild.
    HGrGeoset g = GrGeosetCreate(TrnVertexCount, TrnNormalFormat, u->vertices, 0, nullptr, 0);
    TrnChunkSetGeometry(c, g);
    HandleCloseSafe(g);
}

void TrnBuildHiGeoset(TrnChunk* c, TrnUpdate* u) {
    ED_ASSERT(u->nearBlock);
    uint32_t count = 0;
    const uint16_t* quads = TrnQuadIndices(&count);
    ED_ASSERT(count == TrnNearIndices);
    // The geoset adopts its buffers, so the shared index table is copied into an allocation it can
    // own.
    auto* indices = static_cast<uint16_t*>(MemAlloc(TrnNearIndices * 2, 0, ED_FILE, __LINE__));
    memcpy(indices, quads, TrnNearIndices * 2);
    HGrGeoset g = GrGeosetCreate(TrnNearVertices, TrnNearFormat, u->nearBlock, TrnNearIndices, indices,
                                 GrGeosetAdoptIndices | GrGeosetAdoptVertices);
    // The geoset owns the block now; if the pointer stayed, the next TrnBuildNearVertices would
    // free it.
    u->nearBlock = nullptr;
    TrnChunkSetGeometry(c, g);
    HandleCloseSafe(g);
}

// Measures how far a node's samples lie from the two flat triangles through its corners, as 4 x
// sqrt(sum of squares) / (s + 1)^2. For s = 2 with level corners and only the centre 45 off, that
// is 4 x 45 / 9 = 20.
void TrnComputeNodeErrors(const Terrain* t, TrnChunk* c) {
    const TrnLodTables& lod = TrnLod();
    const int64_t bx = 32 * int64_t(c->x), by = 32 * int64_t(c->y);
    for (uint32_t k = 0; k < TrnSplitNodeCount; ++k) {
        const TrnLodNode& node = lod.nodes[k];
        const uint32_t s = node.size;
        const int64_t ox = bx + node.x, oy = by + node.y;
        const float h00 = H(t, ox, oy), h10 = H(t, ox + s, oy), h01 = H(t, ox, oy + s), h11 = H(t, ox + s, oy + s);
        const float w = 96.0f * float(s);
        const V3 a0{0, 0, h00}, a1{w, 0, h10}, a2{0, -w, h01};
        const V3 b0{0, -w, h01}, b1{w, 0, h10}, b2{w, -w, h11};
        const V3 na = Unit(Cross(Sub(a1, a0), Sub(a2, a0))), nb = Unit(Cross(Sub(b1, b0), Sub(b2, b0)));
        double sum = 0;
        for (uint32_t b = 0; b <= s; ++b)
            for (uint32_t a = 0; a <= s; ++a) {
                const V3 q{96.0f * float(a), -96.0f * float(b), H(t, ox + a, oy + b)};
                // The triangles meet on the diagonal from top right to bottom left; a + b <= s
                // picks the upper left one, diagonal included.
                const float d = a + b <= s ? Dot(Sub(q, a0), na) : Dot(Sub(q, b0), nb);
                sum += double(d) * d;
            }
        const float n = float(s + 1);
        const float e = std::nearbyint(4.0f * std::sqrt(float(sum)) * (1.0f / (n * n)));
        // Heights far apart overflow to NaN here; such a node counts as the worst.
        c->nodeErrors[k] = e < 255.0f ? static_cast<uint8_t>(e) : uint8_t{255};
    }
}

// Smaller z counts as higher. Size-2 nodes scan their 3 x 3 samples and larger nodes take the best
// of their four children, so the second loop runs downward to find the children ready.
void TrnComputeTopVertices(const Terrain* t, TrnChunk* c) {
    const TrnLodTables& lod = TrnLod();
    auto* top = reinterpret_cast<uint16_t*>(c->nodeBlock);
    float best[TrnSplitNodeCount];
    float lowest = -std::numeric_limits<float>::infinity(), highest = std::numeric_limits<float>::infinity();
    // Nodes of size 2 are 85..340.
    for (uint32_t k = 85; k < TrnSplitNodeCount; ++k) {
        const TrnLodNode& node = lod.nodes[k];
        float m = std::numeric_limits<float>::infinity();
        uint16_t vertex = 0;
        for (uint32_t b = 0; b <= 2; ++b)
            for (uint32_t a = 0; a <= 2; ++a) {
                const uint32_t cx = node.x + a, cy = node.y + b;
                const float z = H(t, 32 * int64_t(c->x) + cx, 32 * int64_t(c->y) + cy);
                if (z < m) m = z, vertex = lod.vertexAt[cy][cx];
                lowest = std::max(lowest, z);
                highest = std::min(highest, z);
            }
        best[k] = m;
        top[k] = vertex;
    }
    for (int32_t k = 84; k >= 0; --k) {
        uint32_t pick = 4 * k + 1;
        for (uint32_t ch = 4 * k + 2; ch <= 4 * uint32_t(k) + 4; ++ch)
            if (best[ch] < best[pick]) pick = ch;
        best[k] = best[pick];
        top[k] = top[pick];
    }
    c->lowest = lowest;
    c->highest = highest;
}

void TrnLightRect(const TrnTex* tex, Terrain* t, TrnCellRect r) {
    // x1 and y1 are exclusive, and each direction has one more sample than cells.
    r.x1 = std::min(r.x1, t->width + 1);
    r.y1 = std::min(r.y1, t->height + 1);
    const V3 L{tex->light[0], tex->light[1], tex->light[2]};
    for (uint32_t j = r.y0; j < r.y1; ++j)
        for (uint32_t i = r.x0; i < r.x1; ++i) {
            const float h = H(t, i, j);
            const float hN = j > 0 ? H(t, i, j - 1) : h, hW = i > 0 ? H(t, i - 1, j) : h;
            const float hE = i + 1 < r.x1 ? H(t, i + 1, j) : h, hS = j + 1 < r.y1 ? H(t, i, j + 1) : h;
            const V3 N{0, -96, hN}, W{-96, 0, hW}, M{0, 0, h}, E{96, 0, hE}, S{0, 96, hS};
            // The operand order gives each cross product z = 96 x 96 before scaling, so the four
            // face normals lie on one side and their sum cannot cancel.
            const V3 f0 = Unit(Cross(Sub(W, M), Sub(N, M))), f1 = Unit(Cross(Sub(M, E), Sub(N, E)));
            const V3 f2 = Unit(Cross(Sub(S, M), Sub(W, M))), f3 = Unit(Cross(Sub(S, E), Sub(M, E)));
            const V3 n = Unit({f0.x + f1.x + f2.x + f3.x, f0.y + f1.y + f2.y + f3.y, f0.z + f1.z + f2.z + f3.z});
            const float d = std::clamp(n.x * L.x + n.z * L.z, 0.0f, 1.0f);
            // The fourth power lifts the middle range: d = 0.5 gives dark = 0.0625 and a stored
            // 239, while d = 0 stores 0 and d = 1 stores 255.
            const float dark = (1 - d) * (1 - d) * (1 - d) * (1 - d);
            *TrnPagedAt(&t->layers.intensity, i, j) = static_cast<uint8_t>(std::lround(255.0f * (1 - dark)));
        }
}
