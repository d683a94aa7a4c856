// Questions the game asks of the terrain: the highest ground over a disc (with the
// averaged normal), the first hit of a segment or ray, the sample under a point,
// the cells a world rectangle covers, whether a point is lit, a chunk's world box.
// Every query takes coordinates from callers or map data: out-of-range input is a
// false result, never a fatal check. Game thread only.
#pragma once
#include <cstdint>

#include "base/geom/math.h"
#include "base/geom/worldrect.h"
#include "map/terrain/trnlayers.h"

struct Terrain;

struct TrnWorldBox {
    Vec3 min, max;
};

// Altitude: the smallest z over the disc (radius below 1 counts as 1); normal: the
// normalised sum of the unit normals of the triangles that touch it. Either out may be null.
bool TrnQueryAltitude(const Terrain* t, const Circle& point, float* altitude, Vec3* normal);
// The same over the triangles each chunk currently draws (full resolution where
// the chunk has no level-of-detail record).
bool TrnQueryAltitudeLod(const Terrain* t, const Circle& point, float* altitude);
// Cuts the distance to 40000; on a hit the distance becomes the hit's distance.
bool TrnIntersectRay(const Terrain* t, const Vec3& origin, const Vec3& direction, float* distance);
// The fraction 0 .. 1 along start .. end of the first hit (0 without one).
bool TrnIntersectSegment(const Terrain* t, const Vec3& start, const Vec3& end, float* fraction);
// Kind 0: a chunk; kind 1: a cell. Another kind is refused.
bool TrnGetUnitSize(float size[2], uint32_t kind);
bool TrnPointToSample(const Terrain* t, Vec2 point, uint32_t sample[2]);
// Alignment is a power of two. A rectangle that misses the terrain gives false.
bool TrnCellRectFromWorld(const Terrain* t, const WorldRect& world, uint32_t alignment, TrnCellRect* cells,
                          uint32_t centre[2], uint32_t size[2]);
// A point is lit where its light texture's alpha (255 minus the light) is below this.
constexpr uint32_t TrnLitAlphaBelow = 128;
bool TrnPointIsLit(const Terrain* t, Vec2 point);
bool TrnChunkWorldBox(const Terrain* t, uint32_t kx, uint32_t ky, TrnWorldBox* box);

// The core of the altitude queries: triangle p, q, r (relative to the disc's
// centre) against a disc of radius r. Flag 1 lowers *altitude, flag 2 adds the
// triangle's unit normal. True when the triangle touches the disc.
constexpr uint32_t TrnDiscAltitude = 1, TrnDiscNormal = 2;
bool TrnTriangleDisc(const Vec3 v[3], float radius, uint32_t flags, float* altitude, Vec3* normal);
// The world corners of cell (i, j): top-left, top-right, bottom-left, bottom-right.
void TrnCellCorners(const Terrain* t, uint32_t i, uint32_t j, Vec3 out[4]);
