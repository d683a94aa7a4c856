/*
 * Passes the current map's cube map component on to the sample lookup, or null without a map.
 */
#include "map/current/mapcube.h"

#include "map/cubemap/cubemap.h"
#include "map/current/map.h"
#include "map/env/envmap.h"

HGrTextureCube MapGetCubeMapTexture(uint32_t selector) {
    const Map* map = MapGetCurrent();
    if (!map) return nullptr;
    return CubeMapGetSampleTexture(CubeMapOfMap(map), selector);
}
