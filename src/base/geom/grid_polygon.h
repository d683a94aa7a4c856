// Small polygon tests of the environment code: the winding number of a point
// about a closed polygon, point-in-polygon, and the centre and radius of a point
// set. Pure functions of their arguments; safe on any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"

// vertices holds edgeCount + 1 points, the last equal to the first. A point whose
// cross value with an edge is below 1 in size lies on that edge's line and the
// edge adds nothing.
int PolygonWinding(Vec2 point, const Vec2* vertices, uint32_t edgeCount);
// The polygon is implicitly closed; an empty polygon is a programmer error (fatal).
bool PointInPolygon(Vec2 point, const TArray<Vec2>& polygon);
// The mean of the points and the largest squared distance of a point to it.
// The set must not be empty (fatal).
void PointSetBounds(const Vec2* points, uint32_t count, Vec2* centre, float* radiusSq);
