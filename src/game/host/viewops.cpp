/*
 * Gives game code one table for everything it asks of agent views, gadgets, selection, shadows and
 * composites, usable with or without a view layer present. Neutral functions ignore commands,
 * answer queries with fixed values and run deferred work on the spot. GameSetViewOps rebuilds the
 * live table from the neutral one plus the members supplied, and GameViews exposes it by
 * reference. The neutral table and the live one are private to this file, so their names do not
 * clash with the same names used for the scene operations.
 */
#include "game/host/viewops.h"
#include "game/host/hostops_internal.h"

#include <cstring>

namespace {

// No agent counts as valid, which lets callers tell a missing view from one whose height or
// position really is zero.
bool NeutralIsAgentValid(AgentId) { return false; }
float NeutralAgentHeight(AgentId) { return 0.0f; }
// All three outputs are written, so callers never read uninitialised coordinates; none of the
// pointers may be null.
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
// The sound id is dropped without being stopped or kept, so a sound attached here is not tied to
// the agent.
void NeutralAttachSound(AgentId, GameSoundId) {}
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
// Agent 0 stands for no selection. An earlier neutral selectAgent does not change this, because it
// stores nothing.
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
    // The call has finished before deferCall returns, so a caller must have its state ready
    // beforehand. Work that defers more work runs it nested, inside itself, not afterwards. A null
    // function is skipped.
    if (fn) fn();
}
// No queue: the work runs at once.
void NeutralRunDeferred(void (*fn)()) {
    // Same immediate behaviour as NeutralDeferCall; neither has a list of pending calls, so
    // nothing is left over when a real table replaces them.
    if (fn) fn();
}
void NeutralCompositeStartup() {}
void NeutralCompositeShutdown() {}
// Clears the whole record, 17 words of 4 bytes, 68 in all, because sizeof *out measures the record
// and not the pointer. The handle is not looked at, and out must not be null.
void NeutralCompositeAppearance(const void*, CpsAppearance* out) { std::memset(out, 0, sizeof *out); }
// Drops the operation whatever its code is, without reading the words, so nothing is kept for a
// view created later.
void NeutralCharUpdate(uint32_t, AgentId, const uint32_t*, uint32_t) {}

// The order must follow the members of GameViewOps exactly. Many entries share a signature, such
// as the ones taking only an AgentId, so a swapped pair compiles and silently misroutes calls. An
// entry missing at the end would leave a null pointer in the table, which would then crash when
// called.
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
    &NeutralCharUpdate,
};
// Copied from a constant expression, so the table is already filled before any dynamic initialiser
// runs, and code called that early can use it.
GameViewOps g_ops = kNeutral;

}  // namespace

// Replaces the whole table rather than merging: members set by an earlier install do not survive a
// later one that leaves them null. This differs from GameSetSocialOps, where they do.
void GameSetViewOps(const GameViewOps* ops) {
    // Resetting first covers both the null case and the members left null. It also means ops must
    // not point at the table returned by GameViews, since its entries would be wiped before they
    // are read below.
    g_ops = kNeutral;
    if (!ops) return;
    // One line per member, each pairing the same name in all three tables. A member added to
    // GameViewOps but not listed here would stay neutral whatever the views install.
    HostTakeOp(&g_ops.isAgentValid, ops->isAgentValid, kNeutral.isAgentValid);
    HostTakeOp(&g_ops.agentHeight, ops->agentHeight, kNeutral.agentHeight);
    HostTakeOp(&g_ops.agentPosition, ops->agentPosition, kNeutral.agentPosition);
    HostTakeOp(&g_ops.createCharacterView, ops->createCharacterView, kNeutral.createCharacterView);
    HostTakeOp(&g_ops.createPlayerView, ops->createPlayerView, kNeutral.createPlayerView);
    HostTakeOp(&g_ops.destroyCharacterView, ops->destroyCharacterView, kNeutral.destroyCharacterView);
    HostTakeOp(&g_ops.forgetAgent, ops->forgetAgent, kNeutral.forgetAgent);
    HostTakeOp(&g_ops.despawn, ops->despawn, kNeutral.despawn);
    HostTakeOp(&g_ops.refreshAgentView, ops->refreshAgentView, kNeutral.refreshAgentView);
    HostTakeOp(&g_ops.refreshAllAgentViews, ops->refreshAllAgentViews, kNeutral.refreshAllAgentViews);
    HostTakeOp(&g_ops.setAllegiance, ops->setAllegiance, kNeutral.setAllegiance);
    HostTakeOp(&g_ops.setAppearanceOverride, ops->setAppearanceOverride, kNeutral.setAppearanceOverride);
    HostTakeOp(&g_ops.clearAppearanceOverride, ops->clearAppearanceOverride, kNeutral.clearAppearanceOverride);
    HostTakeOp(&g_ops.setCharacterInfo, ops->setCharacterInfo, kNeutral.setCharacterInfo);
    HostTakeOp(&g_ops.setCharacterSlots, ops->setCharacterSlots, kNeutral.setCharacterSlots);
    HostTakeOp(&g_ops.setEquipment, ops->setEquipment, kNeutral.setEquipment);
    HostTakeOp(&g_ops.clearEquipment, ops->clearEquipment, kNeutral.clearEquipment);
    HostTakeOp(&g_ops.setAura, ops->setAura, kNeutral.setAura);
    HostTakeOp(&g_ops.fadeOpacity, ops->fadeOpacity, kNeutral.fadeOpacity);
    HostTakeOp(&g_ops.animate, ops->animate, kNeutral.animate);
    HostTakeOp(&g_ops.animateLoopEnd, ops->animateLoopEnd, kNeutral.animateLoopEnd);
    HostTakeOp(&g_ops.modelPlaySequence, ops->modelPlaySequence, kNeutral.modelPlaySequence);
    HostTakeOp(&g_ops.modelStopSequence, ops->modelStopSequence, kNeutral.modelStopSequence);
    HostTakeOp(&g_ops.modelSetSequencePos, ops->modelSetSequencePos, kNeutral.modelSetSequencePos);
    HostTakeOp(&g_ops.attachSound, ops->attachSound, kNeutral.attachSound);
    HostTakeOp(&g_ops.detachSound, ops->detachSound, kNeutral.detachSound);
    HostTakeOp(&g_ops.gadgetCreate, ops->gadgetCreate, kNeutral.gadgetCreate);
    HostTakeOp(&g_ops.gadgetDestroy, ops->gadgetDestroy, kNeutral.gadgetDestroy);
    HostTakeOp(&g_ops.gadgetActivate, ops->gadgetActivate, kNeutral.gadgetActivate);
    HostTakeOp(&g_ops.gadgetDeactivate, ops->gadgetDeactivate, kNeutral.gadgetDeactivate);
    HostTakeOp(&g_ops.gadgetLaunch, ops->gadgetLaunch, kNeutral.gadgetLaunch);
    HostTakeOp(&g_ops.gadgetPaintSide, ops->gadgetPaintSide, kNeutral.gadgetPaintSide);
    HostTakeOp(&g_ops.gadgetSetFlag, ops->gadgetSetFlag, kNeutral.gadgetSetFlag);
    HostTakeOp(&g_ops.gadgetTint, ops->gadgetTint, kNeutral.gadgetTint);
    HostTakeOp(&g_ops.selectAgent, ops->selectAgent, kNeutral.selectAgent);
    HostTakeOp(&g_ops.selectedAgent, ops->selectedAgent, kNeutral.selectedAgent);
    HostTakeOp(&g_ops.holdSelection, ops->holdSelection, kNeutral.holdSelection);
    HostTakeOp(&g_ops.setCameraTarget, ops->setCameraTarget, kNeutral.setCameraTarget);
    HostTakeOp(&g_ops.watchPoint, ops->watchPoint, kNeutral.watchPoint);
    HostTakeOp(&g_ops.setModeFlags, ops->setModeFlags, kNeutral.setModeFlags);
    HostTakeOp(&g_ops.leaveCinematic, ops->leaveCinematic, kNeutral.leaveCinematic);
    HostTakeOp(&g_ops.steersFacing, ops->steersFacing, kNeutral.steersFacing);
    HostTakeOp(&g_ops.selectMusic, ops->selectMusic, kNeutral.selectMusic);
    HostTakeOp(&g_ops.showGain, ops->showGain, kNeutral.showGain);
    HostTakeOp(&g_ops.showCounter, ops->showCounter, kNeutral.showCounter);
    HostTakeOp(&g_ops.shadowMode, ops->shadowMode, kNeutral.shadowMode);
    HostTakeOp(&g_ops.shadowFreeTexture, ops->shadowFreeTexture, kNeutral.shadowFreeTexture);
    HostTakeOp(&g_ops.shadowSetQuality, ops->shadowSetQuality, kNeutral.shadowSetQuality);
    // A real deferCall may run the work later, unlike the neutral one, so callers must not depend
    // on either timing. Install it together with runDeferred, otherwise one of the pair queues
    // while the other still runs at once.
    HostTakeOp(&g_ops.deferCall, ops->deferCall, kNeutral.deferCall);
    HostTakeOp(&g_ops.runDeferred, ops->runDeferred, kNeutral.runDeferred);
    HostTakeOp(&g_ops.compositeStartup, ops->compositeStartup, kNeutral.compositeStartup);
    HostTakeOp(&g_ops.compositeShutdown, ops->compositeShutdown, kNeutral.compositeShutdown);
    HostTakeOp(&g_ops.compositeAppearance, ops->compositeAppearance, kNeutral.compositeAppearance);
    HostTakeOp(&g_ops.charUpdate, ops->charUpdate, kNeutral.charUpdate);
}

// Returns the live table, not a snapshot: a later GameSetViewOps shows through a reference already
// held. Callers should fetch function pointers at the time of the call instead of storing them.
const GameViewOps& GameViews() { return g_ops; }
