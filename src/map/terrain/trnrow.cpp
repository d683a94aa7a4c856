#include "map/terrain/trnrow.h"

#include "base/diag/log.h"
#include "map/data/mapregistry.h"
#include "map/progress/msprogress.h"
#include "map/terrain/terrain.h"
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
}  // namespace

void TrnInstallRow() { MapRegistrySetRow(MapCompTerrain, &kRow); }
void TrnRemoveRow() { MapRegistrySetRow(MapCompTerrain, nullptr); }
