/*
 * Keeps the one table of map calls that the agent views go through, together with a complete set
 * of neutral functions to fill its gaps. AvSetMapOps copies an installed table into g_avMap member
 * by member and leaves the neutral function wherever a member is null, so callers use AvMap()
 * without testing the pointers. The neutral functions keep no state apart from the visibility
 * grids, which are built once per level and then shared.
 */
#include "agentview/mapops/avmapops.h"

#include <vector>

#include "base/geom/partition.h"

namespace {

constexpr float kAvNeutralHalf = 49152.0f;

bool AvNeutralRect(MapRect* out) {
    *out = {-kAvNeutralHalf, -kAvNeutralHalf, kAvNeutralHalf, kAvNeutralHalf};
    return true;
}

// Flat ground makes the position and radius irrelevant, so the query succeeds everywhere. The
// normal is optional: a caller that wants the height alone passes null.
bool AvNeutralAltitude(const PathPosition&, float, float* altitude, Vec3* normal) {
    *altitude = 0.0f;
    if (normal) *normal = {0.0f, 0.0f, -1.0f};
    return true;
}

// Every bit set, one grid per level, made on first use.
const uint32_t* AvNeutralVisBits(uint32_t, uint32_t level) {
    // The level is the index, so the five grids serve levels 0..4 and a higher level gets null. A
    // filled grid is not resized again, which keeps the returned pointers valid.
    static std::vector<uint32_t> grids[5];
    if (level > 4) return nullptr;
    std::vector<uint32_t>& grid = grids[level];
    if (grid.empty()) grid.assign(size_t{PartitionVisGridSide(level)} * PartitionVisGridWords(level), 0xFFFFFFFFu);
    return grid.data();
}

float AvNeutralWater() { return 0.0f; }
uint32_t AvNeutralWaterKind() { return 0; }

bool AvNeutralEnv(uint32_t kind, void* out) {
    if (kind == AvMapEnvLight) {
        *static_cast<AvMapLight*>(out) = {{255, 255, 255, 255}, 0.0f, {191, 191, 191, 255}, 1.0f, 0};
        return true;
    }
    if (kind == AvMapEnvBlockKind) {
        *static_cast<AvMapEnvBlock*>(out) = {{0, 0, 0, 0, 60.0f * 3.14159265f / 180.0f}};
        // Sixty degrees in radians is about 1.0472 and lands in values[4]; the four values before
        // it are zero.
        return true;
    }
    return false;
}

uint32_t AvNeutralSurface(const PathPosition&) { return 4; }
Vec3 AvNeutralNormal(const PathPosition&) { return {0.0f, 0.0f, -1.0f}; }

// The ground plane z = 0 (z grows downward, so a ray meets it going down).
void AvNeutralIntersect(const Vec3& origin, const Vec3& direction, float* distance) {
    // A level ray runs parallel to the ground and would divide by zero below, so the distance
    // stays as the caller set it.
    if (direction.z == 0.0f) return;
    // From origin z -100 with direction z 0.5, t is 200; with direction z -0.5 it is -200, behind
    // the origin, and is dropped.
    const float t = -origin.z / direction.z;
    // The distance comes in as a limit: a hit can shorten it but not lengthen it.
    if (t >= 0.0f && t < *distance) *distance = t;
}

bool AvNeutralTerrainLine(const Vec2& from, const Vec2& to, TArray<Vec3>* samples) {
    samples->Add({from.x, from.y, 0.0f});
    samples->Add({to.x, to.y, 0.0f});
    return true;
}

HMapOverlay AvNeutralOverlay(uint32_t, const HGrTexture*, float, const uint32_t*) { return nullptr; }
HMapOverlay AvNeutralOverlayRect(const float*, uint32_t, const HGrTexture*, const uint32_t*) { return nullptr; }
void AvNeutralOverlayRadius(HMapOverlay, float) {}
void AvNeutralOverlayRectSet(HMapOverlay, const float*) {}
void AvNeutralOverlayColour(HMapOverlay, uint32_t) {}
void AvNeutralOverlayVertex(HMapOverlay, uint32_t, const float[3]) {}
void AvNeutralOverlayAttach(HMapOverlay, uint32_t, HGrTexture) {}
void AvNeutralOverlayUpdate(HMapOverlay, const PathPosition&, const Vec2&) {}
void AvNeutralOverlayClose(HMapOverlay overlay) { HandleCloseSafe(overlay); }

// Filled by position, so the order must follow the members of AvMapOps, where waterKind comes
// last.
const AvMapOps kAvNeutralMap{&AvNeutralRect,          &AvNeutralAltitude,       &AvNeutralVisBits,
                             &AvNeutralWater,         &AvNeutralEnv,            &AvNeutralSurface,
                             &AvNeutralNormal,        &AvNeutralIntersect,      &AvNeutralTerrainLine,
                             &AvNeutralOverlay,       &AvNeutralOverlayRect,    &AvNeutralOverlayRadius,
                             &AvNeutralOverlayRectSet, &AvNeutralOverlayColour, &AvNeutralOverlayVertex,
                             &AvNeutralOverlayAttach, &AvNeutralOverlayUpdate,  &AvNeutralOverlayClose,
                             &AvNeutralWaterKind};
AvMapOps g_avMap = kAvNeutralMap;

}  // namespace

void AvSetMapOps(const AvMapOps* ops) {
    // Start from the neutral set, or a member that the new table leaves null would keep the
    // function of the table installed before.
    g_avMap = kAvNeutralMap;
    if (!ops) return;
    if (ops->rect) g_avMap.rect = ops->rect;
    if (ops->altitude) g_avMap.altitude = ops->altitude;
    if (ops->visBits) g_avMap.visBits = ops->visBits;
    if (ops->waterLevel) g_avMap.waterLevel = ops->waterLevel;
    if (ops->envParams) g_avMap.envParams = ops->envParams;
    if (ops->surfaceType) g_avMap.surfaceType = ops->surfaceType;
    if (ops->terrainNormal) g_avMap.terrainNormal = ops->terrainNormal;
    if (ops->intersectTerrain) g_avMap.intersectTerrain = ops->intersectTerrain;
    if (ops->terrainLine) g_avMap.terrainLine = ops->terrainLine;
    if (ops->overlayCreate) g_avMap.overlayCreate = ops->overlayCreate;
    if (ops->overlayCreateRect) g_avMap.overlayCreateRect = ops->overlayCreateRect;
    if (ops->overlaySetRadius) g_avMap.overlaySetRadius = ops->overlaySetRadius;
    if (ops->overlaySetRect) g_avMap.overlaySetRect = ops->overlaySetRect;
    if (ops->overlaySetColor) g_avMap.overlaySetColor = ops->overlaySetColor;
    if (ops->overlaySetVertex) g_avMap.overlaySetVertex = ops->overlaySetVertex;
    if (ops->overlayAttach) g_avMap.overlayAttach = ops->overlayAttach;
    if (ops->overlayUpdate) g_avMap.overlayUpdate = ops->overlayUpdate;
    if (ops->overlayClose) g_avMap.overlayClose = ops->overlayClose;
    if (ops->waterKind) g_avMap.waterKind = ops->waterKind;
}

// This refers to the live table, so a reference that is held sees functions installed later.
const AvMapOps& AvMap() { return g_avMap; }

const AvMapOps& AvNeutralMapOps() { return kAvNeutralMap; }
