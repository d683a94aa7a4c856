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

const AvMapOps kAvNeutralMap{&AvNeutralRect, &AvNeutralAltitude, &AvNeutralVisBits, &AvNeutralWater};
AvMapOps g_avMap = kAvNeutralMap;

}  // namespace

void AvSetMapOps(const AvMapOps* ops) {
    g_avMap = kAvNeutralMap;
    if (!ops) return;
    if (ops->rect) g_avMap.rect = ops->rect;
    if (ops->altitude) g_avMap.altitude = ops->altitude;
    if (ops->visBits) g_avMap.visBits = ops->visBits;
    if (ops->waterLevel) g_avMap.waterLevel = ops->waterLevel;
}

const AvMapOps& AvMap() { return g_avMap; }
