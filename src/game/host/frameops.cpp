/*
 * Keeps the notification hook, which does nothing until one is installed; installing null, or a
 * table without it, silences notifications again.
 */
#include "game/host/frameops.h"

namespace {

void NeutralNotify(uint32_t, const void*) {}

constexpr GameFrameOps kNeutral = {&NeutralNotify};
GameFrameOps g_ops = kNeutral;

}  // namespace

void GameSetFrameOps(const GameFrameOps* ops) {
    g_ops = kNeutral;
    if (ops && ops->notify) g_ops.notify = ops->notify;
}

const GameFrameOps& GameFrame() { return g_ops; }
