// The shore component's life, its registry row and its members of the map's
// frame-layer table.
#include <unordered_set>

#include "base/core/mem.h"
#include "base/diag/log.h"
#include "map/data/mapregistry.h"
#include "map/layer/mapframelayer.h"
#include "path/shore/shore.h"

ShoreComponent* ShrCreate(const MapRect& rect) {
    auto* shore = new ShoreComponent;
    ShrGridInit(&shore->grid, rect);
    return shore;
}

void ShrDestroy(ShoreComponent* shore) {
    if (!shore) return;
    ShrGridRelease(&shore->grid);
    for (ShoreChain* c : shore->chains) {
        MemFree(c->textureName);
        delete c;
    }
    delete shore;
}

namespace {

// The components this row made: the map may hold a neutral one made before the row
// was installed, which the frame calls must pass over.
std::unordered_set<const void*>& SraOurs() {
    static std::unordered_set<const void*> made;
    return made;
}
ShoreComponent* SraMine(void* shore) {
    return SraOurs().count(shore) ? static_cast<ShoreComponent*>(shore) : nullptr;
}

void SraHold(Map* map, ShoreComponent* shore) {
    void* old = map->components[MapCompShore];
    if (SraOurs().erase(old)) ShrDestroy(static_cast<ShoreComponent*>(old));
    else MemFree(old);  // a neutral component made before the row was installed
    map->components[MapCompShore] = shore;
    if (shore) SraOurs().insert(shore);
}

void SraCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) { SraHold(map, ShrCreate(map->params.rect)); }
void SraDestroy(uint32_t, Map* map) { SraHold(map, nullptr); }

bool SraImport(uint32_t form, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t* deps,
               MsProgress*, Map* map) {
    if (form != MapFormBloated) {
        LogPrintfA(2, "ShrImport: form %u is not the Bloated form", form);
        return false;
    }
    ShoreComponent* shore = ShrImport(map->params.rect, size, data, deps);
    if (!shore) return false;
    LogPrintfA(1, "ShrImport: %u shore chains", unsigned(shore->chains.Count()));
    SraHold(map, shore);
    return true;
}

const MapComponentRow kSraRow{&SraCreate, &SraDestroy, &SraImport, nullptr, nullptr, nullptr};

void SraView(void* shore, const Vec3& eye, float step, float water) {
    if (ShoreComponent* s = SraMine(shore)) ShrUpdateView(s, eye, step, water);
}
void SraLight(void* shore, const Vec3& sun, uint32_t diffuse, float di, uint32_t ambient, float ai) {
    if (ShoreComponent* s = SraMine(shore)) ShrSetLight(s, sun, diffuse, di, ambient, ai);
}
uint32_t SraCollect(void* shore, TArray<void*>* models) {
    ShoreComponent* s = SraMine(shore);
    return s ? ShrCollectModels(s, models) : 0;
}

// The table is shared with the map sounds: only the shore members change.
MapFrameLayerOps g_sraOps;
void SraSetMembers(bool on) {
    g_sraOps = MapFrameLayer();
    g_sraOps.shoreUpdateView = on ? &SraView : nullptr;
    g_sraOps.shoreSetLight = on ? &SraLight : nullptr;
    g_sraOps.shoreCollect = on ? &SraCollect : nullptr;
    MapSetFrameLayerOps(&g_sraOps);
}

}  // namespace

void ShrInstallRow() {
    MapRegistrySetRow(MapCompShore, &kSraRow);
    SraSetMembers(true);
}

void ShrRemoveRow() {
    MapRegistrySetRow(MapCompShore, nullptr);
    SraSetMembers(false);
}
