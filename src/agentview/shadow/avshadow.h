// Agent shadows: a ground overlay under each character, showing near the camera a
// silhouette of its model drawn from the sun into a pooled 128 x 128 render texture
// and elsewhere a round blob. The quality level sizes the pool; the shadows nearest
// the focus agent hold its textures, and a shadow that gains or loses one fades out,
// swaps and fades back in. Game thread only; shadows live between the module's start
// and stop, each owned by its view through an HShadow handle.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"
#include "game/agent/agtypes.h"

using HShadow = Handle;
using HModel = Handle;
using HGrModel = Handle;
using HGrTexture = Handle;
struct GameViewOps;

// Capability word 19: the device renders shadows into textures.
constexpr uint32_t AvShadowCapRenderTarget = 0x80000;
constexpr uint32_t AvShadowTargetSize = 256;
constexpr uint32_t AvShadowLevelDefault = 2;
constexpr float AvShadowElevationMin = 0.69813174f, AvShadowElevationMax = 1.4835299f;
constexpr float AvShadowBlobTooBig = 150.0f, AvShadowHeightTooBig = 200.0f;
constexpr float AvShadowFadeRate = 4.0f;
constexpr uint32_t AvShadowShrinkFrames = 500;
constexpr uint32_t AvShadowBlobFileId = 9087;
constexpr uint32_t AvShadowOverlayLayer = 10;

struct AvShadowTier {
    uint32_t count, width, height;
};

// Module life (agent-view start and stop). The start also installs the shadow
// members of the game's view table.
void AvShadowStartup();
void AvShadowShutdown();
bool AvShadowIsStarted();
// The 256 x 256 target and the copy model that reduces it into a pool texture.
void AvShadowCreateTexture();
void AvShadowFreeTexture();

// Quality: levels 0..3 (above is fatal); the same level again does nothing.
uint32_t AvShadowSetLevel(uint32_t level);
uint32_t AvShadowGetLevel();
// 1 when the table was taken, 0 when it is the one in use or the device cannot
// render shadows. The table must outlive its use.
uint32_t AvShadowSetQuality(uint32_t tierCount, const AvShadowTier* tiers);
// Fills the shadow members of the game's view table.
void AvShadowFillViewOps(GameViewOps* ops);

// Shadows.
HShadow AvShadowCreate(HModel model, const Vec3& position, bool priority);
void AvShadowSetFade(HShadow shadow, float seconds);
// Per frame: fades, colours and places the overlay and, for a textured shadow, draws
// the silhouette (drawn = 1; the model was then advanced by dt x timeScale).
void AvShadowRender(HShadow shadow, HModel model, const Vec3& position, uint32_t plane, float dt, float timeScale,
                    float cameraDistance, uint32_t* drawn);
// Per frame, by the manager: the ranking around the agent's view and the swaps of
// shadows that finished fading out (and the blob's art, until it has arrived).
void AvShadowRank(AgentId agent);
void AvShadowCompleteSwitches();

// What the tests and the options read.
struct AvShadowInfo {
    int32_t tier, textureIndex, pendingTier;
    bool switching, priority, ranked;
    float fade, fadeRate, extentX, extentZ, distanceSq;
    uint32_t updates;
    Handle overlay;
    float rect[4];  // the patch last given to the overlay
};
AvShadowInfo AvShadowGetInfo(HShadow shadow);
uint32_t AvShadowPoolTextureCount();
HGrTexture AvShadowPoolTexture(uint32_t index);
HGrTexture AvShadowTarget();
uint32_t AvShadowSwitchingCount();
// The light elevation in use (radians) and its cotangent.
float AvShadowElevation();
float AvShadowCotangent();
