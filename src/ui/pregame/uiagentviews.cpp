#include "ui/pregame/uiagentviews.h"

#include "agentview/manager/avmanager.h"
#include "agentview/select/avselect.h"
#include "agentview/view/avview.h"
#include "agentview/util/avflags.h"
#include "agentview/util/avutil.h"
#include "base/containers/array.h"
#include "base/diag/log.h"
#include "game/char/chobject.h"
#include "game/gadget/gdcli.h"
#include "game/item/item.h"
#include "game/char/chquery.h"
#include "game/mission/msflow.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grmarker.h"
#include "graphics/render/grrender.h"
#include "graphics/xform/grtrans.h"
#include "map/current/map.h"
#include "ui/game/gmcam.h"
#include "ui/pregame/uipregame.h"

namespace {

TArray<HGrModel> g_uiAvModels{64};

// A map load heard before its map is current: the views start once it is, so their
// partition takes the map's own rectangle rather than the neutral square.
struct UiAvPending {
    bool waiting = false;
    uint32_t map = 0;
    PathPosition spawn{0, 0, 0, 0};
};
UiAvPending g_uiAvPending;

void UiAgentViewsStart() {
    g_uiAvPending.waiting = false;
    if (AvIsRunning()) AvShutdown();
    AvSeqRegisterAliases();
    AvInitialize();
    // The server's first agents may have come before the map was current.
    ChCliAnnounceViews();
    GdCliAnnounceViews();
    ItCliAnnounceViews();
    AvFlagShow(0, g_uiAvPending.spawn);
    LogPrintfA(1, "Agent views: started on map %u, world flag 0 at (%.0f, %.0f)", g_uiAvPending.map,
               double(g_uiAvPending.spawn.x), double(g_uiAvPending.spawn.y));
}

void UiAgentViewsStartWhenCurrent() {
    if (g_uiAvPending.waiting && MapIsLoaded() && MapGetId() == g_uiAvPending.map) UiAgentViewsStart();
}

void UiAgentViewsMapLoad(const MsMapLoadNotice* notice) {
    // The views of the map being left go at once; the new map's start when it is current.
    if (AvIsRunning()) AvShutdown();
    g_uiAvPending.waiting = true;
    g_uiAvPending.map = notice ? notice->map : 0;
    g_uiAvPending.spawn = notice && notice->spawn ? *notice->spawn
                          : notice                 ? PathPosition{notice->x, notice->y, 0, 0}
                                                   : PathPosition{0, 0, 0, 0};
    UiAgentViewsStartWhenCurrent();
}

}  // namespace

void UiAgentViewsListen(FrameId listener) {
    FrameRegisterNotify(listener, UiPregameNotifyMapLoad);
    FrameRegisterNotify(listener, UiPregameNotifyConnectionClosed);
}

bool UiAgentViewsHear(uint32_t code, const void* payload) {
    if (code == UiPregameNotifyMapLoad) {
        UiAgentViewsMapLoad(static_cast<const MsMapLoadNotice*>(payload));
        return true;
    }
    if (code == UiPregameNotifyConnectionClosed) {
        UiAgentViewsStop();
        return true;
    }
    return false;
}

bool UiAgentViewsStep(uint32_t elapsedMs) {
    UiAgentViewsStartWhenCurrent();
    if (!AvIsRunning() || elapsedMs == 0) return false;
    // The views centre on the player's own character once its view exists.
    if (!AvGetFocusAgent()) {
        const AgentId own = ChCliGetControlledAgentId();
        if (own && AvGetCharView(own)) {
            AvSetFocusAgent(own);
            LogPrintfA(1, "Agent views: following the character (agent %u)", own);
        }
    }
    AvUpdate(static_cast<float>(elapsedMs) / 1000.0f);
    return true;
}

void UiAgentViewsCamera(float x, float y) {
    if (GmCamLoad()) return;  // the game camera once it follows the character
    // The terrain view's camera: behind the character (south of it) and above the
    // ground under it, z growing downwards as on the map.
    const float ground = MapIsLoaded() ? MapQueryAltitudeAt({x, y, 0, 0}, 24) : 0.0f;
    const float size = GrMarkerSize;
    const Vec3 eye{x, y - 6 * size, ground - 3 * size}, target{x, y, ground - size / 2}, up{0, 0, -1};
    GrTransLoadIdentity(GrTransProjection);
    GrTransPerspective(GrTransProjection, 1.0f, 60000.0f);
    GrTransLoadIdentity(GrTransView);
    GrTransLookAt(GrTransView, &eye, &target, &up);
    AvSetCamera(eye, {0, 1});
}

void UiAgentViewsDraw(HGrDevice device, float x, float y, float step) {
    if (!AvIsRunning()) return;
    UiAgentViewsCamera(x, y);
    g_uiAvModels.Truncate(0);
    uint32_t first = 0, added = 0;
    AvRender(&g_uiAvModels, &first, step, &added);
    if (g_uiAvModels.Empty()) return;
    GrModelCaptureViewMany(g_uiAvModels.Count(), g_uiAvModels.Data());
    GrDevRenderModels(device, g_uiAvModels.Count(), g_uiAvModels.Data(), 0);
    GrDevRenderModels(device, g_uiAvModels.Count(), g_uiAvModels.Data(), 3);
}

bool UiAgentViewsShowTheCharacter() {
    if (!AvIsRunning()) return false;
    const AgentId focus = AvGetFocusAgent();
    return focus && AvGetCharView(focus);
}

AgentId UiAgentViewsClick(float x, float y) {
    if (!AvIsRunning()) return 0;
    float cx = 0, cy = 0;
    UiPregameGetPosition(&cx, &cy);
    // The matrices of the frame the player clicked on: the interface drew with its own since.
    UiAgentViewsCamera(cx, cy);
    const AgentId picked = AvPickAgent(UiAgentViewsTargetKinds, x, y);
    if (picked) {
        AvSelectAgent(picked);
        LogPrintfA(1, "Agent views: picked agent %u", picked);
    }
    return picked;
}

AgentId UiAgentViewsCycle() {
    if (!AvIsRunning()) return 0;
    const AgentId next = AvCycleNext(UiAgentViewsCycleMask);
    if (next) {
        AvSelectAgent(next);
        LogPrintfA(1, "Agent views: cycled to agent %u", next);
    }
    return next;
}

void UiAgentViewsStop() {
    g_uiAvPending.waiting = false;
    if (AvIsRunning()) AvShutdown();
    g_uiAvModels.SetCapacity(0, 0);
}
