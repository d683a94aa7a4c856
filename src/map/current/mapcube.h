// The current map's environment cube textures as views outside the map ask for them:
// the texture a cube-map sample hands out by selector. Game thread.
#pragma once
#include <cstdint>

#include "graphics/texture/grtexcube.h"

// A new reference to the cube texture of the map's first sample for selector 1 when
// that sample may be handed out; null without a map, a cube map component or such a
// sample.
HGrTextureCube MapGetCubeMapTexture(uint32_t selector);
