/*
 * Holds one table of function pointers through which start-up and shut-down reach the subsystems.
 * It begins neutral, MainSetHostOps refills it, and MainHost hands out a reference to it. Its
 * members are never null, so MainStartUi and MainOnShutdown call through it unchecked.
 */
#include "client/main/mainhost.h"

#include "client/main/main_internal.h"

namespace {

// Answering 0 sends MainStartUi down its failure path; the untouched capture pointer leaves the
// reader for MainStopClient to close.
uint32_t NeutralUiStart(LogReader**, const StartupConfig*) { return 0; }
void NeutralVoid() {}
void NeutralFlag(bool) {}
void NeutralWord(uint32_t) {}
void NeutralPair(uint32_t, uint32_t) {}

// Filled by position, so it must follow the member order of MainHostOps; several members share a
// type, and two of them swapped would still compile.
constexpr MainHostOps kNeutral = {
    &NeutralVoid,    &NeutralVoid,
    &NeutralUiStart, &NeutralVoid, &NeutralVoid, &NeutralFlag, &NeutralVoid, &NeutralVoid,
    &NeutralVoid,    &NeutralWord, &NeutralVoid, &NeutralWord, &NeutralPair, &NeutralWord,
    &NeutralWord,    &NeutralWord, &NeutralVoid, &NeutralWord, &NeutralVoid,
};
MainHostOps g_ops = kNeutral;


}  // namespace

void MainSetHostOps(const MainHostOps* ops) {
    if (!ops) {
        g_ops = kNeutral;
        return;
    }
    // A null member falls back to the neutral function, not to the one installed before, so two
    // partial tables in a row do not add up.
    MainTakeOp(&g_ops.windowsStartup, ops->windowsStartup, kNeutral.windowsStartup);
    MainTakeOp(&g_ops.windowsShutdown, ops->windowsShutdown, kNeutral.windowsShutdown);
    MainTakeOp(&g_ops.uiStart, ops->uiStart, kNeutral.uiStart);
    MainTakeOp(&g_ops.uiCreateRoot, ops->uiCreateRoot, kNeutral.uiCreateRoot);
    MainTakeOp(&g_ops.uiShutdown, ops->uiShutdown, kNeutral.uiShutdown);
    MainTakeOp(&g_ops.agRemoveAll, ops->agRemoveAll, kNeutral.agRemoveAll);
    MainTakeOp(&g_ops.cpsStartup, ops->cpsStartup, kNeutral.cpsStartup);
    MainTakeOp(&g_ops.cpsShutdown, ops->cpsShutdown, kNeutral.cpsShutdown);
    MainTakeOp(&g_ops.modelKeepSharedData, ops->modelKeepSharedData, kNeutral.modelKeepSharedData);
    MainTakeOp(&g_ops.modelSuspendImpostors, ops->modelSuspendImpostors, kNeutral.modelSuspendImpostors);
    MainTakeOp(&g_ops.modelShutdown, ops->modelShutdown, kNeutral.modelShutdown);
    MainTakeOp(&g_ops.sndSetOutput, ops->sndSetOutput, kNeutral.sndSetOutput);
    MainTakeOp(&g_ops.sndSetOption, ops->sndSetOption, kNeutral.sndSetOption);
    MainTakeOp(&g_ops.sndLoadCategories, ops->sndLoadCategories, kNeutral.sndLoadCategories);
    MainTakeOp(&g_ops.sndLoadEax, ops->sndLoadEax, kNeutral.sndLoadEax);
    MainTakeOp(&g_ops.sndInitialize, ops->sndInitialize, kNeutral.sndInitialize);
    MainTakeOp(&g_ops.sndShutdown, ops->sndShutdown, kNeutral.sndShutdown);
    MainTakeOp(&g_ops.sndSetFocus, ops->sndSetFocus, kNeutral.sndSetFocus);
    MainTakeOp(&g_ops.sndReapplyVolumes, ops->sndReapplyVolumes, kNeutral.sndReapplyVolumes);
}

const MainHostOps& MainHost() { return g_ops; }
