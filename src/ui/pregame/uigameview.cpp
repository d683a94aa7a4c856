#include "ui/pregame/uigameview.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/core/str.h"
#include "base/diag/tell.h"
#include "base/time/handle.h"
#include "client/main/main.h"
#include "client/param/param.h"
#include "graphics/cmd/ddibackend.h"
#include "graphics/debug/grdebug.h"
#include "graphics/device/evtgr.h"
#include "graphics/device/grdev.h"
#include "graphics/postproc/postproc.h"
#include "graphics/render/grmarker.h"
#include "platform/event/evt.h"
#include "platform/event/evttypes.h"
#include "ui/pregame/uipregame.h"
#include "ui/pregame/uistart.h"

namespace {

constexpr uint32_t kFullScreen = 0, kWindowed = 2;
constexpr uint32_t kRateMs = 10000;

struct View {
    HGrDevice device = nullptr;
    bool handler = false;
    GrMarkerScene scene;
    bool sceneMade = false;
    uint32_t frames = 0;
    uint32_t elapsed = 0;
};
View g_view;

std::u16string Label() {
    const StartupConfig* config = UiGetStartupConfig();
    std::u16string text = config && config->characterName[0] ? config->characterName : u"(no character)";
    float x = 0, y = 0;
    UiPregameGetPosition(&x, &y);
    char tail[96];
    snprintf(tail, sizeof tail, " - map %u (%.0f, %.0f)", UiPregameGetMap().mapId, double(x), double(y));
    for (const char* c = tail; *c; ++c) text += static_cast<char16_t>(*c);
    return text;
}

void OnAfterRun(const EvtDispatchInfo* info, const void* payload) {
    if (!g_view.device || !GrDevValidate(g_view.device)) return;
    uint32_t elapsed = 0;
    if (payload && info->size >= sizeof elapsed) memcpy(&elapsed, payload, sizeof elapsed);
    PostProcUpdate(static_cast<float>(elapsed) / 1000.0f);
    float x = 0, y = 0;
    UiPregameGetPosition(&x, &y);
    const std::u16string text = Label();
    GrMarkerSceneDraw(&g_view.scene, x, y, text.c_str(), GrDevGetCap(g_view.device, GrDevValueWidth),
                      GrDevGetCap(g_view.device, GrDevValueHeight));
    GrDevPresent(g_view.device);
    ++g_view.frames;
    g_view.elapsed += elapsed;
    if (g_view.elapsed >= kRateMs) {
        TellPrintfA("Graphics: %u frames per second", g_view.frames * 1000 / g_view.elapsed);
        g_view.frames = 0;
        g_view.elapsed = 0;
    }
}

uint32_t Version(uint32_t api) { return api == DdiApi8 ? 8 : 9; }

// Null with the reason logged when the back end makes no device here.
HGrDevice MakeDevice(uint32_t api) {
    char16_t name[128] = {};
    uint32_t caps = 0;
    if (!GrDevEnumAdapter(api, 0, 128, name, &caps, nullptr)) {
        TellPrintfA("Graphics: no device (no Direct3D %u adapter)", Version(api));
        return nullptr;
    }
    HGrDevice device = GrDeviceCreate(api, 0, nullptr);
    if (!device) TellPrintfA("Graphics: no device (the Direct3D %u back end refused it)", Version(api));
    return device;
}

}  // namespace

void UiGameViewStart() {
    if (g_view.handler || g_view.device) return;
    const uint32_t api = ParamGetFlag(ParamDx8) ? DdiApi8 : GrDevGetApi();
    HGrDevice device = MakeDevice(api);
    if (!device) return;
    const uint32_t bank = ParamGetFlag(ParamWindowed) ? kWindowed : kFullScreen;
    GrDevSetMode(device, bank);
    if (!GrDevGetModeValue(device, bank, GrDevValueWidth)) {
        GrDevSetModeValue(device, bank, GrDevValueWidth, 1024);
        GrDevSetModeValue(device, bank, GrDevValueHeight, 768);
    }
    GrDevSetDefault(device);
    // Validates; a device that was made but does not validate is fatal.
    EvtGrAttach(EvtGetContext(), device);
    g_view.device = device;
    PostProcInitialize();
    // -perf: the performance overlay (Tab picks a graph, Alt + key flips a toggle).
    if (ParamGetFlag(ParamPerf)) GrDevSetDebugMode(device, 1);
    g_view.sceneMade = GrMarkerSceneCreate(&g_view.scene);
    char16_t name[128] = {};
    uint32_t caps = 0;
    GrDevEnumAdapter(api, 0, 128, name, &caps, nullptr);
    char description[256];
    StrToUtf8(description, name, sizeof description);
    TellPrintfA("Graphics: %s, %ux%u, Direct3D %u back end", description, GrDevGetCap(device, GrDevValueWidth),
               GrDevGetCap(device, GrDevValueHeight), Version(api));
    if (g_view.sceneMade) {
        EvtRegisterHandler(EvtTypeAfterRun, &OnAfterRun, 0);
        g_view.handler = true;
    }
}

void UiGameViewStop() {
    if (g_view.handler) EvtUnregisterHandler(EvtTypeAfterRun, &OnAfterRun);
    if (g_view.sceneMade) GrMarkerSceneDestroy(&g_view.scene);
    if (g_view.device) {
        PostProcShutdown();
        HandleClose(g_view.device);
    }
    g_view = View{};
}

bool UiGameViewHasDevice() { return g_view.device != nullptr; }
