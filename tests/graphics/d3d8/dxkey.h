// Vertex-shader keys for the Direct3D 8 tests: a layout, light counts and fog mode,
// every stage reading its own set, no transforms, no material program.
#pragma once
#include "graphics/d3d8/dxshadasm.h"

inline DxShadKey DxTestKey(uint32_t layout, uint32_t dir, uint32_t point, uint32_t fog = 0) {
    DxShadKey k{};
    k.layout = layout;
    k.dirLights = dir;
    k.pointLights = point;
    k.fogMode = fog;
    for (uint32_t i = 0; i < 7; ++i) k.codes[i] = i;
    k.program = -1;
    return k;
}
