// The Zones component's life: construction, destruction, the bindings the map makes
// and the per-frame entry points.
#include "map/zones/zones.h"

#include <new>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "map/zones/zncluster.h"
#include "map/zones/zones_internal.h"

namespace {
constexpr float kPartitionCell = 1536.0f;

// Every comparison has to hold, so an empty, inverted or NaN rectangle is refused too. The limit
// is 255 cells a side: 255 x 1536 = 391680 units.
bool PartitionFits(const float r[4]) {
    const float w = r[2] - r[0], h = r[3] - r[1];
    return w > 0.0f && h > 0.0f && w <= 255.0f * kPartitionCell && h <= 255.0f * kPartitionCell;
}
}  // namespace

// Hands over a component the caller must release with ZnFree. Without grids it returns before the
// partition is set up, so hasPartition stays false and the zone code skips the partition.
Zones* ZnAllocate(const MapRect& rect, uint32_t word, bool withGrids) {
    auto* z = new Zones;
    ZnDefTableInit(&z->defs, ZnDetailLevel());
    ZnRegistryInit(&z->registry);
    ZnMapInit(&z->map, rect, word, withGrids);
    z->pop.chunks.HashSetup(&IZones::CPlacementChunk::link, 8);
    if (!withGrids) return z;
    // Reads the map's own copy of the rectangle, so this has to come after ZnMapInit.
    if (!PartitionFits(z->map.rect)) {
        LogPrintfA(2, "ZnCreate: map rectangle %g x %g cannot be partitioned; no zone objects are placed",
                   double(rect.maxX - rect.minX), double(rect.maxY - rect.minY));
        // The component is still returned: zones can be created in it, but ZnZoneInsertPartition
        // ignores them.
        return z;
    }
    PartitionSetEntry(&z->pop.partition, &IZones::Zone::partition);
    PartitionInit(&z->pop.partition, {rect.minX, rect.minY, rect.maxX, rect.maxY}, 16);
    // Set only once the partition is ready, because ZnZoneInsertPartition and ZnFree touch it on
    // this flag alone.
    z->pop.hasPartition = true;
    return z;
}

void ZnFree(Zones* z) {
    ZonePop& pop = z->pop;
    ZnSetCollect(z, nullptr, false);
    ZnDefPurgeUnused(&z->defs);
    for (IZones::Zone* zone : pop.zones) {
        // The partition links zones through a member of the zone itself, so a zone must leave it
        // before it is deleted.
        if (pop.hasPartition) PartitionRemove(&pop.partition, zone);
        // Gives back the reference ZnZoneCreate took; the definition table has to outlive this
        // loop.
        if (zone->def) ZnDefUnref(zone->def);
        delete zone;
    }
    pop.zones.SetCapacity(0, 0);
    ZnReleaseAllClusterModels(&z->map);
    ZnMapFree(&z->map);
    ZnRegistryFree(&z->registry);
    ZnDefTableFree(&z->defs);
    delete z;
}

// The new zone belongs to pop.zones and is deleted by ZnFree. It is not in the partition yet: that
// takes a separate ZnZoneInsertPartition call.
IZones::Zone* ZnZoneCreate(Zones* z, ZoneDef* def, uint32_t count, const Vec2* vertices, uint32_t seed, float level,
                           int64_t maskOffset, const int32_t maskRect[4]) {
    auto* zone = new IZones::Zone;
    ZnZoneAdd(&z->pop.shapes, zone, count, vertices, seed, level, maskOffset, maskRect, z->map.rect);
    if (def) {
        zone->def = def;
        ZnDefRef(def);
    }
    z->pop.zones.Add(zone);
    return zone;
}

void ZnZoneInsertPartition(Zones* z, IZones::Zone* zone) {
    if (!z->pop.hasPartition) return;
    float b[4];
    // Zones keep an index into the shared vertex array rather than a pointer, so the address is
    // worked out afresh here and stays right if the array grows.
    ZnZoneBounds(z->pop.shapes.vertices.Data() + zone->firstVertex, zone->vertexCount, b);
    PartitionUpdate(&z->pop.partition, zone, {b[0], b[1], b[2], b[3]});
}

Zones* ZnCreate(const MapRect& rect, uint32_t mapWord) { return ZnAllocate(rect, mapWord, true); }

void ZnDestroy(Zones* zones) {
    ED_ASSERT_MSG(zones, "ZnDestroy: no zones");
    ZnFree(zones);
}

// The pointer is borrowed: ZnFree does not release it.
void ZnSetTerrain(Zones* zones, const Terrain* terrain) { zones->pop.terrain = terrain; }

void ZnSetEnvironment(Zones* zones, void* environment) { zones->pop.environment = environment; }

void ZnUpdateView(Zones* zones, const Vec3& eye, const Vec3& target) {
    ED_ASSERT_MSG(zones, "ZnUpdateView: no zones");
    ZnViewUpdate(zones, eye, target);
}

void ZnRender(Zones* zones, uint32_t pass, float dt, float swaySpeed, uint32_t frame, TArray<void*>* drawList) {
    ED_ASSERT_MSG(zones, "ZnRender: no zones");
    ED_ASSERT_MSG(drawList, "ZnRender: no draw list");
    // The pass picks one of two draw lists, so only 0 and 1 are valid.
    ED_ASSERT_MSG(pass <= 1, "ZnRender: pass");
    ED_ASSERT_MSG(!zones->map.listsDirty, "ZnRender: the draw lists are stale (no ZnUpdateView since the change)");
    ZnRenderLists(&zones->map, pass, dt, swaySpeed, frame, drawList);
}

// Stored inverted: enabling clears the map's frozen flag.
void ZnEnableUpdates(Zones* zones, bool enable) { zones->map.frozen = enable ? 0 : 1; }

void ZnCollectPlacements(Zones* zones, uint32_t minLevel, bool solidOnly, TArray<ZonePlacementRecord>* out) {
    ED_ASSERT_MSG(zones, "ZnCollectPlacements: no zones");
    ED_ASSERT_MSG(out, "ZnCollectPlacements: no output");
    ZnCollect(zones, minLevel, solidOnly, out);
}
