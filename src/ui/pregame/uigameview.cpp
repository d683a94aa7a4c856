#include "ui/pregame/uigameview.h"

#include "base/diag/log.h"
#include "frame/api/frapi.h"
#include "frame/loop/frloop.h"
#include "frame/start/frstart.h"
#include "graphics/device/grdev.h"
#include "model/update/mdlclock.h"

namespace {

// The colour a player sees where nothing is drawn.
constexpr uint32_t kBackground = 0xFF204080;
constexpr uint32_t kWindowed = 2;

HGrDevice g_device = nullptr;
FrameId g_listener = 0;

// The scene's camera until the game's own exists: above the origin, looking north.
constexpr float kEye[3] = {0, -1000, -500}, kLook[3] = {0, 0.894f, 0.447f};

// The frame loop's update step: the camera is recorded and the model clock advances
// (the scene's instances come with the game's views), also without a device; the
// world would be drawn here, and the interface's frames are drawn over it before the
// loop presents.
uint32_t ListenerProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg != FrNotifyUpdate) return 0;
    if (arg) {
        ModelViewChanged(kEye[0], kEye[1], kEye[2], kLook[0], kLook[1], kLook[2]);
        ModelAdvanceClock(static_cast<const FrUpdateMsg*>(arg)->step);
    }
    if (g_device) GrDevClear(g_device, 1, &kBackground);
    return 0;
}

}  // namespace

void UiGameViewStart() {
    if (g_listener) return;
    g_listener = FrameCreate(0, FrameStyleStartHidden, 0, &ListenerProc, nullptr, nullptr);
    FrameRegisterNotify(g_listener, FrNotifyUpdate);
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
    // The frame engine validates, draws the interface on it and presents each frame.
    FrSetDevice(g_device);
    LogPrintfA(1, "Graphics: device on API %u", api);
}

void UiGameViewStop() {
    if (g_listener && FrIsInitialized() && FrameIdIsValid(g_listener)) FrameDestroy(g_listener);
    g_listener = 0;
    if (g_device && FrIsInitialized()) FrSetDevice(nullptr);
    if (g_device) HandleClose(g_device);
    g_device = nullptr;
}

bool UiGameViewHasDevice() { return g_device != nullptr; }
