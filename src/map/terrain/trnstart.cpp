/*
 * Connects the terrain to the rest of the program: its queries become members of the map layer's
 * table, and the registry row, the cube and visibility sources and the texture expander are
 * registered beside them. The adapters take the terrain as an untyped pointer and give a neutral
 * answer or a refusal when it is null. TrnStartRemove takes back what TrnStartInstall set.
 */
#include "map/terrain/trnstart.h"

#include "client/bloat/dnbloat.h"
#include "map/layer/maplayer.h"
#include "map/terrain/mapterrain.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trngeo.h"
#include "map/terrain/trnmaterial.h"
#include "map/terrain/trnquery.h"
#include "map/terrain/trnrow.h"
#include "map/terrain/trnsynth.h"
#include "map/terrain/trnupdate.h"
#include "map/vis/mapvis.h"

namespace {

const Terrain* Of(void* terrain) { return static_cast<const Terrain*>(terrain); }

// A map without a terrain keeps the neutral ground: altitude 0, straight up.
bool TrnStartAltitude(void* terrain, float x, float y, float radius, float* altitude, Vec3* normal) {
    if (!terrain) {
        *altitude = 0;
        if (normal) *normal = {0, 0, -1};
        return true;
    }
    return TrnQueryAltitude(Of(terrain), {x, y, radius}, altitude, normal);
}

bool CellFlags(void* terrain, float x, float y, uint32_t* flags) {
    uint32_t sample[2];
    // A point outside the terrain is refused here, before the sample is used, and the flags stay
    // as they were.
    if (!terrain || !TrnPointToSample(Of(terrain), {x, y}, sample)) return false;
    *flags = TrnGetSurfaceType(Of(terrain), sample[0], sample[1]);
    return true;
}

bool Segment(void* terrain, const Vec3& start, const Vec3& direction, float* t) {
    if (!terrain) return false;
    // The value in t comes in as the reach along direction and leaves cut to the hit: reach 200
    // with fraction 0.25 gives 50. A miss leaves it unchanged.
    const Vec3 end{start.x + direction.x * *t, start.y + direction.y * *t, start.z + direction.z * *t};
    float fraction = 0;
    if (!TrnIntersectSegment(Of(terrain), start, end, &fraction)) return false;
    *t *= fraction;
    return true;
}

Vec3 Normal(void* terrain, float x, float y, float radius) {
    // Up is negative z; this is also the answer without a terrain.
    Vec3 n{0, 0, -1};
    if (terrain) TrnQueryNormalAverage(Of(terrain), {x, y}, radius, &n);
    return n;
}

// A cell outside the terrain has no light texture (not an error for the asker).
void* LightTexture(void* terrain, uint32_t column, uint32_t row) {
    const Terrain* t = Of(terrain);
    if (!t || column >= t->width || row >= t->height) return nullptr;
    return TrnGetLightTexture(t, column, row, nullptr);
}

MapLayerOps g_ops;

void SetMembers(bool on) {
    // Copied before the reset below, so members outside the terrain keep their present functions.
    // When switching off, the reset exposes the neutral table, and just its five terrain members
    // are taken over.
    g_ops = MapLayer();
    MapLayerOps neutral{};
    if (!on) {
        MapSetLayerOps(nullptr);
        neutral = MapLayer();
    }
    g_ops.terrainAltitude = on ? &TrnStartAltitude : neutral.terrainAltitude;
    g_ops.terrainCellFlags = on ? &CellFlags : neutral.terrainCellFlags;
    g_ops.terrainSegment = on ? &Segment : neutral.terrainSegment;
    g_ops.terrainNormal = on ? &Normal : neutral.terrainNormal;
    g_ops.terrainLightTexture = on ? &LightTexture : neutral.terrainLightTexture;
    MapSetLayerOps(&g_ops);
}

// The chunk-level grid (one word per row, 25 rows around the eye's chunk); none
// until the map's visibility pass has run, when every chunk counts as visible.
const uint32_t* ChunkVisibility(uint32_t layer) {
    const uint32_t* end = nullptr;
    const uint32_t* bits = MapVisGetBits(layer, 4, &end);
    // A grid shorter than 25 words counts as none, so a reader of 25 rows cannot run past its end.
    return bits && end - bits >= 25 ? bits : nullptr;
}

bool TileExpander(uint32_t, uint32_t size, const void* data, TArray<uint8_t>* expanded, void**) {
    return MapBloatTerrainTexture(size, data, expanded);
}

}  // namespace

void TrnStartInstall() {
    TrnInstallRow();
    SetMembers(true);
    TrnSetCubeSource(&MapTerrainCubeAt);
    TrnSetVisibilitySource(&ChunkVisibility);
    DnBloatRegister(DnBloatTerrainTexture, &TileExpander);
}

void TrnStartRemove() {
    DnBloatRegister(DnBloatTerrainTexture, nullptr);
    TrnSetCubeSource(nullptr);
    TrnSetVisibilitySource(nullptr);
    SetMembers(false);
    TrnRemoveRow();
}
