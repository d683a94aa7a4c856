/*
 * Keeps the two function tables through which map code reaches the engine and the sound system.
 * Both start out filled with neutral functions, so map code can run without a host: creators
 * return null, mode and suspension calls are recorded in a readable state, and the others do
 * nothing. A setter rebuilds its table from the neutral one and then takes over the host's
 * members.
 */
#include "map/host/mapengine.h"
#include "map/host/mapops_internal.h"

namespace {

MapEngineNeutralState g_state;

void SetLightMode(bool on) { g_state.lightMode = on; }
void ViewChanged(const Vec3&, const Vec3&) {}
// The argument is a change, not a value, so requests can nest: +1, +1, -1 leaves 1 outstanding.
// The two suspend functions below count the same way.
void FullDetail(int32_t d) { g_state.fullDetail += d; }
void SuspendImpostors(int32_t d) { g_state.impostorsSuspended += d; }
void SuspendTextureWait(int32_t d) { g_state.textureWaitSuspended += d; }
void DevRestore() {}
void PostProc(uint32_t, void* const*, bool, uint32_t) {}
void* LightCreate(uint32_t, float) { return nullptr; }
void LightApply(void*, uint32_t, float, const Vec3&, float, float) {}
void LightClose(void*) {}

void StopAll(uint32_t) {}
void SetListener(const Vec3&, const Vec3&) {}
void Update() {}
// Callers have to accept null as having no sound; FwDestroy, for one, then skips stop and release.
void* SoundCreate(const char16_t*, uint32_t) { return nullptr; }
void SoundVolume(void*, float) {}
void SoundStop(void*, uint32_t) {}
void SoundRelease(void*) {}

constexpr MapEngineOps kEngine = {&SetLightMode, &ViewChanged, &FullDetail, &SuspendImpostors,
                                  &SuspendTextureWait, &DevRestore, &PostProc, &LightCreate,
                                  &LightApply, &LightClose};
constexpr MapSoundOps kSound = {&StopAll, &SetListener, &Update, &SoundCreate, &SoundVolume, &SoundStop, &SoundRelease};

MapEngineOps g_engine = kEngine;
MapSoundOps g_sound = kSound;

}  // namespace

void MapSetEngineOps(const MapEngineOps* ops) {
    // Starting from the neutral table means nothing from an earlier host lingers, and a null
    // argument simply disconnects the host.
    g_engine = kEngine;
    if (!ops) return;
    MapTakeOp(&g_engine.setLightMode, ops->setLightMode, kEngine.setLightMode);
    MapTakeOp(&g_engine.viewChanged, ops->viewChanged, kEngine.viewChanged);
    MapTakeOp(&g_engine.forceFullDetail, ops->forceFullDetail, kEngine.forceFullDetail);
    MapTakeOp(&g_engine.suspendImpostors, ops->suspendImpostors, kEngine.suspendImpostors);
    MapTakeOp(&g_engine.suspendTextureWait, ops->suspendTextureWait, kEngine.suspendTextureWait);
    MapTakeOp(&g_engine.devRestore, ops->devRestore, kEngine.devRestore);
    MapTakeOp(&g_engine.postProcRender, ops->postProcRender, kEngine.postProcRender);
    MapTakeOp(&g_engine.lightCreate, ops->lightCreate, kEngine.lightCreate);
    MapTakeOp(&g_engine.lightApply, ops->lightApply, kEngine.lightApply);
    MapTakeOp(&g_engine.lightClose, ops->lightClose, kEngine.lightClose);
}

// Sounds should be released before the table is swapped, since callers look it up at each call and
// a later stop or release would go to the new functions.
void MapSetSoundOps(const MapSoundOps* ops) {
    g_sound = kSound;
    if (!ops) return;
    MapTakeOp(&g_sound.stopAll, ops->stopAll, kSound.stopAll);
    MapTakeOp(&g_sound.setListener, ops->setListener, kSound.setListener);
    MapTakeOp(&g_sound.update, ops->update, kSound.update);
    MapTakeOp(&g_sound.create, ops->create, kSound.create);
    MapTakeOp(&g_sound.setVolume, ops->setVolume, kSound.setVolume);
    MapTakeOp(&g_sound.stop, ops->stop, kSound.stop);
    MapTakeOp(&g_sound.release, ops->release, kSound.release);
}

// The reference is to the live table, so one that is held shows later changes by the setter.
const MapEngineOps& MapEngine() { return g_engine; }
const MapSoundOps& MapSound() { return g_sound; }
const MapEngineNeutralState& MapEngineNeutral() { return g_state; }
// Clears only the recorded state; the installed tables stay as they are.
void MapEngineNeutralReset() { g_state = {}; }
