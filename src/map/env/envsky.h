// The sky: a dome textured with a base sky and a scrolling cloud layer, on the
// programmed path a horizon layer dome of its own, and a sun billboard, cross-fading
// the two heaviest sky entries of the blend. Built on the first update; materials
// are rebuilt only when the set of entries changes. Owned by the environment; game
// thread only.
#pragma once
#include <cstdint>
#include <string>

#include "base/containers/array.h"
#include "base/containers/hash.h"
#include "base/geom/math.h"
#include "graphics/material/grmatprog.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex.h"
#include "map/env/envsettings.h"

struct Environment;

// A blend entry of the sky and the cloud layers: region index (-1: the default).
struct EnvEntry {
    int32_t key;
    float weight;
};

struct EnvSkyTextureNode {
    std::u16string name;
    HGrTexture texture = nullptr;
    THashLink<EnvSkyTextureNode> link;
};
struct EnvSkyNameEqual {
    bool operator()(const EnvSkyTextureNode& node, const std::u16string& name) const { return node.name == name; }
};

struct EnvSky {
    uint32_t weightIds[2] = {};
    int32_t key = -2;
    uint32_t scrollIds[2] = {};
    uint32_t horizon = 1;
    Environment* env = nullptr;
    float radiusCopy = 0, radius = 0;
    uint32_t hazeId = 0, fogId = 0;
    uint32_t horizonReady = 0;  // the horizon model has a material
    uint32_t initialised = 0;
    HGrModel dome = nullptr;
    HGrModel horizonModel = nullptr;
    HGrMaterialProgram pixel[4] = {};  // dome 1, dome 2, horizon 1, horizon 2 entries
    HGrTexture empty = nullptr;
    THash<EnvSkyTextureNode, EnvSkyNameEqual> cache;
    uint32_t cacheCount = 0;
    float scroll[2] = {0, 1.5707964f};
    TArray<EnvEntry> entries{32};
    HGrModel sunModel = nullptr;
    uint32_t programmed = 0;
    // The dome has the fixed-function material: no programs, or a Direct3D 9 device at
    // shader quality 0, which draws material data by its stages under distance fog.
    uint32_t staged = 1;
    HGrMaterialProgram vertex[2] = {};  // horizon, dome
    // What the last render and weight update sent (read by tests and the drawn check).
    float hazeScale[4] = {};
    float blendWeights[2] = {};
    float horizonScale = 0;

    EnvSky();
    ~EnvSky();
    EnvSky(const EnvSky&) = delete;
    EnvSky& operator=(const EnvSky&) = delete;
};

// Dome geometry: 11 rings x 24 vertices around the origin, up along -z.
constexpr uint32_t EnvDomeRings = 11, EnvDomeRingVertices = 24;
struct EnvSkyVertex {
    Vec3 position;
    uint32_t color;  // argb
    float u, v;
};
static_assert(sizeof(EnvSkyVertex) == 24);
void EnvSkyDomeVertices(float radius, EnvSkyVertex* out);  // 264 vertices
void EnvSkyDomeIndices(uint16_t* out);                     // 10 x 23 x 6 indices
constexpr uint32_t EnvDomeIndexCount = 10 * 23 * 6;

// Adds to the entry with the key or appends one (the sky's and the cloud layers' entries).
void EnvAddEntryWeight(TArray<EnvEntry>* entries, int32_t key, float weight);
inline void EnvSkyAddWeight(EnvSky* sky, int32_t key, float weight) { EnvAddEntryWeight(&sky->entries, key, weight); }
void EnvSkyPreload(EnvSky* sky, const char16_t* name);
void EnvSkyUpdate(EnvSky* sky, float seconds, Environment* env, const EnvSettings& next);
void EnvSkyRender(EnvSky* sky, float horizonSize, float hazeOffset, float hazeFalloff, TArray<void*>* models);
// Sorts by weight, heaviest first; keeps the two heaviest rescaled to sum to 1.
void EnvKeepTwoHeaviest(TArray<EnvEntry>* entries);
// key = (key << 8) | index over the entries, from 0.
int32_t EnvPackKeys(const TArray<EnvEntry>& entries);
// The horizon dome's scale: (min(s, 0.95) + 1) / 2.
inline float EnvSkyHorizonScale(float horizonSize) { return ((horizonSize < 0.95f ? horizonSize : 0.95f) + 1) / 2; }
// (1/f^2 or 1e8 for f = 0, -o, 0, 0).
void EnvSkyHazeScale(float hazeOffset, float hazeFalloff, float out[4]);
