#include "game/host/soundops.h"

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

template <class F>
void Take(F* slot, F given, F neutral) {
    *slot = given ? given : neutral;
}

}  // namespace

void GameSetSoundOps(const GameSoundOps* ops) {
    if (!ops) {
        g_ops = kNeutral;
        return;
    }
    Take(&g_ops.create, ops->create, kNeutral.create);
    Take(&g_ops.create3d, ops->create3d, kNeutral.create3d);
    Take(&g_ops.stop, ops->stop, kNeutral.stop);
    Take(&g_ops.setSoundVolume, ops->setSoundVolume, kNeutral.setSoundVolume);
    Take(&g_ops.fadeVolume, ops->fadeVolume, kNeutral.fadeVolume);
    Take(&g_ops.getVolume, ops->getVolume, kNeutral.getVolume);
    Take(&g_ops.setVolume, ops->setVolume, kNeutral.setVolume);
    Take(&g_ops.registerEventHandler, ops->registerEventHandler, kNeutral.registerEventHandler);
    Take(&g_ops.unregisterEventHandler, ops->unregisterEventHandler, kNeutral.unregisterEventHandler);
}

const GameSoundOps& GameSound() { return g_ops; }
