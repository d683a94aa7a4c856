// The segment BSP of one plane build: clips each new segment against the segments
// already in, giving the split points where it meets them (flag 1: a new vertex
// there) and the span that is not already covered by collinear segments, then adds
// it. Lives for one plane build.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "path/pathbuild/pathsource.h"

struct PathBspSplit {
    double t;
    uint32_t flag;
};

struct PathBsp;

PathBsp* PathBspCreate(uint16_t plane);
void PathBspDestroy(PathBsp* bsp);
// splits comes back empty when the segment lies wholly on earlier ones (it is then
// not added), else with at least two entries in increasing t.
void PathBspClip(PathBsp* bsp, const PathBuildSegment& segment, PathBuildSegment* clipped,
                 TArray<PathBspSplit>* splits);
// After a clip: whether the point at t along the clipped segment's source lies
// strictly inside a stretch of an earlier collinear segment (a piece there is a wall
// the map already holds).
bool PathBspCovered(const PathBsp* bsp, double t);
