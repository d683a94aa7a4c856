// The registry row of the path component: the map's records hold a PathComponent.
#include "base/diag/log.h"
#include "map/data/mapregistry.h"
#include "path/pathmap/pathbloat.h"
#include "path/pathmap/pathmap.h"

namespace {
// Only the map's pathId and a fixed (0, 0) start feed the new component; the unnamed arguments are
// ignored.
void Create(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    const float start[2] = {0, 0};
    map->components[MapCompPath] = PathCreate(map->params.pathId, 1, start);
}

// The slot is cleared after the free, so a second call finds null and does nothing.
void Destroy(uint32_t, Map* map) {
    if (auto* path = static_cast<PathComponent*>(map->components[MapCompPath])) PathDestroy(path);
    map->components[MapCompPath] = nullptr;
}

bool Import(uint32_t form, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t*,
            MsProgress* progress, Map* map) {
    if (form != MapFormBloated) {
        LogPrintfA(2, "PathImport: form %u is not the Bloated form", form);
        return false;
    }
    PathComponent* path = PathImport(map->params.pathId, size, data, progress);
    if (!path) return false;
    // A path that parses can still fail to fit this map's rectangle. Until it is stored in the
    // slot this function owns it, so it frees it here. A failed import leaves the slot as it was.
    if (!PathFitsRect(path, map->params.rect)) {
        PathDestroy(path);
        return false;
    }
    map->components[MapCompPath] = path;
    return true;
}

// Reorders the row's arguments for PathBloat, which takes the context first and the data before
// its size.
bool BloatRow(uint32_t, uint32_t, uint32_t size, const void* data, const char16_t*, MapBloatContext* context,
              MsProgress* progress, TArray<uint8_t>* out) {
    return PathBloat(context, data, size, progress, out);
}

const MapComponentRow kRow{&Create, &Destroy, &Import, nullptr, &BloatRow, nullptr};
}  // namespace

void PathInstallRow() { MapRegistrySetRow(MapCompPath, &kRow); }
void PathRemoveRow() { MapRegistrySetRow(MapCompPath, nullptr); }
