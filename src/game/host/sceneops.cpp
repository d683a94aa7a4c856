/*
 * Holds the process-wide table through which scene, post-processing and sound-option requests are
 * forwarded. It starts as a copy of a constant table of do-nothing functions, so callers can call
 * through GameScene before anything is installed. GameSetSceneOps replaces entries member by
 * member or restores the constant table, and GameScene hands out the live table by reference.
 */
#include "game/host/sceneops.h"
#include "game/host/hostops_internal.h"

namespace {

void NeutralVoid() {}
// Map id 0 is the answer while no map operation is installed.
uint32_t NeutralMapId() { return 0; }
void NeutralEnvFade(uint32_t, uint32_t, float) {}
void NeutralWord(uint32_t) {}
void NeutralPropAnimate(uint32_t, uint32_t, uint32_t) {}
void NeutralPropResetTexture(uint32_t, uint32_t) {}
void NeutralPropTint(uint32_t, const TintRecord&) {}
// The painter is dropped, not stored, so it is not called later, even once a real table is
// installed.
void NeutralPropSetPainter(uint32_t, uint32_t, MapPropPainterFn) {}
void NeutralSetPropPathing(uint32_t, uint32_t, bool) {}
void NeutralSightSetProp(uint32_t, uint32_t, uint32_t) {}
void NeutralBlitCape(void*, const uint32_t*, uint32_t) {}
void NeutralAdjustColor(void*, const TintRecord&) {}
void NeutralSeconds(float) {}
void NeutralPair(float, float) {}
void NeutralColor(uint8_t, uint8_t, uint8_t, float, float) {}
void NeutralSoundOption(uint32_t, uint32_t) {}

// Entries are matched to GameSceneOps by position. Several share one function because only the
// signature matters: NeutralSeconds fills both post fades and also postSetLevel, whose float is a
// level. Swapping two members of equal signature would still compile.
constexpr GameSceneOps kNeutral = {
    &NeutralVoid,           &NeutralVoid,         &NeutralMapId,         &NeutralEnvFade,
    &NeutralWord,           &NeutralPropAnimate,  &NeutralPropResetTexture, &NeutralPropTint,
    &NeutralPropSetPainter, &NeutralSetPropPathing, &NeutralSightSetProp, &NeutralBlitCape,
    &NeutralAdjustColor,    &NeutralSeconds,      &NeutralSeconds,       &NeutralSeconds,
    &NeutralPair,           &NeutralColor,        &NeutralSoundOption,
};
GameSceneOps g_ops = kNeutral;

}  // namespace

// Null restores the neutral table; otherwise each member is passed on together with its neutral
// counterpart, so a new member of GameSceneOps needs a line here as well as an entry in kNeutral.
void GameSetSceneOps(const GameSceneOps* ops) {
    if (!ops) {
        g_ops = kNeutral;
        return;
    }
    HostTakeOp(&g_ops.freezeUpdates, ops->freezeUpdates, kNeutral.freezeUpdates);
    HostTakeOp(&g_ops.thawUpdates, ops->thawUpdates, kNeutral.thawUpdates);
    HostTakeOp(&g_ops.mapId, ops->mapId, kNeutral.mapId);
    HostTakeOp(&g_ops.envFade, ops->envFade, kNeutral.envFade);
    HostTakeOp(&g_ops.setTerrainUpdateMode, ops->setTerrainUpdateMode, kNeutral.setTerrainUpdateMode);
    HostTakeOp(&g_ops.propAnimate, ops->propAnimate, kNeutral.propAnimate);
    HostTakeOp(&g_ops.propResetTexture, ops->propResetTexture, kNeutral.propResetTexture);
    HostTakeOp(&g_ops.propTint, ops->propTint, kNeutral.propTint);
    HostTakeOp(&g_ops.propSetPainter, ops->propSetPainter, kNeutral.propSetPainter);
    HostTakeOp(&g_ops.setPropPathing, ops->setPropPathing, kNeutral.setPropPathing);
    HostTakeOp(&g_ops.sightSetProp, ops->sightSetProp, kNeutral.sightSetProp);
    HostTakeOp(&g_ops.blitCape, ops->blitCape, kNeutral.blitCape);
    HostTakeOp(&g_ops.adjustColor, ops->adjustColor, kNeutral.adjustColor);
    HostTakeOp(&g_ops.postFadeIn, ops->postFadeIn, kNeutral.postFadeIn);
    HostTakeOp(&g_ops.postFadeOut, ops->postFadeOut, kNeutral.postFadeOut);
    HostTakeOp(&g_ops.postSetLevel, ops->postSetLevel, kNeutral.postSetLevel);
    HostTakeOp(&g_ops.postSetPair, ops->postSetPair, kNeutral.postSetPair);
    HostTakeOp(&g_ops.postSetColor, ops->postSetColor, kNeutral.postSetColor);
    HostTakeOp(&g_ops.soundOption, ops->soundOption, kNeutral.soundOption);
}

// The reference is to the live table, so a caller that keeps it sees later installs, while a
// copied function pointer does not.
const GameSceneOps& GameScene() { return g_ops; }
