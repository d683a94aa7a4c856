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

// An overlay kept by its caller between calls: the geosets of the last answer and
// its content word. A geoset holds at most 16383 vertices; a larger answer
// spills into further geosets. Close with TrnOverlayClose.
struct TrnOverlay {
    TArray<HGrGeoset> geosets{4};
    uint32_t content = 0;
};
void TrnOverlayClose(TrnOverlay* overlay);

// The drawn triangles under a circle or a quadrilateral (corners clockwise with y
// up); *changed is 0 when the content is unchanged and the geosets were kept.
void TrnQueryGeoCircle(const Terrain* t, Vec2 centre, float radius, TrnOverlay* overlay, uint32_t* changed);
void TrnQueryGeoQuad(const Terrain* t, const Vec2 corners[4], TrnOverlay* overlay, uint32_t* changed);
void TrnQueryGeoRelease();
