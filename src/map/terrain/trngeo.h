// The shape of the terrain surface: the normal of the cell triangle under a point,
// a normal averaged over a radius, and the drawn triangles under a circle or a
// quadrilateral gathered into one overlay geoset (kept while its content hash holds).
// Game thread only; the overlay vertex array is shared and released with a terrain.
#pragma once
#include <cstdint>

#include "base/geom/math.h"
#include "graphics/geom/grgeoset.h"

struct Terrain;

// False (and (0, 0, -1)) for a point off the terrain.
bool TrnQueryNormal(const Terrain* t, Vec2 point, Vec3* normal);
// Radius below 96 (or NaN) gives the point normal.
bool TrnQueryNormalAverage(const Terrain* t, Vec2 point, float radius, Vec3* normal);

// The overlay queries: *geoset and *content are the caller's from the last call;
// *changed says whether the geoset was replaced (or dropped). More triangles than
// one geoset holds spill into further geosets in extra (may be null: then dropped).
void TrnQueryGeoCircle(const Terrain* t, Vec2 centre, float radius, HGrGeoset* geoset, uint32_t* content,
                       uint32_t* changed);
void TrnQueryGeoQuad(const Terrain* t, const Vec2 corners[4], HGrGeoset* geoset, uint32_t* content, uint32_t* changed);
void TrnQueryGeoRelease();
