// Finding the trapezoid that holds a position: the exact walk of the search
// structure, and the tolerant walk that also looks 50 units either side of every
// splitting line. Both walk with the component's stack and stop at 50000 steps,
// since the structure comes from a file.
#pragma once
#include "path/pathmap/pathmap.h"

PathTrapezoid* FindTrapezoid(PathComponent* path, const PathPosition& pos);
PathTrapezoid* FindBufferTrapezoid(PathComponent* path, const PathPosition& pos);
PathTrapezoid* PathLocate(PathComponent* path, const PathPosition& pos, bool* byBuffer);
PathTrapezoid* PathLocateProject(PathComponent* path, const PathPosition& in, PathPosition* out);
bool PathTrapezoidContains(float x, float y, const PathTrapezoid& t);
float PathTrapezoidDistanceSq(float x, float y, const PathTrapezoid& t);
void PathProjectIntoTrapezoid(float x, float y, const PathTrapezoid& t, float* outX, float* outY);
