// The occluders' registry row: no bloat, the stored data is what the client loads.
#include "base/diag/log.h"
#include "map/data/mapregistry.h"
#include "path/occluders/occluders.h"

namespace {
OccludersComponent* Of(Map* map) { return static_cast<OccludersComponent*>(map->components[MapCompOccluders]); }

void Create(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    // OccludersDestroy ignores null, so an empty slot needs no test.
    OccludersDestroy(Of(map));
    map->components[MapCompOccluders] = OccludersCreate();
}

void Destroy(uint32_t, Map* map) {
    OccludersDestroy(Of(map));
    // Cleared so that a later Create, Import or Destroy does not free the component twice.
    map->components[MapCompOccluders] = nullptr;
}

bool Import(uint32_t, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t*, MsProgress*,
            Map* map) {
    // The data is read before the slot is touched, so a refused import leaves the map's present
    // component in place; it is destroyed and replaced only after success.
    OccludersComponent* occ = OccludersImport(data, data ? size : 0);
    if (!occ) return false;
    OccludersDestroy(Of(map));
    map->components[MapCompOccluders] = occ;
    return true;
}

const MapComponentRow kRow{&Create, &Destroy, &Import, nullptr, nullptr, nullptr};
}  // namespace

void OccludersInstallRow() { MapRegistrySetRow(MapCompOccluders, &kRow); }
void OccludersRemoveRow() { MapRegistrySetRow(MapCompOccluders, nullptr); }
