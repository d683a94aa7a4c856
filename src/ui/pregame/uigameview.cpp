#include "ui/pregame/uigameview.h"

#include "base/diag/log.h"
#include "frame/api/frapi.h"
#include "frame/loop/frloop.h"
#include "frame/start/frstart.h"
#include "graphics/device/grdev.h"

namespace {

// The colour a player sees where nothing is drawn.
constexpr uint32_t kBackground = 0xFF204080;
constexpr uint32_t kWindowed = 2;

HGrDevice g_device = nullptr;
FrameId g_listener = 0;

// The frame loop's update step: the world would be drawn here; the interface's frames
// are drawn over it and the loop presents.
uint32_t ListenerProc(const FrameMsg* msg, void*, void*) {
    if (msg->msg == FrNotifyUpdate && g_device) GrDevClear(g_device, 1, &kBackground);
    return 0;
}

}  // namespace

void UiGameViewStart() {
    if (g_listener) return;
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
    g_listener = FrameCreate(0, FrameStyleStartHidden, 0, &ListenerProc, nullptr, nullptr);
    FrameRegisterNotify(g_listener, FrNotifyUpdate);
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
