#include "map/terrain/trnrow.h"

#include <algorithm>

#include "base/diag/log.h"
#include "map/data/mapregistry.h"
#include "map/env/envhost.h"
#include "map/progress/msprogress.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnlayers.h"
#include "map/terrain/trnprogress.h"
#include "map/zones/znrow.h"

namespace {
// The zones place their models on the ground: every new terrain is handed to the
// zones already held (which come first in the map's order), and a destroyed one taken
// back so they never keep a dangling terrain.
void Hold(Map* map, Terrain* t) {
    ZnRowSetTerrain(map, t);
    if (auto* old = static_cast<Terrain*>(map->components[MapCompTerrain])) TrnDestroy(old);
    map->components[MapCompTerrain] = t;
}

void Create(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    Hold(map, TrnCreate(map->params.rect, map->params.flags));
}

void Destroy(uint32_t, Map* map) { Hold(map, nullptr); }

Terrain* ImportInto(const MapParams& params, uint32_t size, const void* data, const char16_t* deps,
                    MsProgress* progress) {
    if (!size || !data) {
        LogPrintfA(2, "TrnImport: no terrain data");
        return nullptr;
    }
    MsProgress local;
    if (!progress) {
        MsProgressInit(&local, nullptr, 0);
        progress = &local;
    }
    return TrnImport(params.rect, params.flags, size, data, deps ? deps : u"", progress);
}

bool Import(uint32_t form, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t* deps,
            MsProgress* progress, Map* map) {
    if (form != MapFormBloated) {
        LogPrintfA(2, "TrnImport: form %u is not the Bloated form", form);
        return false;
    }
    Terrain* t = ImportInto(map->params, size, data, deps, progress);
    if (!t) return false;
    Hold(map, t);
    return true;
}

// The bloat takes the first half of the component's range, the import of its
// output the second; the imported terrain stays in the scratch map for the
// bloats that read it. The rectangle and flags are the parameters read so far.
bool Bloat(uint32_t, uint32_t, uint32_t size, const void* data, const char16_t* deps, MapBloatContext* context,
           MsProgress* progress, TArray<uint8_t>* out) {
    MsProgress local;
    if (!progress) {
        MsProgressInit(&local, nullptr, 0);
        progress = &local;
    }
    const uint32_t start = out->Count();
    MsProgressPushShare(progress, 0.5f);
    if ((size && !data) || !TrnDataBloat(context->params.rect, size, data, progress, out)) {
        TrnProgressDrop(progress);
        return false;
    }
    MsProgressPop(progress);
    MsProgressPushShare(progress, 0.5f);
    Terrain* t = ImportInto(context->params, out->Count() - start, out->Data() + start, deps, progress);
    if (!t) {
        TrnProgressDrop(progress);
        return false;
    }
    MsProgressPop(progress);
    Hold(context->scratch, t);
    return true;
}

const MapComponentRow kRow{&Create, &Destroy, &Import, nullptr, &Bloat, nullptr};

// The cloud layers fade over high ground by the terrain's heights: the environment
// asks for them through its host table. A terrain still being made has none yet.
bool TrnRowEnvCellRect(void* terrain, int32_t rect[4]) {
    const auto* t = static_cast<const Terrain*>(terrain);
    if (!t || t->state != 0 || !t->width || !t->height) return false;
    const TrnCellRect r = TrnCellRectAll(t);
    rect[0] = int32_t(r.x0), rect[1] = int32_t(r.y0), rect[2] = int32_t(r.x1), rect[3] = int32_t(r.y1);
    return true;
}
float TrnRowEnvHeight(void* terrain, int32_t x, int32_t y) {
    const auto* t = static_cast<const Terrain*>(terrain);
    const uint32_t i = uint32_t(std::clamp<int32_t>(x, 0, int32_t(t->width)));
    const uint32_t j = uint32_t(std::clamp<int32_t>(y, 0, int32_t(t->height)));
    return *TrnPagedAt(&t->layers.heights, i, j);
}

// The environment's table is shared: only its terrain members change.
EnvHostOps g_trnRowEnvOps;
void TrnRowSetEnvMembers(bool on) {
    g_trnRowEnvOps = EnvHost();
    g_trnRowEnvOps.terrainCellRect = on ? &TrnRowEnvCellRect : nullptr;
    g_trnRowEnvOps.terrainHeight = on ? &TrnRowEnvHeight : nullptr;
    EnvSetHostOps(&g_trnRowEnvOps);
}
}  // namespace

void TrnInstallRow() {
    MapRegistrySetRow(MapCompTerrain, &kRow);
    TrnRowSetEnvMembers(true);
}
void TrnRemoveRow() {
    MapRegistrySetRow(MapCompTerrain, nullptr);
    TrnRowSetEnvMembers(false);
}
