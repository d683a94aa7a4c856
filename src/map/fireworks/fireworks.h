// Fireworks: a show of stars and rockets bursting into coloured spheres and rings,
// drawn as four particle layers (one dynamic buffer and material each, the four parts
// of one model) and lighting the scene through one directional light while a chosen
// particle lives. The environment starts, updates, draws and stops a show through its
// host table (FwInstallEnvMembers). Game thread only; the live-effect count and the
// 15-bit generator are program-wide.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"

struct FwShow;

struct FwParticle {
    Vec3 position, velocity, acceleration;
    float age, lifetime;
    float size0, size1;
    uint32_t color;  // 0xAARRGGBB
    uint32_t light;  // 1: drives the show's light
    float fadeIn, hold;  // fractions of the lifetime
};

class FwEffect {
public:
    explicit FwEffect(FwShow* show);
    virtual ~FwEffect();
    FwEffect(const FwEffect&) = delete;
    FwEffect& operator=(const FwEffect&) = delete;
    // False: the show deletes the effect now.
    virtual bool Update(float dt) = 0;

protected:
    FwShow* show_;
};

inline constexpr uint32_t kFwLayers = 4;
inline constexpr uint32_t kFwMaxEffects = 20;  // an effect is kept only below this count
inline constexpr uint32_t kFwSpawners = 3;

struct FwShow {
    Handle buffers[kFwLayers] = {};
    Handle model = nullptr;
    TArray<FwEffect*> effects{8};  // oldest first
    float timers[kFwSpawners] = {};
    TArray<FwParticle> layers[kFwLayers]{TArray<FwParticle>(3), TArray<FwParticle>(3), TArray<FwParticle>(3),
                                         TArray<FwParticle>(3)};
    Handle light = nullptr;
    bool lightTaken = false;
    void* sound = nullptr;
    uint32_t colorSet = 0;  // non-zero: the first burst colour set
    Vec3 boxMin[kFwLayers]{}, boxMax[kFwLayers]{};
};

// Textures of layers 0..3 and a sound (archive file-id name or null).
FwShow* FwCreate(const char16_t* const textures[4], const char16_t* sound, uint32_t colorSet);
void FwDestroy(FwShow* show);
void FwUpdate(FwShow* show, float dt, const Vec3& eye, const Vec3& direction);
void FwCollectModel(FwShow* show, TArray<void*>* models);

// The pieces of a show, for the effects and the tests.
void FwAddEffect(FwShow* show, FwEffect* effect);
void FwAddParticle(FwShow* show, uint32_t layer, const FwParticle& particle, bool wantsLight);
FwEffect* FwNewStar(FwShow* show);
FwEffect* FwNewRingRocket(FwShow* show);
FwEffect* FwNewBurstRocket(FwShow* show);
uint32_t FwLiveEffects();
// The strength of a particle at t (its age over its lifetime, 0..1).
float FwStrength(float t, float fadeIn, float hold);
// The burst colour of set index 0..5 (flag non-zero: the first set).
uint32_t FwBurstColor(uint32_t colorSet, uint32_t index);
Vec3 FwSkyPoint();
Vec3 FwRandomDir();
// The quad axes for a view direction (halved); straight up or down gives R = (1, 0, 0).
void FwQuadAxes(const Vec3& direction, Vec3* right, Vec3* up);

// The program's 15-bit generator (0..32767) behind the random directions and colours.
void FwRandSeed(uint32_t seed);
uint32_t FwRand15();

// The environment's show members of its host table.
void FwInstallEnvMembers();
void FwRemoveEnvMembers();
