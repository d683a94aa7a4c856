#include "agentview/char/avcharwater.h"

#include <cmath>

#include "agentview/char/avcharfeedback.h"
#include "agentview/ghost/avghost.h"
#include "agentview/mapops/avmapops.h"

namespace {

// Feet this far below the surface count as below the water line.
constexpr float kCharWaterLineDepth = 24.0f;
constexpr uint32_t kCharWaterMovingBit = 0x8;

}  // namespace

uint32_t CharWaterSplashModel(uint32_t kind) {
    static const uint32_t models[4] = {0, 43043, 74047, 0};
    return kind < 4 ? models[kind] : 0u;
}

uint32_t CharWaterRippleModel(uint32_t kind) {
    static const uint32_t models[4] = {0, 42631, 74046, 143790};
    return kind < 4 ? models[kind] : 0u;
}

void CharViewWater(CharView* v) {
    // Until the view has found its ground its height is a placeholder (0), which would
    // read as under water wherever the surface lies above 0: a spawn would splash.
    if (!PathPositionIsSet(v->cache)) return;
    const float w = AvMap().waterLevel();
    // z grows downward: feet below the surface have the greater z.
    if (v->pos.z > w + kCharWaterLineDepth)
        v->stateFlags |= CharViewUnderWater;
    else
        v->stateFlags &= ~CharViewUnderWater;
    if (v->pos.z <= w) {
        if (v->stateFlags & CharViewInWater) {
            v->stateFlags &= ~CharViewInWater;
            CharViewEndWaterGhost(v);
        }
        return;
    }
    if (v->stateFlags & CharViewInWater) return;
    v->stateFlags |= CharViewInWater;
    if (!(v->stateFlags & CharViewFocus)) return;
    const uint32_t kind = AvMap().waterKind();
    if (const uint32_t splash = CharWaterSplashModel(kind)) CharPlayEffectModel(v->agent, splash, v->agent, true);
    if (const uint32_t ripple = CharWaterRippleModel(kind)) {
        const uint32_t sequence = (v->animFlags & kCharWaterMovingBit) ? CharWaterMoving : CharWaterStanding;
        CharPlayEffectSequence(v->agent, ripple, v->agent, sequence, INFINITY, AvGhostOnWater, true);
    }
}

void CharViewWaterMotion(CharView* v, bool moving) {
    if (!(v->stateFlags & CharViewInWater)) return;
    if (AvGhost* ghost = AvGhostFind(v->agent)) AvGhostPlaySequence(ghost, moving ? CharWaterMoving : CharWaterStanding);
}

void CharViewEndWaterGhost(CharView* v) {
    CharPendingDropOnWater(v->agent);
    if (AvGhost* ghost = AvGhostFind(v->agent)) AvGhostEndAfter(ghost, 0.0f);
}
