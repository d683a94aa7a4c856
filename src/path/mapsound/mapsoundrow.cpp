// The map sounds' registry row and their members of the map's frame-layer table.
#include <unordered_set>

#include "base/core/mem.h"
#include "base/diag/log.h"
#include "map/data/mapregistry.h"
#include "map/layer/mapframelayer.h"
#include "path/mapsound/mapsound.h"

namespace {

// The components this row made: the map may hold a neutral one made before the row
// was installed, which the frame calls must pass over.
std::unordered_set<const void*>& MsrOurs() {
    static std::unordered_set<const void*> made;
    return made;
}
MapSoundComponent* MsrMine(void* sound) {
    return MsrOurs().count(sound) ? static_cast<MapSoundComponent*>(sound) : nullptr;
}

void MsrHold(Map* map, MapSoundComponent* sound) {
    void* old = map->components[MapCompSound];
    if (MsrOurs().erase(old)) MapSoundDestroy(static_cast<MapSoundComponent*>(old));
    else MemFree(old);  // a neutral component made before the row was installed
    map->components[MapCompSound] = sound;
    if (sound) MsrOurs().insert(sound);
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
    LogPrintfA(1, "MapSoundImport: %u sources", unsigned(sound->sources.Count()));
    MsrHold(map, sound);
    return true;
}

const MapComponentRow kMsrRow{&MsrCreate, &MsrDestroy, &MsrImport, nullptr, nullptr, nullptr};

void MsrUpdate(void* sound, const Vec3& listener) {
    if (MapSoundComponent* s = MsrMine(sound)) MapSoundUpdate(s, listener);
}
void MsrEnable(void* sound, bool exclusiveOn, bool blendedOn) {
    if (MapSoundComponent* s = MsrMine(sound)) MapSoundEnable(s, exclusiveOn, blendedOn);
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
