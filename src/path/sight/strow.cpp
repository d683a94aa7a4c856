/*
 * Connects the sight component to the map through a registry row that creates, imports, bloats and
 * destroys it, and through two members of the map's layer table. A bloat gathers prop placements
 * from the installed source and zone placements from the scratch map, then hands both lists to
 * StBloat. The component lives in the map's MapCompSight slot, which create, import and destroy
 * manage. The prop source must be set before a Bloated-form bloat runs.
 */
#include "path/sight/strow.h"

#include <cstring>

#include "base/diag/log.h"
#include "map/layer/maplayer.h"
#include "map/zones/zones.h"
#include "path/sight/sight.h"

namespace {
StPropSource g_props{};

StComponent* Of(Map* map) { return static_cast<StComponent*>(map->components[MapCompSight]); }

void Create(float, float, uint32_t, uint32_t, MsProgress*, Map* map) {
    StDestroy(Of(map));
    map->components[MapCompSight] = StCreate(map->params.rect, map->params.rect);
}

void Destroy(uint32_t, Map* map) {
    StDestroy(Of(map));
    map->components[MapCompSight] = nullptr;
}

bool Import(uint32_t form, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t*, MsProgress*,
            Map* map) {
    if (form != MapFormBloated) {
        LogPrintfA(2, "StImport: form %u is not the Bloated form", form);
        return false;
    }
    // The new component is built before the old one is destroyed, so a failed import leaves the
    // map's current sight in place. Null data is passed on with size 0 and a non-null pointer.
    StComponent* sight = StImport(map->params.rect, map->params.rect, data ? size : 0, data ? data : "");
    if (!sight) return false;
    StDestroy(Of(map));
    map->components[MapCompSight] = sight;
    return true;
}

void ZonePlacements(MapBloatContext* context, TArray<StPlacement>* out) {
    auto* zones = static_cast<Zones*>(context->scratch->components[MapCompZones]);
    // A map without zones adds no placements and is no error, whereas missing props fail the
    // bloat.
    if (!zones) return;
    TArray<ZonePlacementRecord> records(16384);
    records.Resize(128, 0);
    ZnCollectPlacements(zones, 1, true, &records);
    for (const ZonePlacementRecord& r : records)
        out->Add(StPlacement{r.name, r.position, Vec3{0, 1, 0}, r.up, r.scale, kStNoKey, 0});
}

bool Bloat(uint32_t targetForm, uint32_t, uint32_t size, const void* data, const char16_t*, MapBloatContext* context,
           MsProgress*, TArray<uint8_t>* out) {
    if (targetForm != MapFormBloated) return true;  // the map's bloat copies the source
    TArray<StPlacement> props(16384), zones(16384);
    props.Resize(128, 0);
    zones.Resize(128, 0);
    // This test must come before ZonePlacements, which dereferences the scratch map without
    // checking it.
    if (!context->scratch || !g_props.placements || !g_props.placements(context, &props)) {
        LogPrintfA(2, "StBloat: the map's bloat holds no props component");
        return false;
    }
    ZonePlacements(context, &zones);
    return StBloat(context->params.rect, props.Count(), props.Data(), zones.Count(), zones.Data(), data ? size : 0,
                   data ? data : "", out);
}

const MapComponentRow kRow{&Create, &Destroy, &Import, nullptr, &Bloat, nullptr};

bool Query(void* sight, const Vec3& from, const Vec3& to, uint32_t flags, float* t, void* extra) {
    const float radius = extra ? *static_cast<const float*>(extra) : 0.0f;
    return sight && StQuerySegment(static_cast<StComponent*>(sight), from, to, flags, t, radius);
}

void SetProp(void* sight, const uint8_t key[8], uint32_t value) {
    if (!sight) return;
    uint32_t k;
    // Copied bytewise because the key need not be aligned for a uint32_t; bytes 4 to 7 are
    // ignored.
    std::memcpy(&k, key, 4);
    StSetPropState(static_cast<StComponent*>(sight), k, value);
}

// At file scope so that the address given to MapSetLayerOps stays valid after Install returns.
MapLayerOps g_ops;

void Install(bool on) {
    // Starts from the table as it stands, so members set by others survive. This copy must be
    // taken before the null call below, which resets the table just long enough to read the
    // neutral sight members from it.
    g_ops = MapLayer();
    MapLayerOps neutral{};
    if (!on) {
        MapSetLayerOps(nullptr);
        neutral = MapLayer();
    }
    g_ops.sightQuery = on ? &Query : neutral.sightQuery;
    g_ops.sightSetProp = on ? &SetProp : neutral.sightSetProp;
    MapSetLayerOps(&g_ops);
}
}  // namespace

void StSetPropSource(const StPropSource* source) { g_props = source ? *source : StPropSource{}; }
void StInstallRow() { MapRegistrySetRow(MapCompSight, &kRow); }
void StRemoveRow() { MapRegistrySetRow(MapCompSight, nullptr); }
void StInstallLayerOps() { Install(true); }
void StRemoveLayerOps() { Install(false); }
