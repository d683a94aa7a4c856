#include "agentview/mapops/avmapops.h"

#include <vector>

#include "base/geom/partition.h"

namespace {

constexpr float kAvNeutralHalf = 49152.0f;

bool AvNeutralRect(MapRect* out) {
    *out = {-kAvNeutralHalf, -kAvNeutralHalf, kAvNeutralHalf, kAvNeutralHalf};
    return true;
}

bool AvNeutralAltitude(const PathPosition&, float, float* altitude, Vec3* normal) {
    *altitude = 0.0f;
    if (normal) *normal = {0.0f, 0.0f, -1.0f};
    return true;
}

// Every bit set, one grid per level, made on first use.
const uint32_t* AvNeutralVisBits(uint32_t, uint32_t level) {
    static std::vector<uint32_t> grids[5];
    if (level > 4) return nullptr;
    std::vector<uint32_t>& grid = grids[level];
    if (grid.empty()) grid.assign(size_t{PartitionVisGridSide(level)} * PartitionVisGridWords(level), 0xFFFFFFFFu);
    return grid.data();
}

float AvNeutralWater() { return 0.0f; }

// The ground plane z = 0 (z grows downward, so a ray meets it going down).
void AvNeutralIntersect(const Vec3& origin, const Vec3& direction, float* distance) {
    if (direction.z == 0.0f) return;
    const float t = -origin.z / direction.z;
    if (t >= 0.0f && t < *distance) *distance = t;
}

bool AvNeutralTerrainLine(const Vec2& from, const Vec2& to, TArray<Vec3>* samples) {
    samples->Add({from.x, from.y, 0.0f});
    samples->Add({to.x, to.y, 0.0f});
    return true;
}

HMapOverlay AvNeutralOverlayCreate(uint32_t, const HGrTexture*, const uint32_t*, float) { return nullptr; }
void AvNeutralOverlayVertex(HMapOverlay, uint32_t, const float[3]) {}
void AvNeutralOverlayUpdate(HMapOverlay, const PathPosition&, const float[2]) {}
void AvNeutralOverlayColor(HMapOverlay, uint32_t) {}

const AvMapOps kAvNeutralMap{&AvNeutralRect,          &AvNeutralAltitude,     &AvNeutralVisBits,
                             &AvNeutralWater,         &AvNeutralIntersect,    &AvNeutralTerrainLine,
                             &AvNeutralOverlayCreate, &AvNeutralOverlayVertex, &AvNeutralOverlayUpdate,
                             &AvNeutralOverlayColor};
AvMapOps g_avMap = kAvNeutralMap;

}  // namespace

void AvSetMapOps(const AvMapOps* ops) {
    g_avMap = kAvNeutralMap;
    if (!ops) return;
    if (ops->rect) g_avMap.rect = ops->rect;
    if (ops->altitude) g_avMap.altitude = ops->altitude;
    if (ops->visBits) g_avMap.visBits = ops->visBits;
    if (ops->waterLevel) g_avMap.waterLevel = ops->waterLevel;
    if (ops->intersectTerrain) g_avMap.intersectTerrain = ops->intersectTerrain;
    if (ops->terrainLine) g_avMap.terrainLine = ops->terrainLine;
    if (ops->overlayCreate) g_avMap.overlayCreate = ops->overlayCreate;
    if (ops->overlaySetVertex) g_avMap.overlaySetVertex = ops->overlaySetVertex;
    if (ops->overlayUpdate) g_avMap.overlayUpdate = ops->overlayUpdate;
    if (ops->overlaySetColor) g_avMap.overlaySetColor = ops->overlaySetColor;
}

const AvMapOps& AvMap() { return g_avMap; }
