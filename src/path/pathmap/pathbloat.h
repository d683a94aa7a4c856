// Turning the path component's Stripped source into the Bloated chunk. The planes
// and the obstacle placements come from the path build, which installs its two
// functions here; until it does, the bloat fails (no walkable data can be made).
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "map/data/mapregistry.h"
#include "path/pathmap/pathobstacle.h"

struct PathBuildOps {
    // Gathers the source geometry and writes the plane count and every plane into
    // out (the payload of the planes sub-chunk); owners gets one prop index per plane.
    bool (*buildPlanes)(MapBloatContext* context, uint32_t startCount, const float* starts, MsProgress* progress,
                        TArray<uint8_t>* out, TArray<uint16_t>* owners);
    // The zones' placements that carry an obstacle radius.
    void (*placements)(MapBloatContext* context, TArray<PathPlacement>* out);
};

// Null restores the neutral table (no planes can be built: the bloat fails).
void PathSetBuildOps(const PathBuildOps* ops);

bool PathBloat(MapBloatContext* context, const void* source, uint32_t size, MsProgress* progress,
               TArray<uint8_t>* out);

// The checksum of the data a bloat built, from its Bloated chunk: the CRC-32 of the
// planes' payload XOR that of the obstacles' payload, as the bloat compares it with the
// source's stored value. False (logged) when the chunk is short or out of order.
bool PathBloatedChecksum(uint32_t size, const void* chunk, uint32_t* checksum);

// The path component's registry row (create, destroy, import, bloat).
void PathInstallRow();
void PathRemoveRow();
