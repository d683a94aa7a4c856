// Circular obstacles bucketed in 1024-unit cells over the map rectangle (row 0 at
// the top edge), so that "is this point blocked" looks at one cell and a moving
// circle stops at the first cell that yields a contact. Built at bloat time from
// the zones' placements, stored as one sub-chunk of the path chunk.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/host/mapops.h"
#include "map/chunk/mschunk.h"

struct PathObstacle {
    float x, y, radius;
};

struct PathObstacleCell {
    uint32_t count;
    uint32_t first;
};

struct PathObstacleGrid {
    uint32_t columns = 0, rows = 0;
    TArray<PathObstacleCell> cells;
    TArray<PathObstacle> obstacles;
};

// A zones placement as the path build sees it; radius 0 is no obstacle.
struct PathPlacement {
    float x, y, radius;
};

inline constexpr float kPathObstacleCell = 1024.0f;

void PathObstacleBuild(const MapRect& rect, uint32_t count, const PathPlacement* placements, PathObstacleGrid* grid);
// False (nothing appended) when a cell holds more than 255 records, the total
// exceeds 65535 or the grid has more than 65535 columns or rows: the format
// cannot carry them, and cutting them short would write a wrong grid.
bool PathObstacleWrite(const PathObstacleGrid& grid, TArray<uint8_t>* out);
// False on short data or a cell whose records lie outside the total; with a
// rectangle also when the grid does not match it.
bool PathObstacleRead(MsCursor& c, const MapRect* rect, PathObstacleGrid* grid);
bool PathObstacleContains(const PathObstacleGrid& grid, const MapRect& rect, float x, float y);
// The multiple of dir at which a circle of the radius first touches an obstacle,
// +inf for none (position (+inf, +inf), radius 0).
float PathObstacleSweep(const PathObstacleGrid& grid, const MapRect& rect, float sx, float sy, float dx, float dy,
                        float radius, const MapRect& clip, float* hitX, float* hitY, float* hitRadius);
float PathObstacleContactTime(float q, float w, float t, float r2);
