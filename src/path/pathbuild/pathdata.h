// Gathers a map's path build input (terrain boundary, collision and prop polylines,
// start positions) into segments, portal sources and seeds, and builds every plane
// in order into the payload of the path chunk's planes sub-chunk. Bloat time only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/host/mapops.h"
#include "map/progress/msprogress.h"
#include "path/pathbuild/pathbuild.h"
#include "path/pathbuild/pathsource.h"

struct PathGatherInput {
    uint32_t slopeClass = 0;
    bool terrainFlag = false;
    MapRect rect{};
    uint32_t startCount = 0;
    const float* starts = nullptr;  // x, y pairs
    uint32_t width = 0, height = 0;  // height samples per row, rows; 0 skips the terrain flood
    const float* heights = nullptr;
    const PathSourcePoint* points = nullptr;  // collision polylines first, then the props'
    uint32_t pointCount = 0;
    const float* portalLines = nullptr;  // x, y pairs, two points per portal line
    uint32_t portalLinePoints = 0;
};

struct PathGathered {
    TArray<PathBuildSegment> segments;
    TArray<PathPortalSource> portals;
    TArray<PathSeed> seeds;
};

// False (logged at level 2) when the input cannot make a path map.
bool PathDataGather(const PathGatherInput& in, PathGathered* out);
// Appends the plane count and every plane; false after the level-2 line of the
// plane or of the pathable-props check.
bool PathDataBuildPlanes(uint32_t pathableProps, const PathGathered& g, MsProgress* progress, TArray<uint8_t>* out,
                         TArray<PathBuildStats>* stats = nullptr);
