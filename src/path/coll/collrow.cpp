// The collision component's registry row: loads keep it empty; a bloat copies its
// data unchanged and keeps the parsed polylines in the bloat's scratch map for the
// path build, which the bloat's end destroys through this row.
#include "base/diag/log.h"
#include "map/data/mapregistry.h"
#include "path/coll/coll.h"
#include "path/coll/collrow.h"

namespace {
void Create(float, float, uint32_t, uint32_t, MsProgress*, Map* map) { map->components[MapCompCollision] = CollCreate(); }

void Destroy(uint32_t, Map* map) {
    CollDestroy(static_cast<CollisionComponent*>(map->components[MapCompCollision]));
    map->components[MapCompCollision] = nullptr;
}

bool Import(uint32_t, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t*, MsProgress*,
            Map* map) {
    map->components[MapCompCollision] = CollImport(size, data, 0);
    return true;
}

bool Bloat(uint32_t, uint32_t, uint32_t size, const void* data, const char16_t*, MapBloatContext* context,
           MsProgress*, TArray<uint8_t>* out) {
    const uint32_t at = out->Count();
    CollCopyData(size, data, out);
    CollisionComponent* coll = CollImport(size, out->Data() + at, 1);
    if (!coll) return false;
    if (context->scratch) {
        CollDestroy(static_cast<CollisionComponent*>(context->scratch->components[MapCompCollision]));
        context->scratch->components[MapCompCollision] = coll;
    } else {
        CollDestroy(coll);
    }
    return true;
}

const MapComponentRow kRow{&Create, &Destroy, &Import, nullptr, &Bloat, nullptr};
}  // namespace

void CollInstallRow() { MapRegistrySetRow(MapCompCollision, &kRow); }
void CollRemoveRow() { MapRegistrySetRow(MapCompCollision, nullptr); }
