// The visibility grids over the current map: its rectangle, its terrain's corner
// heights (a map without a ready terrain is flat at 0), its vis-data horizons and the
// current view's cull.
#include <algorithm>

#include "base/core/edassert.h"
#include "graphics/device/grdev.h"
#include "map/current/map.h"
#include "map/data/maprecord.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnlayers.h"
#include "map/vis/mapvis.h"
#include "map/visdata/mapvisdata.h"

namespace {

bool VisChunkHeights(void* context, uint32_t kx, uint32_t ky, float out[33 * 33]) {
    auto* map = static_cast<Map*>(context);
    auto* t = static_cast<Terrain*>(map->components[MapCompTerrain]);
    // A terrain in any state but 0 counts as not ready, and the chunk is then taken as flat.
    if (!t || t->state != 0) return false;
    const uint32_t x0 = kx * TrnChunkCells, y0 = ky * TrnChunkCells;
    // Chunks that stick out past the terrain's width or height are refused whole, so no partial
    // heights are written.
    if (x0 + TrnChunkCells > t->width || y0 + TrnChunkCells > t->height) return false;
    MapIter it{};
    // A chunk has one more corner than cells along each side, so the 33rd column and row are
    // shared with the next chunk.
    TrnMapIterInit(&it, t, {x0, y0, x0 + 33, y0 + 33});
    for (uint32_t j = 0; j < 33; ++j)
        for (uint32_t i = 0; i < 33; ++i) out[j * 33 + i] = TrnMapIterRead(&it, x0 + i, y0 + j);
    return true;
}

// Without vis data the pairs keep the heights they came with.
void VisApplyHorizons(void* context, uint32_t kx, uint32_t ky, float pairs[512]) {
    auto* map = static_cast<Map*>(context);
    if (auto* vis = static_cast<const MapVisData*>(map->components[MapCompVisData]))
        MapVisDataApply(vis, kx, ky, pairs);
}

}  // namespace

MapVisResult MapVisUpdate(float x, float y, float z, float waterLevel) {
    Map* map = MapGetCurrent();
    ED_ASSERT_MSG(map, "MapVisUpdate: no current map");
    const MapRect& r = map->params.rect;
    MapVisSource src{};
    src.minX = r.minX, src.maxY = r.maxY;
    // The floor of 32 cells keeps a tiny map at one whole chunk. A width of 9600 gives 100 cells,
    // and one of 1000 gives 10, raised to 32.
    src.cellsX = std::max(uint32_t((r.maxX - r.minX) / 96.0f), 32u);
    src.cellsY = std::max(uint32_t((r.maxY - r.minY) / 96.0f), 32u);
    src.context = map;
    src.chunkHeights = &VisChunkHeights;
    src.applyHorizons = &VisApplyHorizons;
    // The cull needs a live device; null makes each row count in full.
    src.cull = GrDevExists() && GrDevCount() != 0 ? &GrCullGridRows : nullptr;
    return MapVisUpdateWith(src, x, y, z, waterLevel);
}
