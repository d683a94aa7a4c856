/*
 * Routes sound requests through a single table that is silent until GameSetSoundOps installs real
 * functions. Callers reach it through GameSound; the neutral entries keep no state, so nothing
 * requested before the install is replayed afterwards.
 */
#include "game/host/soundops.h"
#include "game/host/hostops_internal.h"

namespace {

// Callers get the same id, 0, as for no sound, and may hand it back to stop or setSoundVolume,
// whose neutral versions ignore it.
GameSoundId NeutralCreate(uint32_t, uint32_t) { return GameSoundNone; }
GameSoundId NeutralCreate3d(uint32_t, uint32_t, float, float, float) { return GameSoundNone; }
void NeutralStop(GameSoundId, uint32_t) {}
void NeutralSetSoundVolume(GameSoundId, float) {}
void NeutralFade(uint32_t, uint32_t, float) {}
// Full volume for any group, even after a neutral setVolume or fadeVolume, since neither stores
// its level.
float NeutralGetVolume(uint32_t) { return 1.0f; }
void NeutralSetVolume(uint32_t, float) {}
// The handler is not remembered: one registered now must be registered again after a real table is
// installed to receive events.
void NeutralRegister(SndEventFn, uint32_t, void*) {}
void NeutralUnregister(SndEventFn) {}

constexpr GameSoundOps kSoundNeutral = {&NeutralCreate,    &NeutralCreate3d,  &NeutralStop,
                                   &NeutralSetSoundVolume, &NeutralFade, &NeutralGetVolume,
                                   &NeutralSetVolume, &NeutralRegister,  &NeutralUnregister};
GameSoundOps g_soundOps = kSoundNeutral;

}  // namespace

// Null puts the silent table back but stops no sound and unregisters no handler in the table being
// replaced.
void GameSetSoundOps(const GameSoundOps* ops) {
    if (!ops) {
        g_soundOps = kSoundNeutral;
        return;
    }
    HostTakeOp(&g_soundOps.create, ops->create, kSoundNeutral.create);
    HostTakeOp(&g_soundOps.create3d, ops->create3d, kSoundNeutral.create3d);
    HostTakeOp(&g_soundOps.stop, ops->stop, kSoundNeutral.stop);
    HostTakeOp(&g_soundOps.setSoundVolume, ops->setSoundVolume, kSoundNeutral.setSoundVolume);
    HostTakeOp(&g_soundOps.fadeVolume, ops->fadeVolume, kSoundNeutral.fadeVolume);
    HostTakeOp(&g_soundOps.getVolume, ops->getVolume, kSoundNeutral.getVolume);
    HostTakeOp(&g_soundOps.setVolume, ops->setVolume, kSoundNeutral.setVolume);
    HostTakeOp(&g_soundOps.registerEventHandler, ops->registerEventHandler, kSoundNeutral.registerEventHandler);
    HostTakeOp(&g_soundOps.unregisterEventHandler, ops->unregisterEventHandler, kSoundNeutral.unregisterEventHandler);
}

const GameSoundOps& GameSound() { return g_soundOps; }
