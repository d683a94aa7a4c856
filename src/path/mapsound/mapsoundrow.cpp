// The map sounds' registry row and their members of the map's frame-layer table.
#include "base/diag/log.h"
#include "map/data/mapregistry.h"
#include "map/layer/mapframelayer.h"
#include "path/mapsound/mapsound.h"

namespace {

MapSoundComponent* MsrOf(Map* map) { return static_cast<MapSoundComponent*>(map->components[MapCompSound]); }

void MsrHold(Map* map, MapSoundComponent* sound) {
    MapSoundDestroy(MsrOf(map));
    map->components[MapCompSound] = sound;
}

void MsrCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) { MsrHold(map, MapSoundCreate()); }
void MsrDestroy(uint32_t, Map* map) { MsrHold(map, nullptr); }

bool MsrImport(uint32_t form, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t* deps,
               MsProgress*, Map* map) {
    if (form != MapFormBloated) {
        LogPrintfA(2, "MapSoundImport: form %u is not the Bloated form", form);
        return false;
    }
    MapSoundComponent* sound = MapSoundImport(size, data, deps);
    if (!sound) return false;
    MsrHold(map, sound);
    return true;
}

const MapComponentRow kMsrRow{&MsrCreate, &MsrDestroy, &MsrImport, nullptr, nullptr, nullptr};

void MsrUpdate(void* sound, const Vec3& listener) { MapSoundUpdate(static_cast<MapSoundComponent*>(sound), listener); }
void MsrEnable(void* sound, bool exclusiveOn, bool blendedOn) {
    MapSoundEnable(static_cast<MapSoundComponent*>(sound), exclusiveOn, blendedOn);
}

// The table is shared with the shore: only the sound members change.
MapFrameLayerOps g_msrOps;
void MsrSetMembers(bool on) {
    g_msrOps = MapFrameLayer();
    g_msrOps.soundUpdate = on ? &MsrUpdate : nullptr;
    g_msrOps.soundEnable = on ? &MsrEnable : nullptr;
    MapSetFrameLayerOps(&g_msrOps);
}

}  // namespace

void MapSoundInstallRow() {
    MapRegistrySetRow(MapCompSound, &kMsrRow);
    MsrSetMembers(true);
}

void MapSoundRemoveRow() {
    MapRegistrySetRow(MapCompSound, nullptr);
    MsrSetMembers(false);
}
