// What the environment asks of layers it does not own: the models' wind, the
// fireworks show, the water component and the terrain's heights (for the cloud
// alpha textures). One table the program installs; members left null keep the
// neutral behaviour written beside each. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "map/env/envsettings.h"

// What the water is given each frame.
struct EnvWaterParams {
    float level, radius, amplitude, patternScale, bumpStrength, bumpScroll, colorScale, colorScroll, fresnel,
        specular, projection;
    Vec2 wind;  // horizontal unit vector
    EnvColor4 color1, color2;
};

struct EnvHostOps {
    // ModelSetWind (neutral: nothing).
    void (*setWind)(const Vec3& wind);
    // The fireworks show from five file names and a variant (neutral: no show, null).
    void* (*showCreate)(const char16_t* const names[5], int32_t variant);
    void (*showDestroy)(void* show);
    void (*showUpdate)(void* show, const Vec3& focus, float seconds, const Vec3& direction);
    void (*showRender)(void* show, TArray<void*>* models);
    // The water's textures (an empty name for none) and its per-frame update, which
    // answers whether a reflection is needed (neutral: nothing, no reflection).
    void (*waterSetColorTexture)(void* water, const char16_t* name);
    void (*waterSetBumpTexture)(void* water, const char16_t* name);
    uint32_t (*waterUpdate)(void* water, const Vec3& focus, float seconds, const Vec3& sunDirection,
                            EnvColor specular, const EnvWaterParams& params);
    // The terrain's whole cell rectangle {x0, y0, x1, y1} (end exclusive) and the
    // height z of one cell (neutral: no terrain heights, so no cloud alpha textures).
    bool (*terrainCellRect)(void* terrain, int32_t rect[4]);
    float (*terrainHeight)(void* terrain, int32_t x, int32_t y);
};

// Null restores the neutral table whole; the table must outlive its use.
void EnvSetHostOps(const EnvHostOps* ops);
const EnvHostOps& EnvHost();
