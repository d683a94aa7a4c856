#include "ui/pregame/uigameview.h"

#include "base/diag/log.h"
#include "graphics/device/grdev.h"
#include "platform/event/evt.h"
#include "platform/event/evttypes.h"

namespace {

// The colour a player sees before anything is drawn on it.
constexpr uint32_t kBackground = 0xFF204080;
constexpr uint32_t kWindowed = 2;

HGrDevice g_device = nullptr;
bool g_handler = false;

void OnAfterRun(const EvtDispatchInfo*, const void*) {
    if (!g_device || !GrDevValidate(g_device)) return;
    GrDevClear(g_device, 1, &kBackground);
    GrDevPresent(g_device);
}

}  // namespace

void UiGameViewStart() {
    if (g_handler) return;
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
    if (g_handler) EvtUnregisterHandler(EvtTypeAfterRun, &OnAfterRun);
    g_handler = false;
    if (g_device) HandleClose(g_device);
    g_device = nullptr;
}

bool UiGameViewHasDevice() { return g_device != nullptr; }
