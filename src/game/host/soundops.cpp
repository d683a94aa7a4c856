#include "game/host/soundops.h"
#include "game/host/hostops_internal.h"

namespace {

HSound NeutralCreate(uint32_t, uint32_t) { return HSoundNone; }
HSound NeutralCreate3d(uint32_t, uint32_t, float, float, float) { return HSoundNone; }
void NeutralStop(HSound, uint32_t) {}
void NeutralSetSoundVolume(HSound, float) {}
void NeutralFade(uint32_t, uint32_t, float) {}
float NeutralGetVolume(uint32_t) { return 1.0f; }
void NeutralSetVolume(uint32_t, float) {}
void NeutralRegister(SndEventFn, uint32_t, void*) {}
void NeutralUnregister(SndEventFn) {}

constexpr GameSoundOps kNeutral = {&NeutralCreate,    &NeutralCreate3d,  &NeutralStop,
                                   &NeutralSetSoundVolume, &NeutralFade, &NeutralGetVolume,
                                   &NeutralSetVolume, &NeutralRegister,  &NeutralUnregister};
GameSoundOps g_ops = kNeutral;

}  // namespace

void GameSetSoundOps(const GameSoundOps* ops) {
    if (!ops) {
        g_ops = kNeutral;
        return;
    }
    HostTakeOp(&g_ops.create, ops->create, kNeutral.create);
    HostTakeOp(&g_ops.create3d, ops->create3d, kNeutral.create3d);
    HostTakeOp(&g_ops.stop, ops->stop, kNeutral.stop);
    HostTakeOp(&g_ops.setSoundVolume, ops->setSoundVolume, kNeutral.setSoundVolume);
    HostTakeOp(&g_ops.fadeVolume, ops->fadeVolume, kNeutral.fadeVolume);
    HostTakeOp(&g_ops.getVolume, ops->getVolume, kNeutral.getVolume);
    HostTakeOp(&g_ops.setVolume, ops->setVolume, kNeutral.setVolume);
    HostTakeOp(&g_ops.registerEventHandler, ops->registerEventHandler, kNeutral.registerEventHandler);
    HostTakeOp(&g_ops.unregisterEventHandler, ops->unregisterEventHandler, kNeutral.unregisterEventHandler);
}

const GameSoundOps& GameSound() { return g_ops; }
