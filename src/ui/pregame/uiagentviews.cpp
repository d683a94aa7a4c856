#include "ui/pregame/uiagentviews.h"

#include "agentview/manager/avmanager.h"
#include "agentview/util/avflags.h"
#include "agentview/util/avutil.h"
#include "base/containers/array.h"
#include "base/diag/log.h"
#include "game/mission/msflow.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grmarker.h"
#include "graphics/render/grrender.h"
#include "graphics/xform/grtrans.h"
#include "ui/pregame/uipregame.h"

namespace {

TArray<HGrModel> g_uiAvModels{64};

void UiAgentViewsStart(const MsMapLoadNotice* notice) {
    if (AvIsRunning()) AvShutdown();
    AvSeqRegisterAliases();
    AvInitialize();
    const PathPosition spawn = notice && notice->spawn ? *notice->spawn
                               : notice                 ? PathPosition{notice->x, notice->y, 0, 0}
                                                        : PathPosition{0, 0, 0, 0};
    AvFlagShow(0, spawn);
    LogPrintfA(1, "Agent views: started on map %u, world flag 0 at (%.0f, %.0f)", notice ? notice->map : 0u,
               double(spawn.x), double(spawn.y));
}

}  // namespace

void UiAgentViewsListen(FrameId listener) {
    FrameRegisterNotify(listener, UiPregameNotifyMapLoad);
    FrameRegisterNotify(listener, UiPregameNotifyConnectionClosed);
}

bool UiAgentViewsHear(uint32_t code, const void* payload) {
    if (code == UiPregameNotifyMapLoad) {
        UiAgentViewsStart(static_cast<const MsMapLoadNotice*>(payload));
        return true;
    }
    if (code == UiPregameNotifyConnectionClosed) {
        UiAgentViewsStop();
        return true;
    }
    return false;
}

bool UiAgentViewsStep(uint32_t elapsedMs) {
    if (!AvIsRunning() || elapsedMs == 0) return false;
    AvUpdate(static_cast<float>(elapsedMs) / 1000.0f);
    return true;
}

void UiAgentViewsDraw(HGrDevice device, float x, float y, float step) {
    if (!AvIsRunning()) return;
    // The scene's camera: behind the character (south of it) and above.
    const Vec3 eye{x, y - 6 * GrMarkerSize, 3 * GrMarkerSize}, target{x, y, GrMarkerSize / 2}, up{0, 0, 1};
    GrTransLoadIdentity(GrTransProjection);
    GrTransPerspective(GrTransProjection, 1.0f, 20000.0f);
    GrTransLoadIdentity(GrTransView);
    GrTransLookAt(GrTransView, &eye, &target, &up);
    AvSetCamera(eye, {0, 1});
    g_uiAvModels.Truncate(0);
    uint32_t first = 0, added = 0;
    AvRender(&g_uiAvModels, &first, step, &added);
    if (g_uiAvModels.Empty()) return;
    GrModelCaptureViewMany(g_uiAvModels.Count(), g_uiAvModels.Data());
    GrDevRenderModels(device, g_uiAvModels.Count(), g_uiAvModels.Data(), 0);
    GrDevRenderModels(device, g_uiAvModels.Count(), g_uiAvModels.Data(), 3);
}

void UiAgentViewsStop() {
    if (AvIsRunning()) AvShutdown();
    g_uiAvModels.SetCapacity(0, 0);
}
