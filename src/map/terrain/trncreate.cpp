/*
 * Builds an empty terrain whose grid is derived from a map rectangle, and takes a terrain apart
 * again. TrnAllocate sets up the parts without content; TrnCreate then fills in flat ground, an
 * even light and empty shadows. Teardown drops queued work first, then frees the parts and the
 * query scratch.
 */
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trngeo.h"
#include "map/terrain/trnline.h"
#include "map/terrain/trnshadow.h"

namespace {
// One cell per 96 units, rounded, then raised to whole chunks of 32: 9600 gives 100 cells, then
// 128. An extent under half a cell gives 64 instead of none.
uint32_t CellsFor(float extent) {
    const int32_t n = static_cast<int32_t>(std::lround(extent * 0.010416667f));
    const uint32_t cells = n <= 0 ? 64 : (static_cast<uint32_t>(n) + 31) / 32 * 32;
    ED_ASSERT(cells <= 4096);
    return cells;
}
}  // namespace

Terrain* TrnAllocate(const MapRect& rect, uint32_t flags, uint32_t width, uint32_t height) {
    auto* t = new Terrain{};
    t->state = 0;
    t->width = width;
    t->height = height;
    t->chunksX = width / 32;
    t->chunksY = height / 32;
    t->flags = flags;
    t->rect[0] = rect.minX;
    // The grid hangs from the rectangle's left and top edges, so the difference that rounding
    // makes falls on the right and bottom.
    t->rect[1] = rect.maxY - static_cast<float>(height) * TrnCellSize;
    t->rect[2] = rect.minX + static_cast<float>(width) * TrnCellSize;
    t->rect[3] = rect.maxY;
    TrnLayersInit(&t->layers, width, height);
    t->debugGrid = 0;
    TrnChunkTableInit(&t->chunks, t->chunksX, t->chunksY);
    TrnTaskQueuesInit(&t->tasks);
    TrnTexInit(&t->tex);
    TrnUpdateInit(&t->update);
    TrnPrefsApply(t);
    if (flags & TrnFlagVariant) TrnTexSetVariant(&t->tex, 1);
    return t;
}

Terrain* TrnCreate(const MapRect& rect, uint32_t flags) {
    ED_ASSERT(rect.minX <= rect.maxX && rect.minY <= rect.maxY);
    Terrain* t = TrnAllocate(rect, flags, CellsFor(rect.maxX - rect.minX), CellsFor(rect.maxY - rect.minY));
    TrnLayers& l = t->layers;
    const uint64_t chunks = uint64_t(t->chunksX) * t->chunksY;
    // A chunk accounts for 32 x 32 samples, hence the 1024.
    for (uint64_t i = 0; i < chunks * 1024; ++i) l.heights.block[i] = -100.0f;
    l.textures.flags.Add(0);
    l.textures.order.Add(0);
    memset(l.intensity.block, TrnFlatIntensity(&t->tex), chunks * 1024);
    // One encoding of the empty mask serves every chunk.
    uint8_t mask[TrnShadowMaskBytes] = {};
    // The entries keep raw pointers into this storage, so it is sized before encoding and then
    // shared by the chunks.
    l.shadows.pool.SetCount(2 * TrnShadowRows, false);
    uint32_t length = 0;
    TrnShadowEncode(mask, TrnShadowRowBits, TrnShadowRowBytes, TrnShadowRows, l.shadows.pool.Data(),
                    l.shadows.pool.Data() + l.shadows.pool.Count(), &length);
    for (uint64_t i = 0; i < chunks; ++i) {
        l.shadows.entries[i].length = length;
        l.shadows.entries[i].data = l.shadows.pool.Data();
    }
    TrnTexLoadTiles(&t->tex, 0, nullptr);
    TrnTexSetShadowColorArgb(&t->tex, 0);
    return t;
}

void TrnDestroy(Terrain* t) {
    ED_ASSERT(t);
    // Work still queued is dropped, not run: what it would make goes with the terrain.
    TrnUpdateFreeLists(&t->update);
    TrnTexShutdown(&t->tex);
    TrnTaskQueuesDestroy(&t->tasks);
    TrnChunkTableFree(&t->chunks);
    TrnLayersFree(&t->layers);
    delete t;
    // The shared query scratch goes with any terrain; the next query grows it again.
    TrnQueryGeoRelease();
    TrnQueryLineRelease();
}
