#include "game/host/modelops.h"

#include "game/host/hostops_internal.h"

namespace {

void NeutralPreload(const char16_t*) {}

constexpr GameModelOps kNeutral = {&NeutralPreload};
GameModelOps g_ops = kNeutral;

}  // namespace

void GameSetModelOps(const GameModelOps* ops) {
    if (!ops) {
        g_ops = kNeutral;
        return;
    }
    HostTakeOp(&g_ops.preload, ops->preload, kNeutral.preload);
}

const GameModelOps& GameModels() { return g_ops; }
