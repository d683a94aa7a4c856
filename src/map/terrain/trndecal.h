// Ground-hugging decal geometry: the terrain's height samples under a disc or a
// four-cornered quad, as a geoset of position and four texture-coordinate sets (each
// the world x, y). A hash of the vertices tells the caller whether the ground under
// the decal changed since its last build, so an unchanged decal keeps its geoset.
// Game thread only.
#pragma once
#include <cstdint>

#include "base/geom/math.h"
#include "base/time/handle.h"

struct Terrain;
using HGrGeoset = Handle;

constexpr uint32_t TrnDecalFormat = 0x0F01;  // position, four sets of two floats
constexpr uint32_t TrnDecalMaxSide = 128;    // samples along a side at most

// Both replace *geoset (closing the old one) and *hash when the geometry changed;
// *changed says which. A decal off the terrain gives no geoset.
void TrnBuildDecalDisc(const Terrain* t, const Circle& disc, HGrGeoset* geoset, uint32_t* hash, bool* changed);
void TrnBuildDecalQuad(const Terrain* t, const Vec2 corners[4], HGrGeoset* geoset, uint32_t* hash, bool* changed);
