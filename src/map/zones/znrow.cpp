/*
 * Connects the zones to the map's component registry and owns the Zones in each map's slot.
 * Creation, import and bloat each build a Zones and pass it to Hold, which replaces the old one
 * and binds the terrain. The view and render calls reach it through ZnRowHeld, which first checks
 * that this row is installed.
 */
#include "map/zones/znrow.h"

#include "base/diag/log.h"
#include "map/data/mapregistry.h"
#include "map/terrain/terrain.h"
#include "map/zones/zones.h"
#include "map/zones/zones_internal.h"

namespace {
// Takes ownership of z; null just empties the slot. Terrain is bound here only if the map already
// has it.
void Hold(Map* map, Zones* z) {
    if (auto* old = static_cast<Zones*>(map->components[MapCompZones])) ZnDestroy(old);
    map->components[MapCompZones] = z;
    if (z && map->components[MapCompTerrain]) ZnSetTerrain(z, static_cast<const Terrain*>(map->components[MapCompTerrain]));
}

void Create(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    Hold(map, ZnCreate(map->params.rect, map->params.flags));
}

void Destroy(uint32_t, Map* map) { Hold(map, nullptr); }

bool Import(uint32_t form, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t* deps,
            MsProgress*, Map* map) {
    if (form != MapFormBloated) {
        LogPrintfA(2, "ZnImport: form %u is not the Bloated form", form);
        return false;
    }
    Zones* z = ZnImport(map->params.rect, map->params.flags, data ? size : 0, data, deps ? deps : u"");
    if (!z) return false;
    // Reached only after a successful import, so a failed one leaves the map's present zones in
    // place.
    Hold(map, z);
    return true;
}

// The imported result stays in the scratch map for the bloats that read the zones.
bool Bloat(uint32_t, uint32_t, uint32_t size, const void* data, const char16_t* deps, MapBloatContext* context,
           MsProgress*, TArray<uint8_t>* out) {
    // out may already hold other data, so only the bytes added here are imported: with 100 present
    // and 40 added, the import reads 40 from offset 100.
    const uint32_t start = out->Count();
    if (!ZnBloat(context->params.rect, context->params.flags, data ? size : 0, data, out)) return false;
    Zones* z = ZnImport(context->params.rect, context->params.flags, out->Count() - start, out->Data() + start,
                        deps ? deps : u"");
    if (!z) return false;
    Hold(context->scratch, z);
    return true;
}

const MapComponentRow kRow{&Create, &Destroy, &Import, nullptr, &Bloat, nullptr};
}  // namespace

void ZnRowSetTerrain(Map* map, const Terrain* terrain) {
    // Only zones this row made are Zones; a neutral row keeps a placeholder there.
    if (MapRegistryRow(MapCompZones).destroy != kRow.destroy) return;
    if (auto* z = static_cast<Zones*>(map->components[MapCompZones])) ZnSetTerrain(z, terrain);
}

namespace {
// Null under another row as well as for an empty slot, so callers need one test.
Zones* ZnRowHeld(Map* map) {
    if (MapRegistryRow(MapCompZones).destroy != kRow.destroy) return nullptr;
    return static_cast<Zones*>(map->components[MapCompZones]);
}
constexpr float kZnRowSwaySpeed = 1.0f;
}  // namespace

void ZnRowUpdateView(Map* map, const Vec3& eye, const Vec3& target) {
    if (Zones* z = ZnRowHeld(map)) ZnUpdateView(z, eye, target);
}

void ZnRowRender(Map* map, float dt, uint32_t frame, TArray<void*>* models) {
    Zones* z = ZnRowHeld(map);
    if (!z) return;
    // A whole-map collection since the last view update leaves the lists stale.
    if (z->map.listsDirty) ZnUpdateView(z, z->map.eye, z->map.target);
    // If the view update leaves the lists dirty, they are collected directly, before ZnRender uses
    // them.
    if (z->map.listsDirty) ZnCollectVisible(&z->map);
    ZnRender(z, 0, dt, kZnRowSwaySpeed, frame, models);
}

void ZnInstallRow() { MapRegistrySetRow(MapCompZones, &kRow); }
void ZnRemoveRow() { MapRegistrySetRow(MapCompZones, nullptr); }
