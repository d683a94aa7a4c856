/*
 * Keeps the one model-operations table in a file-private global, filled by GameSetModelOps and
 * read through GameModels, starting with a preload that does nothing.
 */
#include "game/host/modelops.h"

#include "game/host/hostops_internal.h"

namespace {

void NeutralPreload(const char16_t*) {}

constexpr GameModelOps kModelNeutral = {&NeutralPreload};
GameModelOps g_modelOps = kModelNeutral;

}  // namespace

void GameSetModelOps(const GameModelOps* ops) {
    if (!ops) {
        g_modelOps = kModelNeutral;
        return;
    }
    HostTakeOp(&g_modelOps.preload, ops->preload, kModelNeutral.preload);
}

const GameModelOps& GameModels() { return g_modelOps; }
