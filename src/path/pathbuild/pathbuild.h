// Builds one path plane from its segments, portal sources and seeds: clips the
// segments against each other, decomposes the plane into trapezoids with a search
// structure, keeps what the seeds reach, ties portals to trapezoids and writes the
// plane's ten sub-chunks of the Bloated path chunk. Same input, same bytes. Runs
// during a bloat on the calling thread; a failed plane logs at level 2.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "map/progress/msprogress.h"
#include "path/pathbuild/pathsource.h"

// What one plane build did, for tests and benchmarks.
struct PathBuildStats {
    uint32_t pieces = 0;    // pieces inserted into the trapezoid map
    uint32_t maxTraps = 0;  // live trapezoids after the last insertion
    uint32_t traps = 0;     // trapezoids written
};

// The extents that planes record for their portals to other planes, kept from the
// first plane to the last of one bloat so prop planes can trim to them.
struct PathSpanTable;
PathSpanTable* PathSpanTableCreate();
void PathSpanTableFree(PathSpanTable* table);

bool PathBuildPlane(uint16_t plane, const PathBuildSegment* segments, uint32_t segmentCount,
                    const PathPortalSource* portals, uint32_t portalCount, const PathSeed* seeds, uint32_t seedCount,
                    MsProgress* progress, PathSpanTable* spans, TArray<uint8_t>* out, PathBuildStats* stats = nullptr);
