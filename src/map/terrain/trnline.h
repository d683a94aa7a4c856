// The profile of the drawn terrain surface under a segment on the ground: the 3D
// points where it crosses the edges of the triangles each chunk currently draws,
// from its entry into the terrain to its end. Game thread only (shared scratch).
#pragma once
#include "base/containers/array.h"
#include "base/geom/math.h"

struct Terrain;

// Appends the profile; true when the segment touches the terrain. An output left
// with fewer than 2 points is set to (start, 0) and (end, 0).
bool TrnQueryLine(const Terrain* t, Vec2 start, Vec2 end, TArray<Vec3>* out);
void TrnQueryLineRelease();
