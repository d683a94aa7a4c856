/*
 * Turns a decal's bounding box into a grid of the height samples below it and keeps the caller's
 * geoset in step. Both entry points reduce their shape to a box and share one builder, so the mesh
 * also covers ground outside the disc or quad. A call that finds ground gathers and hashes the
 * vertices; indices and a new geoset follow only if the hash differs or there is no geoset yet.
 */
#include "map/terrain/trndecal.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/core/edassert.h"
#include "base/geom/crc.h"
#include "graphics/geom/grgeoset.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnlayers.h"

namespace {

struct DecalDecalVertex {
    float x, y, z;
    float uv[4][2];
};
// The hash runs over the raw bytes, so padding would let stray values into it.
static_assert(sizeof(DecalDecalVertex) == 44);

// The samples covering the world box, clamped to the terrain; false when it misses it.
bool DecalSampleBox(const Terrain* t, float x0, float y0, float x1, float y1, uint32_t box[4]) {
    const float i0 = std::floor((x0 - t->rect[0]) / TrnCellSize), i1 = std::ceil((x1 - t->rect[0]) / TrnCellSize);
    const float j0 = std::floor((t->rect[3] - y1) / TrnCellSize), j1 = std::ceil((t->rect[3] - y0) / TrnCellSize);
    // Written as a negated test so that a NaN coordinate counts as a miss.
    if (!(i1 >= 0 && j1 >= 0 && i0 <= float(t->width) && j0 <= float(t->height))) return false;
    box[0] = uint32_t(std::max(i0, 0.0f)), box[1] = uint32_t(std::max(j0, 0.0f));
    box[2] = uint32_t(std::min(i1, float(t->width))), box[3] = uint32_t(std::min(j1, float(t->height)));
    // Very large decals keep the samples around their centre.
    for (uint32_t a = 0; a < 2; ++a)
        if (box[a + 2] - box[a] > TrnDecalMaxSide - 1) {
            // Keeps 128 samples: 100 to 400 has its middle at 250 and becomes 187 to 314.
            const uint32_t mid = (box[a] + box[a + 2]) / 2;
            box[a] = mid - (TrnDecalMaxSide - 1) / 2;
            box[a + 2] = box[a] + TrnDecalMaxSide - 1;
        }
    // A box that only touches the terrain's edge has no cell to draw and counts as a miss.
    return box[2] > box[0] && box[3] > box[1];
}

void DecalBuild(const Terrain* t, float x0, float y0, float x1, float y1, HGrGeoset* geoset, uint32_t* hash,
           bool* changed) {
    ED_ASSERT(t && geoset && hash && changed);
    *changed = false;
    uint32_t box[4];
    if (t->state != 0 || !DecalSampleBox(t, x0, y0, x1, y1, box)) {
        if (*geoset) {
            HandleClose(*geoset);
            *geoset = nullptr;
            *hash = 0;
            *changed = true;
        }
        return;
    }
    const uint32_t w = box[2] - box[0] + 1, h = box[3] - box[1] + 1;
    std::vector<DecalDecalVertex> vertices;
    vertices.reserve(size_t{w} * h);
    for (uint32_t j = box[1]; j <= box[3]; ++j)
        for (uint32_t i = box[0]; i <= box[2]; ++i) {
            const float x = t->rect[0] + TrnCellSize * float(i), y = t->rect[3] - TrnCellSize * float(j);
            DecalDecalVertex v{x, y, *TrnPagedAt(&t->layers.heights, i, j), {}};
            for (auto& set : v.uv) set[0] = x, set[1] = y;
            vertices.push_back(v);
        }
    // The sides are mixed in because the same run of vertices cut into rows of another width gives
    // other triangles.
    const uint32_t crc = CrcCalc(0, vertices.data(), uint32_t(vertices.size() * sizeof(DecalDecalVertex))) ^ (w << 16 | h);
    if (*geoset && crc == *hash) return;
    std::vector<uint16_t> indices;
    indices.reserve(size_t{w - 1} * (h - 1) * 6);
    for (uint32_t j = 0; j + 1 < h; ++j)
        for (uint32_t i = 0; i + 1 < w; ++i) {
            // There are at most 128 x 128 vertices, so 16 bits hold the numbers. With w = 3, the
            // cell at i = 0, j = 1 gives 3, 4, 7 and 3, 7, 6.
            const auto a = uint16_t(j * w + i), b = uint16_t(a + 1), c = uint16_t(a + w), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    if (*geoset) HandleClose(*geoset);
    *geoset = GrGeosetCreate(uint32_t(vertices.size()), TrnDecalFormat, vertices.data(), uint32_t(indices.size()),
                             indices.data(), 0);
    *hash = crc;
    *changed = true;
}

}  // namespace

void TrnBuildDecalDisc(const Terrain* t, const Circle& disc, HGrGeoset* geoset, uint32_t* hash, bool* changed) {
    DecalBuild(t, disc.x - disc.radius, disc.y - disc.radius, disc.x + disc.radius, disc.y + disc.radius, geoset, hash,
          changed);
}

void TrnBuildDecalQuad(const Terrain* t, const Vec2 corners[4], HGrGeoset* geoset, uint32_t* hash, bool* changed) {
    // The corners may come in any order; just their extremes count.
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (uint32_t i = 1; i < 4; ++i) {
        x0 = std::min(x0, corners[i].x), x1 = std::max(x1, corners[i].x);
        y0 = std::min(y0, corners[i].y), y1 = std::max(y1, corners[i].y);
    }
    DecalBuild(t, x0, y0, x1, y1, geoset, hash, changed);
}
