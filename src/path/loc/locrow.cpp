// The locations' registry row.
#include "base/diag/log.h"
#include "map/data/mapregistry.h"
#include "path/loc/loc.h"

namespace {
LocationsComponent* Of(Map* map) { return static_cast<LocationsComponent*>(map->components[MapCompLocations]); }

// Replaces the map's component and destroys the old one, which makes the map the owner of loc. The
// test is needed because LocDestroy asserts on null. Never pass the component already held: it
// would be destroyed and then stored.
void Hold(Map* map, LocationsComponent* loc) {
    if (Of(map)) LocDestroy(Of(map));
    map->components[MapCompLocations] = loc;
}

void Create(float, float, uint32_t, uint32_t, MsProgress*, Map* map) { Hold(map, LocCreate()); }
// Leaves the slot null, so destroying twice does no harm.
void Destroy(uint32_t, Map* map) { Hold(map, nullptr); }

bool Import(uint32_t form, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t*, MsProgress*,
            Map* map) {
    if (form != MapFormBloated) {
        LogPrintfA(2, "LocImport: form %u is not the Bloated form", form);
        return false;
    }
    // Parsed before the slot is touched, so a failed import leaves the present component in place.
    LocationsComponent* loc = LocImport(data, size);
    if (!loc) return false;
    Hold(map, loc);
    return true;
}

bool Bloat(uint32_t targetForm, uint32_t, uint32_t size, const void* data, const char16_t*, MapBloatContext*,
           MsProgress*, TArray<uint8_t>* out) {
    if (targetForm != MapFormBloated) return true;  // the map's bloat copies the source
    return LocBloat(size, data, out);
}

const MapComponentRow kRow{&Create, &Destroy, &Import, nullptr, &Bloat, nullptr};
}  // namespace

// The registry is given the address of a constant that lives as long as the program.
void LocInstallRow() { MapRegistrySetRow(MapCompLocations, &kRow); }
void LocRemoveRow() { MapRegistrySetRow(MapCompLocations, nullptr); }
