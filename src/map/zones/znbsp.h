// Zone polygons: each zone's outline with a small BSP whose splitting lines are the
// polygon's own edges (inserted in a fixed pseudo-random order, so the same outline
// always gives the same tree), the point, segment and disc tests it answers, and the
// coverage masks rasterised from it (2 bits per 192-unit cell: 0 outside, 1 partly
// inside, 3 inside). Game thread only; zones never change after they are added.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/geom/partition.h"

struct ZoneDef;

// 24 bytes: a point of the splitting edge, its delta, the children (-1 none).
// Front (side > 0) holds the interior of a clockwise outline.
struct ZoneBspNode {
    float x, y, dx, dy;
    int32_t front, back;
};
static_assert(sizeof(ZoneBspNode) == 24);

namespace IZones {
struct Zone {
    uint32_t maskOffset = 0;
    int32_t maskRect[4] = {};  // x0, y0, x1, y1 in 192-unit cells; x1 - x0 a multiple of 4
    int32_t bspRoot = -1;
    ZoneDef* def = nullptr;
    PartitionEntry partition;
    uint32_t queryStamp = 0xFFFFFFFFu;
    uint32_t seed = 0;
    float level = 0.0f;
    uint32_t vertexCount = 0;
    uint32_t firstVertex = 0;
};
}  // namespace IZones

// The zones' shared arrays: vertices, BSP nodes and coverage mask bytes.
struct ZnShapes {
    TArray<Vec2> vertices{2048};
    TArray<ZoneBspNode> nodes{682};
    TArray<uint8_t> masks{16384};
    TArray<uint32_t> work{64};  // scratch stack
};

constexpr float ZnMaskCell = 192.0f;

// Appends the vertices (at least 3), builds the tree and either takes the stored mask
// (offset and rectangle) or, with maskOffset -1, computes it inside the map rectangle.
void ZnZoneAdd(ZnShapes* shapes, IZones::Zone* zone, uint32_t vertexCount, const Vec2* vertices, uint32_t seed,
               float level, int64_t maskOffset, const int32_t maskRect[4], const float mapRect[4]);
void ZnZoneBounds(const Vec2* vertices, uint32_t count, float bounds[4]);
bool ZnPointInZone(const ZnShapes* shapes, const IZones::Zone* zone, Vec2 p);
// (some part inside, all inside).
void ZnSegmentInZone(ZnShapes* shapes, const IZones::Zone* zone, Vec2 start, Vec2 delta, bool* some, bool* all);
bool ZnCircleInZone(ZnShapes* shapes, const IZones::Zone* zone, Vec2 p, float r);
// The mask value of the 192-unit cell whose lower corner is (x, y).
uint32_t ZnMaskCellValue(ZnShapes* shapes, const IZones::Zone* zone, float x, float y);
// The value of mask cell (x, y) of a zone, 0 outside its rectangle.
uint32_t ZnMaskAt(const ZnShapes* shapes, const IZones::Zone* zone, int32_t x, int32_t y);
void ZnZoneTrimArrays(ZnShapes* shapes);
