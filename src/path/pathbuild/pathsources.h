// Wires the path build into the path component's bloat. The collision polylines
// come from the bloat's scratch collision component; the terrain's samples and the
// props' points come through this table, which the terrain and props layers fill
// when they land. Neutral until then: flat ground over the map rectangle (slope
// class 0), no props, no obstacle placements.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "map/data/mapregistry.h"
#include "path/pathbuild/pathsource.h"
#include "path/pathmap/pathobstacle.h"

struct PathBuildSources {
    // The height samples row by row and the bloat descriptor word (slope class in
    // the top 8 bits, terrain flag in bit 0); false: use the neutral flat ground.
    bool (*terrain)(MapBloatContext* context, uint32_t* width, uint32_t* height, TArray<float>* heights,
                    uint32_t* descriptor);
    // Appends the props' source points and portal lines; owners gets the plane owner list.
    void (*props)(MapBloatContext* context, TArray<PathSourcePoint>* points, TArray<float>* lines,
                  TArray<uint16_t>* owners);
    void (*placements)(MapBloatContext* context, TArray<PathPlacement>* out);
};

// Installs the path build into the path bloat (null sources: the neutral ones).
void PathBuildInstall(const PathBuildSources* sources);
void PathBuildRemove();
