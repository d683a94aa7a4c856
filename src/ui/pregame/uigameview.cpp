#include "ui/pregame/uigameview.h"

#include "base/diag/log.h"
#include "frame/api/frapi.h"
#include "frame/loop/frloop.h"
#include "graphics/device/grdev.h"
#include "model/update/mdlclock.h"
#include "platform/event/evt.h"
#include "platform/event/evttypes.h"

namespace {

// The colour a player sees before anything is drawn on it.
constexpr uint32_t kBackground = 0xFF204080;
constexpr uint32_t kWindowed = 2;

HGrDevice g_device = nullptr;
bool g_handler = false;
FrameId g_scene = 0;

// The scene's camera until the game's own exists: above the origin, looking north.
constexpr float kEye[3] = {0, -1000, -500}, kLook[3] = {0, 0.894f, 0.447f};

// The scene driver: each interface update records the camera and advances the model
// clock (the instances of the scene come with the game's views).
uint32_t SceneProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg != FrNotifyUpdate || !arg) return 0;
    ModelViewChanged(kEye[0], kEye[1], kEye[2], kLook[0], kLook[1], kLook[2]);
    ModelAdvanceClock(static_cast<const FrUpdateMsg*>(arg)->step);
    return 0;
}

void OnAfterRun(const EvtDispatchInfo*, const void*) {
    if (!g_device || !GrDevValidate(g_device)) return;
    GrDevClear(g_device, 1, &kBackground);
    GrDevPresent(g_device);
}

}  // namespace

void UiGameViewStart() {
    if (g_handler) return;
    if (!g_scene) {
        g_scene = FrameCreate(0, FrameStyleStartHidden, 0, &SceneProc, nullptr, nullptr);
        FrameRegisterNotify(g_scene, FrNotifyUpdate);
    }
    const uint32_t api = GrDevGetApi();
    g_device = GrDeviceCreate(api, 0, nullptr);
    if (!g_device) {
        LogPrintfA(1, "Graphics: no device (API %u refused it)", api);
        return;
    }
    GrDevSetMode(g_device, kWindowed);
    if (!GrDevGetModeValue(g_device, kWindowed, GrDevValueWidth)) {
        GrDevSetModeValue(g_device, kWindowed, GrDevValueWidth, 1024);
        GrDevSetModeValue(g_device, kWindowed, GrDevValueHeight, 768);
    }
    EvtRegisterHandler(EvtTypeAfterRun, &OnAfterRun, 0);
    g_handler = true;
    LogPrintfA(1, "Graphics: device on API %u", api);
}

void UiGameViewStop() {
    if (g_scene && FrameIsValid(g_scene)) FrameDestroy(g_scene);
    g_scene = 0;
    if (g_handler) EvtUnregisterHandler(EvtTypeAfterRun, &OnAfterRun);
    g_handler = false;
    if (g_device) HandleClose(g_device);
    g_device = nullptr;
}

bool UiGameViewHasDevice() { return g_device != nullptr; }
