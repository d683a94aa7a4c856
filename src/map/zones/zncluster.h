// Ground-cover cluster models: each ground-cover model's geoset and the place of its
// texture in the one atlas every cluster samples. A model that fails to load draws
// as a 32 x 32 quad with a plain white texture, so a bad file shows as white
// patches rather than holes. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"

struct Terrain;
struct Zones;
struct ZoneMap;

// The quad standing for a ground-cover model that failed to load.
Handle ZnDefaultQuadGeoset();
// A one-level opaque white DXT3 texture of the size (sides multiples of 4).
Handle ZnWhiteTexture(uint32_t width, uint32_t height);
// Loads the referenced definitions' ground-cover models, packs their textures into
// the atlas and fills the map's cluster models; nothing without ground cover.
void ZnBuildClusterModels(Zones* zones);
// (Re)builds the cluster of the 4 x 4-cell block (blockX, blockY) of level 0 (block
// coordinates are cell coordinates / 4) from its cells' placements; a block without
// placements keeps no model. With a terrain the cluster samples the light texture of
// the chunk holding it where the device allows. ZnReleaseCluster closes it.
void ZnBuildCluster(ZoneMap* map, int32_t blockX, int32_t blockY, const Terrain* terrain = nullptr);
void ZnReleaseCluster(ZoneMap* map, int32_t blockX, int32_t blockY);
// Where a cluster's light texture comes from: a new handle to the texture of the
// terrain chunk holding a cell (column from the west edge, row from the north edge),
// or null. The terrain's own unless set; null puts that back.
using ZnLightTextureFn = Handle (*)(const Terrain* terrain, uint32_t column, uint32_t row);
void ZnSetLightTextureSource(ZnLightTextureFn fn);
// Closes every cluster's model, every cluster model's geoset and the atlas.
void ZnReleaseAllClusterModels(ZoneMap* map);
