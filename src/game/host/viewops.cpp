#include "game/host/viewops.h"

#include <cstring>

namespace {

bool NeutralIsAgentValid(AgentId) { return false; }
float NeutralAgentHeight(AgentId) { return 0.0f; }
void NeutralAgentPosition(AgentId, float* x, float* y, float* z) { *x = *y = *z = 0.0f; }
void NeutralCreateCharacterView(AgentId, uint32_t) {}
void NeutralCreatePlayerView(AgentId, uint32_t, uint32_t) {}
void NeutralDestroyCharacterView(AgentId) {}
void NeutralForgetAgent(AgentId) {}
void NeutralDespawn(AgentId) {}
void NeutralRefreshAgentView(AgentId) {}
void NeutralRefreshAllAgentViews() {}
void NeutralSetAllegiance(AgentId, uint32_t) {}
void NeutralSetAppearanceOverride(AgentId, uint32_t) {}
void NeutralClearAppearanceOverride(AgentId) {}
void NeutralSetCharacterInfo(AgentId, uint32_t, uint32_t) {}
void NeutralSetCharacterSlots(AgentId, bool) {}
void NeutralSetEquipment(AgentId, uint32_t, uint32_t) {}
void NeutralClearEquipment(AgentId, uint32_t) {}
void NeutralSetAura(AgentId, uint32_t, bool) {}
void NeutralFadeOpacity(AgentId, uint32_t, float) {}
void NeutralAnimate(AgentId, uint32_t, bool, uint32_t) {}
void NeutralAnimateLoopEnd(AgentId) {}
void NeutralModelPlaySequence(AgentId, uint32_t, uint32_t) {}
void NeutralModelStopSequence(AgentId, uint32_t) {}
void NeutralModelSetSequencePos(AgentId, uint32_t, float) {}
void NeutralAttachSound(AgentId, HSound) {}
void NeutralDetachSound(AgentId) {}
void NeutralGadgetCreate(AgentId, uint32_t) {}
void NeutralGadgetDestroy(AgentId) {}
void NeutralGadgetActivate(AgentId, uint32_t) {}
void NeutralGadgetDeactivate(AgentId, uint32_t) {}
void NeutralGadgetLaunch(AgentId) {}
void NeutralGadgetPaintSide(AgentId, uint32_t) {}
void NeutralGadgetSetFlag(AgentId, uint32_t) {}
void NeutralGadgetTint(AgentId, uint32_t) {}
void NeutralSelectAgent(AgentId) {}
AgentId NeutralSelectedAgent() { return 0; }
void NeutralHoldSelection() {}
void NeutralSetCameraTarget(AgentId) {}
void NeutralWatchPoint(uint32_t) {}
void NeutralSetModeFlags(uint32_t) {}
void NeutralLeaveCinematic() {}
bool NeutralSteersFacing() { return false; }
void NeutralSelectMusic(uint32_t) {}
void NeutralShowGain(AgentId, uint32_t) {}
void NeutralShowCounter(AgentId, uint32_t, uint32_t) {}
uint32_t NeutralShadowMode() { return 0; }
void NeutralShadowFreeTexture() {}
void NeutralShadowSetQuality(uint32_t) {}
// No queue: the work runs at once.
void NeutralDeferCall(void (*fn)()) {
    if (fn) fn();
}
// No queue: the work runs at once.
void NeutralRunDeferred(void (*fn)()) {
    if (fn) fn();
}
void NeutralCompositeStartup() {}
void NeutralCompositeShutdown() {}
void NeutralCompositeAppearance(const void*, CpsAppearance* out) { std::memset(out, 0, sizeof *out); }

constexpr GameViewOps kNeutral = {
    &NeutralIsAgentValid,
    &NeutralAgentHeight,
    &NeutralAgentPosition,
    &NeutralCreateCharacterView,
    &NeutralCreatePlayerView,
    &NeutralDestroyCharacterView,
    &NeutralForgetAgent,
    &NeutralDespawn,
    &NeutralRefreshAgentView,
    &NeutralRefreshAllAgentViews,
    &NeutralSetAllegiance,
    &NeutralSetAppearanceOverride,
    &NeutralClearAppearanceOverride,
    &NeutralSetCharacterInfo,
    &NeutralSetCharacterSlots,
    &NeutralSetEquipment,
    &NeutralClearEquipment,
    &NeutralSetAura,
    &NeutralFadeOpacity,
    &NeutralAnimate,
    &NeutralAnimateLoopEnd,
    &NeutralModelPlaySequence,
    &NeutralModelStopSequence,
    &NeutralModelSetSequencePos,
    &NeutralAttachSound,
    &NeutralDetachSound,
    &NeutralGadgetCreate,
    &NeutralGadgetDestroy,
    &NeutralGadgetActivate,
    &NeutralGadgetDeactivate,
    &NeutralGadgetLaunch,
    &NeutralGadgetPaintSide,
    &NeutralGadgetSetFlag,
    &NeutralGadgetTint,
    &NeutralSelectAgent,
    &NeutralSelectedAgent,
    &NeutralHoldSelection,
    &NeutralSetCameraTarget,
    &NeutralWatchPoint,
    &NeutralSetModeFlags,
    &NeutralLeaveCinematic,
    &NeutralSteersFacing,
    &NeutralSelectMusic,
    &NeutralShowGain,
    &NeutralShowCounter,
    &NeutralShadowMode,
    &NeutralShadowFreeTexture,
    &NeutralShadowSetQuality,
    &NeutralDeferCall,
    &NeutralRunDeferred,
    &NeutralCompositeStartup,
    &NeutralCompositeShutdown,
    &NeutralCompositeAppearance,
};
GameViewOps g_ops = kNeutral;

}  // namespace

void GameSetViewOps(const GameViewOps* ops) {
    g_ops = kNeutral;
    if (!ops) return;
    if (ops->isAgentValid) g_ops.isAgentValid = ops->isAgentValid;
    if (ops->agentHeight) g_ops.agentHeight = ops->agentHeight;
    if (ops->agentPosition) g_ops.agentPosition = ops->agentPosition;
    if (ops->createCharacterView) g_ops.createCharacterView = ops->createCharacterView;
    if (ops->createPlayerView) g_ops.createPlayerView = ops->createPlayerView;
    if (ops->destroyCharacterView) g_ops.destroyCharacterView = ops->destroyCharacterView;
    if (ops->forgetAgent) g_ops.forgetAgent = ops->forgetAgent;
    if (ops->despawn) g_ops.despawn = ops->despawn;
    if (ops->refreshAgentView) g_ops.refreshAgentView = ops->refreshAgentView;
    if (ops->refreshAllAgentViews) g_ops.refreshAllAgentViews = ops->refreshAllAgentViews;
    if (ops->setAllegiance) g_ops.setAllegiance = ops->setAllegiance;
    if (ops->setAppearanceOverride) g_ops.setAppearanceOverride = ops->setAppearanceOverride;
    if (ops->clearAppearanceOverride) g_ops.clearAppearanceOverride = ops->clearAppearanceOverride;
    if (ops->setCharacterInfo) g_ops.setCharacterInfo = ops->setCharacterInfo;
    if (ops->setCharacterSlots) g_ops.setCharacterSlots = ops->setCharacterSlots;
    if (ops->setEquipment) g_ops.setEquipment = ops->setEquipment;
    if (ops->clearEquipment) g_ops.clearEquipment = ops->clearEquipment;
    if (ops->setAura) g_ops.setAura = ops->setAura;
    if (ops->fadeOpacity) g_ops.fadeOpacity = ops->fadeOpacity;
    if (ops->animate) g_ops.animate = ops->animate;
    if (ops->animateLoopEnd) g_ops.animateLoopEnd = ops->animateLoopEnd;
    if (ops->modelPlaySequence) g_ops.modelPlaySequence = ops->modelPlaySequence;
    if (ops->modelStopSequence) g_ops.modelStopSequence = ops->modelStopSequence;
    if (ops->modelSetSequencePos) g_ops.modelSetSequencePos = ops->modelSetSequencePos;
    if (ops->attachSound) g_ops.attachSound = ops->attachSound;
    if (ops->detachSound) g_ops.detachSound = ops->detachSound;
    if (ops->gadgetCreate) g_ops.gadgetCreate = ops->gadgetCreate;
    if (ops->gadgetDestroy) g_ops.gadgetDestroy = ops->gadgetDestroy;
    if (ops->gadgetActivate) g_ops.gadgetActivate = ops->gadgetActivate;
    if (ops->gadgetDeactivate) g_ops.gadgetDeactivate = ops->gadgetDeactivate;
    if (ops->gadgetLaunch) g_ops.gadgetLaunch = ops->gadgetLaunch;
    if (ops->gadgetPaintSide) g_ops.gadgetPaintSide = ops->gadgetPaintSide;
    if (ops->gadgetSetFlag) g_ops.gadgetSetFlag = ops->gadgetSetFlag;
    if (ops->gadgetTint) g_ops.gadgetTint = ops->gadgetTint;
    if (ops->selectAgent) g_ops.selectAgent = ops->selectAgent;
    if (ops->selectedAgent) g_ops.selectedAgent = ops->selectedAgent;
    if (ops->holdSelection) g_ops.holdSelection = ops->holdSelection;
    if (ops->setCameraTarget) g_ops.setCameraTarget = ops->setCameraTarget;
    if (ops->watchPoint) g_ops.watchPoint = ops->watchPoint;
    if (ops->setModeFlags) g_ops.setModeFlags = ops->setModeFlags;
    if (ops->leaveCinematic) g_ops.leaveCinematic = ops->leaveCinematic;
    if (ops->steersFacing) g_ops.steersFacing = ops->steersFacing;
    if (ops->selectMusic) g_ops.selectMusic = ops->selectMusic;
    if (ops->showGain) g_ops.showGain = ops->showGain;
    if (ops->showCounter) g_ops.showCounter = ops->showCounter;
    if (ops->shadowMode) g_ops.shadowMode = ops->shadowMode;
    if (ops->shadowFreeTexture) g_ops.shadowFreeTexture = ops->shadowFreeTexture;
    if (ops->shadowSetQuality) g_ops.shadowSetQuality = ops->shadowSetQuality;
    if (ops->deferCall) g_ops.deferCall = ops->deferCall;
    if (ops->runDeferred) g_ops.runDeferred = ops->runDeferred;
    if (ops->compositeStartup) g_ops.compositeStartup = ops->compositeStartup;
    if (ops->compositeShutdown) g_ops.compositeShutdown = ops->compositeShutdown;
    if (ops->compositeAppearance) g_ops.compositeAppearance = ops->compositeAppearance;
}

const GameViewOps& GameViews() { return g_ops; }
