// The terrain's walkable ground for the path build: the height samples cut into
// triangles on 96-unit cells, classified by slope, flooded from the start
// positions, the region's boundary traced into loops, simplified, and handed over
// as plane-0 segments in a seeded shuffle. Also the run-time flood grid: one byte
// per cell of the map rectangle, 0 where a ground trapezoid covers the cell.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/host/mapops.h"
#include "path/pathbuild/pathsource.h"

struct PathComponent;

struct PathFloodInput {
    uint32_t slopeClass;
    bool terrainFlag;
    uint32_t width, height;  // samples per row, rows
    const float* heights;    // row by row, row 0 along the top edge
    float minX, maxY;        // the map rectangle's left and top edge
    uint32_t startCount;
    const float* starts;  // x, y pairs
    uint32_t portalLinePoints;
    const float* portalLines;  // x, y pairs taken two at a time
};

// Appends the boundary segments and shuffles the whole list; false (logged at
// level 2) when the data breaks the tracer.
bool PathFloodTerrain(const PathFloodInput& in, TArray<PathBuildSegment>* out);

// Clears the cells that ground trapezoids cover; each run is clipped to its row.
void PathFloodGridFill(const PathComponent* path, float minX, float maxY, uint32_t columns, uint32_t rows,
                       uint8_t* grid);
// The walkability grid over the rectangle: dims gets columns and rows, out one byte
// per cell (1, or 0 under a ground trapezoid).
void PathFloodGrid(const PathComponent* path, const MapRect& rect, uint32_t dims[2], TArray<uint8_t>* out);
