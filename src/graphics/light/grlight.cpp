/*
 * Keeps lights sorted into zones and picks, for each model, the lights that reach it. A light that
 * is on is either in its zone's list or, as a point light with finite range in a partitioned zone,
 * in the partition; UpdateMembership moves it between them. GrLightSelect runs through up to three
 * zones, and each light that passes the bounds test gets a device slot from MakeResident, which
 * sends the light only when the slot does not hold it. Setters therefore release the slot after a
 * change, which forces a new send. Module state, including the scratch array Gather fills, is
 * shared by all calls.
 */
#include "graphics/light/grlight.h"

#include <cstring>
#include <limits>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "base/time/prop.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/light/grlight_internal.h"
#include "graphics/perf/grperf.h"
#include "graphics/xform/grtrans.h"

namespace {

constexpr uint32_t kLightKey = HandleKey("grlt");
constexpr uint32_t kZoneKey = HandleKey("grlz");
constexpr uint32_t kLightCounter = 5;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Zones are held here as plain pointers without a reference; the zone's destructor clears or
// redirects them.
struct Module {
    GrLightZone* defaultZone = nullptr;
    GrLightZone* current = nullptr;
    GrLightSlotTable slots;
    uint32_t frameMax = 0;
    // Result of the latest Gather; the next Gather overwrites it, so it must be copied if it has
    // to last longer.
    TArray<GrLight*> scratch{64};
    uint32_t queryStamp = 0;

    Module() { GrLightSlotTableInit(&slots); }
};

Module& M() {
    static Module module;
    return module;
}

// The factor is about 1/255, so byte 255 at intensity 1 gives about 1.0, and 128 at intensity 2
// about 1.004; nothing is clamped. Bytes keep their memory order, and the fourth is ignored.
void ScaleColour(float out[3], const ArgbColor* colour, float intensity) {
    uint8_t bytes[4];
    std::memcpy(bytes, colour, 4);
    for (int i = 0; i < 3; ++i) out[i] = bytes[i] * intensity * 0.003921569f;
}

GrLight* LightOf(HGrLight light) {
    auto* l = HandleGetAs<GrLight>(light, kLightKey);
    ED_ASSERT(l != nullptr);
    return l;
}

// Does nothing when the slot has since gone to another light, so it may be called after any
// change.
void ReleaseSlot(GrLight* light) { GrLightSlotRelease(&M().slots, light->slot, light); }

// Whether the zone's partition now keeps the light (point lights with a range only).
bool TryPartition(GrLight* light) {
    // An infinite range covers no finite square, so such a light is taken out of the grid and left
    // to the zone's list.
    GrLightZone* zone = light->zone;
    if (!zone->partition || light->type != GrLightPoint) return false;
    if (light->range == kInfinity) {
        PartitionRemove(zone->partition, light);
        return false;
    }
    PartitionUpdateSquare(zone->partition, light, light->vector[0], light->vector[1], light->range);
    return true;
}

// Must run after each change of on, position or range. It is safe to repeat, as the light is
// unlinked before it is linked again, and a light that is off ends up in neither the list nor the
// partition.
void UpdateMembership(GrLight* light) {
    GrLightZone* zone = light->zone;
    if (light->on) {
        if (TryPartition(light)) {
            light->link.Unlink();
            return;
        }
        light->link.Unlink();
        if (light->type == GrLightPoint) zone->lights.LinkHead(light);
        else zone->lights.LinkTail(light);
        return;
    }
    light->link.Unlink();
    if (zone->partition && light->type == GrLightPoint) PartitionRemove(zone->partition, light);
}

void SetOn(GrLight* light, uint32_t on) {
    // An unchanged state returns early, so enabling a light twice does not cost it its slot.
    if (light->on == on) return;
    light->on = on;
    UpdateMembership(light);
    ReleaseSlot(light);
}

GrLightZone* NewZone(uint32_t flags) {
    auto* zone = new GrLightZone;
    zone->flags = flags;
    return zone;
}

GrLight* NewLight(GrLightZone* zone, uint32_t type, bool zoneOwned = false) {
    auto* light = new GrLight;
    light->zone = zone;
    light->zoneOwned = zoneOwned;
    // A light made through a handle keeps its zone alive. A zone's own copy must not, or zone and
    // light would hold each other for ever.
    if (!zoneOwned) zone->AddRef();
    light->type = type;
    return light;
}

HGrLight Create(GrLightZone* zone, uint32_t type, const ArgbColor* colour, float intensity) {
    GrLight* light = NewLight(zone, type);
    ScaleColour(light->diffuse, colour, intensity);
    ReleaseSlot(light);
    UpdateMembership(light);
    PROP_ASSERT_INTERACTIVE();
    return HandleCreate(light, "HGrLight", kLightKey, nullptr, nullptr);
}

void Gather(GrLightZone* zone, const WorldRect& rect);

void Subdivide(GrLightZone* zone, const float rect[4], uint32_t subdivision) {
    // The old partition's lights would be in neither the list nor the new grid.
    TArray<GrLight*> kept;
    if (zone->partition) {
        Gather(zone, WorldRect{zone->rect[0], zone->rect[1], zone->rect[2], zone->rect[3]});
        // Copied because the scratch array is shared, and taken before the old partition is
        // cleared, while its cells can still be walked.
        kept = M().scratch;
        PartitionClear(zone->partition);
        delete zone->partition;
    }
    zone->partition = new Partition;
    PartitionSetEntry(zone->partition, &GrLight::tag);
    PartitionInit(zone->partition, WorldRect{rect[0], rect[1], rect[2], rect[3]}, subdivision);
    std::memcpy(zone->rect, rect, sizeof zone->rect);
    zone->subdivision = subdivision;
    // Bounded point lights move from the list to the grid; directional and unbounded ones stay
    // listed.
    for (GrLight& light : zone->lights) {
        if (TryPartition(&light)) light.link.Unlink();
    }
    for (GrLight* light : kept) UpdateMembership(light);
}

// The lights of the partition's cells under the rectangle, each once.
void Gather(GrLightZone* zone, const WorldRect& rect) {
    Module& m = M();
    m.scratch.Truncate(0);
    Partition* p = zone->partition;
    PartitionCollectCells(p, PartitionRectToCells(p, rect));
    // A light spanning several cells has a tag in each. The first visit marks it with this query's
    // number and later visits skip it, so no set of seen lights is needed.
    const uint32_t stamp = ++m.queryStamp;
    for (PartitionCell* cell : p->result) {
        for (IPartition::Tag& tag : cell->tags) {
            auto* light = static_cast<GrLight*>(tag.object);
            if (light->tag.stamp[0] == stamp) continue;
            light->tag.stamp[0] = stamp;
            m.scratch.Add(light);
        }
    }
}

// 32 when no slot is free.
uint32_t MakeResident(uint32_t deviceId, GrLight* light, uint32_t batchMask) {
    Module& m = M();
    // The slot still names this light, so the device has its current state: no command is needed,
    // only a move to the recently used end.
    if (GrLightSlotTouch(&m.slots, light->slot, light)) return light->slot;
    // Slots in batchMask are barred because models already in the batch rely on their contents.
    // The light's last slot is tried first.
    const uint32_t slot = GrLightSlotAssign(&m.slots, batchMask, light->slot, light);
    if (slot == GrLightSlotNone) return slot;
    light->slot = slot;
    auto* cmd = static_cast<GrLightSetLightCmd*>(GrDevAllocCommand(deviceId, 2, sizeof(GrLightSetLightCmd)));
    cmd->header.code = DdiCmdSetLight;
    cmd->slot = slot;
    cmd->type = light->type;
    std::memcpy(cmd->diffuse, light->diffuse, sizeof cmd->diffuse);
    std::memcpy(cmd->ambient, light->ambient, sizeof cmd->ambient);
    std::memcpy(cmd->vector, light->vector, sizeof cmd->vector);
    cmd->nearRange = light->nearRange;
    cmd->range = light->range;
    return slot;
}

// Steps 2, 4 and 5 of a selection for one light: false when no slot was free.
bool Place(uint32_t deviceId, GrLight* light, const GrBound* bound, uint32_t* modelMask, uint32_t* batchMask,
           uint32_t* count, bool* skipped) {
    *skipped = false;
    // An infinite near range marks an unbounded light, which skips the test. Otherwise the box
    // reaches range to each side: a light at x 10 with range 4 covers 6 to 14.
    if (light->nearRange != kInfinity) {
        const Vec3 lo{light->vector[0] - light->range, light->vector[1] - light->range,
                      light->vector[2] - light->range};
        const Vec3 hi{light->vector[0] + light->range, light->vector[1] + light->range,
                      light->vector[2] + light->range};
        if (!GrBoundOverlapsBox(bound, &lo, &hi)) {
            *skipped = true;
            return true;
        }
    }
    const uint32_t slot = MakeResident(deviceId, light, *batchMask);
    // The masks keep the lights placed so far, so after a failure they describe only part of the
    // model's lights.
    if (slot == GrLightSlotNone) return false;
    *modelMask |= 1u << slot;
    *batchMask |= 1u << slot;
    ++*count;
    return true;
}

uint32_t SelectFromZone(GrLightZone* zone, uint32_t deviceId, const GrBound* bound, uint32_t pointLights,
                        uint32_t* modelMask, uint32_t* batchMask) {
    uint32_t count = 0;
    bool skipped;
    for (GrLight& light : zone->lights) {
        // A bounded point light here would also be in the grid and be placed from both.
        ED_ASSERT(!(zone->partition && light.type == GrLightPoint && light.range != kInfinity));
        if (light.type == GrLightPoint && !pointLights) continue;
        if (!Place(deviceId, &light, bound, modelMask, batchMask, &count, &skipped)) return 0;
    }
    if (zone->partition && pointLights) {
        const float r = bound->radius;
        // The grid is flat, so the bound's sphere is reduced to its x and y square; Place then
        // tests the height as well.
        Gather(zone, WorldRect{bound->centre.x - r, bound->centre.y - r, bound->centre.x + r, bound->centre.y + r});
        for (GrLight* light : M().scratch) {
            if (!Place(deviceId, light, bound, modelMask, batchMask, &count, &skipped)) return 0;
        }
    }
    // The peak counts lights from one zone for one model, not the sum over the zones GrLightSelect
    // visits.
    if (count >= M().frameMax) M().frameMax = count;
    return 1;
}

}  // namespace

GrLight::GrLight() : nearRange(kInfinity), range(kInfinity) {}

GrLight::~GrLight() {
    // Turning the light off first makes UpdateMembership take it out of both list and partition.
    on = 0;
    UpdateMembership(this);
    // The slot entry is emptied too: a new light at this address would pass as resident.
    ReleaseSlot(this);
    GrLightZone* z = zone;
    zone = nullptr;
    // Released last, since this may destroy the zone whose list and partition were just used.
    if (!zoneOwned) z->Release();
}

GrLightZone::~GrLightZone() {
    Module& m = M();
    if (m.defaultZone == this) m.defaultZone = nullptr;
    // Runs after the default is cleared, so destroying a zone that is both leaves current null
    // rather than dangling.
    if (m.current == this) m.current = m.defaultZone;
    // Must come before the partition is deleted: each light's destructor removes itself from the
    // zone's list and partition.
    for (GrLight* light : owned) light->Release();
    if (partition) {
        PartitionClear(partition);
        delete partition;
    }
    lights.UnlinkAll();
}

GrLightSlotTable* GrLightSlots() { return &M().slots; }
GrLightZone* GrLightDefaultZone() { return M().defaultZone; }
uint32_t GrLightFrameMax() { return M().frameMax; }

HGrLight GrLightCreate(uint32_t type, const ArgbColor* colour, float intensity) {
    if (type >= 2) {
        ED_ASSERT(false);
        return nullptr;
    }
    Module& m = M();
    // The default zone lives only as long as lights or others hold it, so it is made again when a
    // light needs it.
    if (!m.defaultZone) {
        m.defaultZone = NewZone(0);
        if (!m.current) m.current = m.defaultZone;
    }
    return Create(m.defaultZone, type, colour, intensity);
}

HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const ArgbColor* colour, float intensity) {
    if (type >= 2) {
        ED_ASSERT(false);
        return nullptr;
    }
    GrLightZone* z = HandleGetAs<GrLightZone>(zone, kZoneKey);
    if (!z) {
        ED_ASSERT(false);
        return nullptr;
    }
    return Create(z, type, colour, intensity);
}

void GrLightEnable(HGrLight light) { SetOn(LightOf(light), 1); }
void GrLightDisable(HGrLight light) { SetOn(LightOf(light), 0); }

void GrLightSetDiffuse(HGrLight light, const ArgbColor* colour, float intensity) {
    GrLight* l = LightOf(light);
    ScaleColour(l->diffuse, colour, intensity);
    ReleaseSlot(l);
}

void GrLightSetAmbient(HGrLight light, const ArgbColor* colour, float intensity) {
    GrLight* l = LightOf(light);
    ScaleColour(l->ambient, colour, intensity);
    ReleaseSlot(l);
}

void GrLightSetDirection(HGrLight light, const float dir[3], uint32_t transform) {
    GrLight* l = LightOf(light);
    ED_ASSERT(l->type == GrLightDirectional);
    Vec3 d{dir[0], dir[1], dir[2]};
    if (transform) d = GrMatrixTransformVector(GrTransGetTop(GrTransWorld), d);
    // The table gives an approximate inverse root: (0, 3, 4) has squared length 25, so s is about
    // 0.2 and the result about (0, 0.6, 0.8). Membership is untouched, as direction plays no part
    // in it.
    const float s = FloatRsqrtTable(Vec3LengthSquared(d));
    l->vector[0] = d.x * s;
    l->vector[1] = d.y * s;
    l->vector[2] = d.z * s;
    ReleaseSlot(l);
}

void GrLightSetPosition(HGrLight light, const float pos[3], uint32_t transform) {
    GrLight* l = LightOf(light);
    ED_ASSERT(l->type == GrLightPoint);
    Vec3 p{pos[0], pos[1], pos[2]};
    if (transform) p = GrMatrixTransformPoint(GrTransGetTop(GrTransWorld), p);
    // Compared after the transform, so a light set to the same world position each frame keeps its
    // slot and grid cells.
    if (p.x == l->vector[0] && p.y == l->vector[1] && p.z == l->vector[2]) return;
    l->vector[0] = p.x;
    l->vector[1] = p.y;
    l->vector[2] = p.z;
    ReleaseSlot(l);
    UpdateMembership(l);
}

void GrLightSetRange(HGrLight light, float nearRange, float range) {
    GrLight* l = LightOf(light);
    ED_ASSERT(l->type == GrLightPoint);
    if (nearRange == l->nearRange && range == l->range) return;
    l->nearRange = nearRange;
    l->range = range;
    ReleaseSlot(l);
    // A change between finite and infinite range moves the light between grid and list.
    UpdateMembership(l);
}

HGrLightZone GrLightZoneCreate(uint32_t flags) {
    PROP_ASSERT_INTERACTIVE();
    return HandleCreate(NewZone(flags), "HGrLightZone", kZoneKey, nullptr, nullptr);
}

GrLightZone* GrLightZoneFromHandle(HGrLightZone zone) {
    if (!zone) return nullptr;
    GrLightZone* z = HandleGetAs<GrLightZone>(zone, kZoneKey);
    ED_ASSERT(z != nullptr);
    return z;
}

void GrLightZoneSetCurrent(HGrLightZone zone) { M().current = GrLightZoneFromHandle(zone); }
void GrLightZoneResetCurrent() { M().current = M().defaultZone; }
GrLightZone* GrLightZoneGetCurrent() { return M().current; }
void GrLightZoneAddRef(GrLightZone* zone) { zone->AddRef(); }
void GrLightZoneRelease(GrLightZone* zone) { zone->Release(); }

void GrLightZoneSetPartition(HGrLightZone zone, const float rect[4], uint32_t subdivision) {
    GrLightZone* z = zone ? GrLightZoneFromHandle(zone) : M().defaultZone;
    ED_ASSERT(z != nullptr);
    Subdivide(z, rect, subdivision);
}

// Lights that are off are in neither the list nor the partition, so the copy lacks them. Copied
// lights have no handle and belong to the new zone through its owned array.
GrLightZone* GrLightZoneClone(GrLightZone* zone) {
    GrLightZone* copy = NewZone(zone->flags);
    copy->AddRef();
    auto copyLight = [copy](const GrLight* src) {
        GrLight* l = NewLight(copy, src->type, true);
        std::memcpy(l->diffuse, src->diffuse, sizeof l->diffuse);
        std::memcpy(l->ambient, src->ambient, sizeof l->ambient);
        std::memcpy(l->vector, src->vector, sizeof l->vector);
        l->nearRange = src->nearRange;
        l->range = src->range;
        l->on = src->on;
        // Only a preference: the slot names the source light, so the copy is sent to the device
        // before its first use.
        l->slot = src->slot;
        l->AddRef();
        copy->owned.Add(l);
        UpdateMembership(l);
        return l;
    };
    // The grid must exist before lights are copied, so that UpdateMembership can place bounded
    // point lights in it.
    if (zone->partition) Subdivide(copy, zone->rect, zone->subdivision);
    copy->subdivision = zone->subdivision;
    std::memcpy(copy->rect, zone->rect, sizeof copy->rect);
    for (const GrLight& light : zone->lights) copyLight(&light);
    if (zone->partition) {
        Gather(zone, WorldRect{zone->rect[0], zone->rect[1], zone->rect[2], zone->rect[3]});
        // Iterating the shared scratch array works because copying a light never calls Gather.
        for (GrLight* light : M().scratch) copyLight(light);
    }
    return copy;
}

// Order is the model's own zone, then the given or current zone, then the default zone unless flag
// bit 0 excludes it. A zone that runs out of slots ends the selection with 0. *batchMask is only
// added to, so the caller clears it for a new batch.
uint32_t GrLightSelect(uint32_t deviceId, GrLightZone* zone, GrLightZone* ownZone, const GrBound* bound,
                       uint32_t pointLights, uint32_t* modelMask, uint32_t* batchMask, uint32_t*) {
    *modelMask = 0;
    uint32_t result = 1;
    if (ownZone) result = SelectFromZone(ownZone, deviceId, bound, pointLights, modelMask, batchMask);
    if (!zone) zone = M().current;
    if (!zone) return result;
    if (result) result = SelectFromZone(zone, deviceId, bound, pointLights, modelMask, batchMask);
    GrLightZone* fallback = M().defaultZone;
    if (zone == fallback || (zone->flags & 1) || !result || !fallback) return result;
    return SelectFromZone(fallback, deviceId, bound, pointLights, modelMask, batchMask);
}

void GrLightEndScene() { GrLightSlotClearRecent(&M().slots); }

void GrLightEndFrameStats() {
    GrPerfAdd(kLightCounter, M().frameMax);
    M().frameMax = 0;
}
