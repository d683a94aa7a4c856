// What the gadget and cinematic clients ask of the map scene, the post-processing
// stage, the sound options and the texture painter: map props (animation, tint,
// painter, path parts, sight), map updates and environment fades, post-processing
// blends. Until the later subsystems install their table nothing changes on screen,
// the map id reads 0. Game thread only.
#pragma once
#include <cstdint>

#include "text/color/constcolor.h"

// A prop texture painter: paints `texture` for a side key, with the cape when asked.
using MapPropPainterFn = void (*)(void* texture, uint32_t sideKey, bool useCape);

struct GameSceneOps {
    // ---- map ----
    void (*freezeUpdates)();                                                      // MapFreezeUpdates
    void (*thawUpdates)();                                                        // MapThawUpdates
    uint32_t (*mapId)();                                                          // MapGetId
    void (*envFade)(uint32_t tag, uint32_t value, float seconds);                 // MapEnvFade
    void (*setTerrainUpdateMode)(uint32_t mode);                                  // MapSetTerrainUpdateMode
    // ---- map props ----
    void (*propAnimate)(uint32_t propKey, uint32_t animationHash, uint32_t playFlags);  // MapPropAnimate
    void (*propResetTexture)(uint32_t propKey, uint32_t blitId);                 // MapPropResetTexture
    void (*propTint)(uint32_t propKey, const TintRecord& tint);                  // MapPropTint
    void (*propSetPainter)(uint32_t propKey, uint32_t sideKey, MapPropPainterFn painter);  // MapPropSetPainter
    void (*setPropPathing)(uint32_t propKey, uint32_t part, bool enable);        // MapSetPropPathing
    void (*sightSetProp)(uint32_t propKey, uint32_t part, uint32_t state);       // MapSightSetProp
    // ---- textures ----
    void (*blitCape)(void* texture, const uint32_t* cape, uint32_t colorIndex);  // CpsBlitTexture
    void (*adjustColor)(void* texture, const TintRecord& tint);                  // GrTextureAdjustColor
    // ---- post-processing ----
    void (*postFadeIn)(float seconds);                                           // PostProcFadeIn
    void (*postFadeOut)(float seconds);                                          // PostProcFadeOut
    void (*postSetLevel)(float level);                                           // PostProcSetLevel
    void (*postSetPair)(float a, float b);                                       // PostProcSetPair
    void (*postSetColor)(uint8_t r, uint8_t g, uint8_t b, float a1, float a2);   // PostProcSetColor
    // ---- sound options ----
    void (*soundOption)(uint32_t key, uint32_t value);                           // SndSetOption
};

// Members left null keep the neutral behaviour; null restores it whole. The table
// must outlive its use.
void GameSetSceneOps(const GameSceneOps* ops);
const GameSceneOps& GameScene();
