#include "ui/pregame/uigameview.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/core/str.h"
#include "base/diag/tell.h"
#include "base/time/handle.h"
#include "client/main/main.h"
#include "client/pref/pref.h"
#include "client/param/param.h"
#include "frame/api/frapi.h"
#include "frame/loop/frloop.h"
#include "frame/start/frstart.h"
#include "graphics/cmd/ddibackend.h"
#include "graphics/d3d9/dx9bind.h"
#include "graphics/d3d9/dx9compat.h"
#include "graphics/debug/grdebug.h"
#include "graphics/device/evtgr.h"
#include "graphics/device/grdev.h"
#include "graphics/postproc/postproc.h"
#include "graphics/render/grmarker.h"
#include "map/current/map.h"
#include "map/terrain/trnview.h"
#include "map/water/waterview.h"
#include "model/impostor/mdlimpostor.h"
#include "model/update/mdlclock.h"
#include "platform/event/evt.h"
#include "ui/options/optroot.h"
#include "ui/pregame/uiagentviews.h"
#include "ui/pregame/uidevfireworks.h"
#include "ui/pregame/uienvview.h"
#include "ui/pregame/uipregame.h"
#include "ui/pregame/uistart.h"
#include "ui/pregame/uiwalk.h"
#include "ui/pregame/uiworldinput.h"

namespace {

constexpr uint32_t kFullScreen = 0, kWindowed = 2;
constexpr float kRateSeconds = 10;

// The scene's camera until the game's own exists: above the origin, looking north.
constexpr float kEye[3] = {0, -1000, -500}, kLook[3] = {0, 0.894f, 0.447f};

struct View {
    HGrDevice device = nullptr;
    FrameId listener = 0;
    GrMarkerScene scene;
    std::vector<HGrModel> environment;
    std::vector<HGrModel> placed;
    bool sceneMade = false;
    uint32_t frames = 0;
    float elapsed = 0;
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

// The world under the interface, drawn at the frame loop's update step: the frame
// engine draws the interface's frames over it and presents.
void DrawWorld(float step) {
    PostProcUpdate(step);
    float x = 0, y = 0;
    UiPregameGetPosition(&x, &y);
    const std::u16string text = Label();
    const uint32_t width = GrDevGetCap(g_view.device, GrDevValueWidth), height = GrDevGetCap(g_view.device, GrDevValueHeight);
    UiDevFireworksStep();
    UiEnvViewModels(x, y, step, &g_view.environment);
    WaterViewModels(&g_view.environment);
    // What stands on the map (props, ground cover) as the view update just left it.
    g_view.placed.clear();
    if (MapIsLoaded()) {
        TArray<void*> placed;
        MapRenderPlaced(step, &placed);
        for (void* m : placed) g_view.placed.push_back(static_cast<HGrModel>(m));
    }
    // The current map's terrain in place of the marker scene's flat ground, when there is one.
    g_view.scene.boxShown = !UiAgentViewsShowTheCharacter();
    if (!TrnViewDraw(&g_view.scene, x, y, text.c_str(), width, height, &g_view.environment, &g_view.placed, step))
        GrMarkerSceneDraw(&g_view.scene, x, y, text.c_str(), width, height, &g_view.environment);
    UiAgentViewsDraw(g_view.device, x, y, step);
    ++g_view.frames;
    g_view.elapsed += step;
    if (g_view.elapsed >= kRateSeconds) {
        TellPrintfA("Graphics: %u frames per second", uint32_t(float(g_view.frames) / g_view.elapsed + 0.5f));
        g_view.frames = 0;
        g_view.elapsed = 0;
    }
}

// Each update step records the camera and advances the model clock (the scene's
// instances come with the game's views), also without a device.
uint32_t ViewListenerProc(const FrameMsg* msg, void* arg, void*) {
    if (UiAgentViewsHear(msg->msg, arg)) return 0;
    if (msg->msg != FrNotifyUpdate || !arg) return 0;
    const float step = static_cast<const FrUpdateMsg*>(arg)->step;
    float eye[3] = {kEye[0], kEye[1], kEye[2]}, look[3] = {kLook[0], kLook[1], kLook[2]};
    UiWalkView(eye, look);
    ModelViewChanged(eye[0], eye[1], eye[2], look[0], look[1], look[2]);
    ModelAdvanceClock(step);
    if (g_view.device && g_view.sceneMade) DrawWorld(step);
    return 0;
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
    if (g_view.listener) return;
    g_view.listener = FrameCreate(0, FrameStyleStartHidden, 0, &ViewListenerProc, nullptr, nullptr);
    FrameRegisterNotify(g_view.listener, FrNotifyUpdate);
    UiAgentViewsListen(g_view.listener);
    UiWorldInputStart();
    OptRootStart();
    const uint32_t api = ParamGetFlag(ParamDx8) ? DdiApi8 : GrDevGetApi();
    // -noshaders: every material draws by its stages (no pixel or vertex shaders).
    Dx9SetForcedCompat(ParamGetFlag(ParamNoShaders) ? DxCompatNoPixelShaders | DxCompatNoVertexShaders : 0);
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
    // As the player left it (the graphics options store it).
    if (PrefGetFlag(PrefFlagPostProcess)) PostProcInitialize();
    // -perf: the performance overlay (Tab picks a graph, Alt + key flips a toggle).
    if (ParamGetFlag(ParamPerf)) GrDevSetDebugMode(device, 1);
    g_view.sceneMade = GrMarkerSceneCreate(&g_view.scene);
    // The frame engine validates, draws the interface on it and presents each frame.
    FrSetDevice(device);
    ImpostorStart();
    char16_t name[128] = {};
    uint32_t caps = 0;
    GrDevEnumAdapter(api, 0, 128, name, &caps, nullptr);
    char description[256];
    StrToUtf8(description, name, sizeof description);
    TellPrintfA("Graphics: %s, %ux%u, Direct3D %u back end", description, GrDevGetCap(device, GrDevValueWidth),
               GrDevGetCap(device, GrDevValueHeight), Version(api));
}

void UiGameViewStop() {
    UiAgentViewsStop();
    OptRootStop();
    UiWorldInputStop();
    if (g_view.listener && FrIsInitialized() && FrameIsValid(g_view.listener)) FrameDestroy(g_view.listener);
    if (g_view.device && FrIsInitialized()) FrSetDevice(nullptr);
    if (g_view.sceneMade) GrMarkerSceneDestroy(&g_view.scene);
    if (g_view.device) {
        ImpostorStop();
        PostProcShutdown();
        HandleClose(g_view.device);
    }
    g_view = View{};
}

bool UiGameViewHasDevice() { return g_view.device != nullptr; }

bool UiGameViewDrawsWorld() { return g_view.device && g_view.sceneMade; }
