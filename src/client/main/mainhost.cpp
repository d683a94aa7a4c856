#include "client/main/mainhost.h"

namespace {

uint32_t NeutralUiStart(LogReader**, const StartupConfig*) { return 0; }
void NeutralVoid() {}
void NeutralFlag(bool) {}
void NeutralWord(uint32_t) {}
void NeutralPair(uint32_t, uint32_t) {}

constexpr MainHostOps kNeutral = {
    &NeutralVoid,    &NeutralVoid,
    &NeutralUiStart, &NeutralVoid, &NeutralVoid, &NeutralFlag, &NeutralVoid, &NeutralVoid,
    &NeutralVoid,    &NeutralWord, &NeutralVoid, &NeutralWord, &NeutralPair, &NeutralWord,
    &NeutralWord,    &NeutralWord, &NeutralVoid, &NeutralWord, &NeutralVoid,
};
MainHostOps g_ops = kNeutral;

// An installed table may leave members null: those keep the neutral behaviour.
template <class F>
void Take(F* slot, F given, F neutral) {
    *slot = given ? given : neutral;
}

}  // namespace

void MainSetHostOps(const MainHostOps* ops) {
    if (!ops) {
        g_ops = kNeutral;
        return;
    }
    Take(&g_ops.windowsStartup, ops->windowsStartup, kNeutral.windowsStartup);
    Take(&g_ops.windowsShutdown, ops->windowsShutdown, kNeutral.windowsShutdown);
    Take(&g_ops.uiStart, ops->uiStart, kNeutral.uiStart);
    Take(&g_ops.uiCreateRoot, ops->uiCreateRoot, kNeutral.uiCreateRoot);
    Take(&g_ops.uiShutdown, ops->uiShutdown, kNeutral.uiShutdown);
    Take(&g_ops.agRemoveAll, ops->agRemoveAll, kNeutral.agRemoveAll);
    Take(&g_ops.cpsStartup, ops->cpsStartup, kNeutral.cpsStartup);
    Take(&g_ops.cpsShutdown, ops->cpsShutdown, kNeutral.cpsShutdown);
    Take(&g_ops.modelKeepSharedData, ops->modelKeepSharedData, kNeutral.modelKeepSharedData);
    Take(&g_ops.modelSuspendImpostors, ops->modelSuspendImpostors, kNeutral.modelSuspendImpostors);
    Take(&g_ops.modelShutdown, ops->modelShutdown, kNeutral.modelShutdown);
    Take(&g_ops.sndSetOutput, ops->sndSetOutput, kNeutral.sndSetOutput);
    Take(&g_ops.sndSetOption, ops->sndSetOption, kNeutral.sndSetOption);
    Take(&g_ops.sndLoadCategories, ops->sndLoadCategories, kNeutral.sndLoadCategories);
    Take(&g_ops.sndLoadEax, ops->sndLoadEax, kNeutral.sndLoadEax);
    Take(&g_ops.sndInitialize, ops->sndInitialize, kNeutral.sndInitialize);
    Take(&g_ops.sndShutdown, ops->sndShutdown, kNeutral.sndShutdown);
    Take(&g_ops.sndSetFocus, ops->sndSetFocus, kNeutral.sndSetFocus);
    Take(&g_ops.sndReapplyVolumes, ops->sndReapplyVolumes, kNeutral.sndReapplyVolumes);
}

const MainHostOps& MainHost() { return g_ops; }
