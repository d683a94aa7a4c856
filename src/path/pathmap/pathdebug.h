// The path map's debug display: walls of the ground plane as vertical quads 100 units
// above and below the ground, and each obstacle as a 16-sided column reaching 100
// units into the ground, one model in a solid colour the caller picks. Game thread
// only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/containers/array.h"
#include "path/pathmap/pathmap.h"

struct PathDebugSegment {
    float x0, y0, x1, y1;
};

// The wall segments of a plane: sides without portals, edges without neighbours,
// and the parts of upper edges their upper neighbours leave uncovered.
void PathDebugWallSegments(const PathPlane& plane, std::vector<PathDebugSegment>* out);

// The ground altitude the quads and columns stand on (the current map's, radius 10,
// unless set; null puts that back).
using PathDebugAltitudeFn = float (*)(float x, float y);
void PathSetDebugAltitudeSource(PathDebugAltitudeFn fn);

// A geoset is closed once its index count passes this.
constexpr uint32_t PathDebugIndexLimit = 60000;

// On: builds the display in the colour (ARGB), or recolours the one there is; off
// releases it. Nothing without planes.
void PathShowDebug(PathComponent* path, bool on, const uint32_t* colour);
// Appends the display's model to the list when there is one.
void PathRenderDebug(PathComponent* path, TArray<void*>* models);
