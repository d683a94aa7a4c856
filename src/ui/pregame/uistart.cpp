#include "ui/pregame/uistart.h"

#include <cstring>

#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "client/login/gclogin.h"
#include "client/main/main.h"
#include "client/pref/pref.h"
#include "client/pref/prefhost.h"
#include "frame/api/frapi.h"
#include "frame/form/frform.h"
#include "frame/key/frkey.h"
#include "frame/start/frstart.h"
#include "game/char/chrequest.h"
#include "game/agent/agent.h"
#include "game/gamestate/gamestate.h"
#include "game/host/frameops.h"
#include "model/instance/mdlinstance.h"
#include "platform/event/evt.h"
#include "platform/os/osurl.h"
#include "ui/ctl/uictlstatus.h"
#include "ui/pregame/uiart.h"
#include "ui/pregame/uicontrols.h"
#include "ui/pregame/uieffects.h"
#include "ui/pregame/uifonts.h"
#include "ui/game/gmstatusextras.h"
#include "ui/options/optstored.h"
#include "ui/pregame/uigameview.h"
#include "ui/pregame/uileave.h"
#include "ui/pregame/uipregame.h"
#include "ui/pregame/uistatus.h"
#include "ui/pregame/uistrings.h"

namespace {

struct UiState {
    bool started = false;
    bool root = false;
    StartupConfig config{};
    LogReader* capture = nullptr;
    FrameId listener = 0;
};
UiState g_ui;

// The game's and the preferences' notifications are frame-engine broadcasts; records
// are only read by the frames that hear them.
void Notify(uint32_t code, const void* payload) { FrNotify(code, const_cast<void*>(payload), nullptr); }
const GameFrameOps kFrameOps = {&Notify};

// The hidden frame through which the pregame flow hears the game.
uint32_t ListenerProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == UiPregameNotifyMapLoad || msg->msg == UiPregameNotifyConnectionClosed)
        UiPregameNotify(msg->msg, arg);
    if (msg->msg == UiNotifyOpenUrl) UiOpenUrlHeard(arg);
    return 0;
}

FrameId CreateListener() {
    const FrameId frame = FrameCreate(0, FrameStyleStartHidden, 0, &ListenerProc, nullptr, nullptr);
    FrameRegisterNotify(frame, UiPregameNotifyMapLoad);
    FrameRegisterNotify(frame, UiPregameNotifyConnectionClosed);
    FrameRegisterNotify(frame, UiNotifyOpenUrl);
    return frame;
}

// The preferences' blocks at the servers: the account's at the authentication server,
// the character's at the game server. Game thread only, like the store.
const void* StoredAccountBlock(uint32_t* size) {
    static uint8_t block[GcSettingsMax];
    *size = 0;
    // Not known before a login has brought the server's copy.
    if (GcGetStoredSettingsStatus() == -1) return nullptr;
    GcGetStoredSettings(block, sizeof block, size);
    if (*size > sizeof block) *size = sizeof block;
    return block;
}

PrefHost MakePrefHost() {
    PrefHost host{};
    host.storeAccountBlock = [](uint32_t size, const void* bytes) { GcCmdStoreSettings(size, bytes); };
    host.sendCharacterBlock = [](uint32_t size, const void* bytes) {
        ChCliSendMsg73(size, static_cast<const uint8_t*>(bytes));
    };
    host.storedAccountBlock = &StoredAccountBlock;
    host.accountTerritory = [] { return uint32_t(GcGetTerritory()); };
    host.userLanguage = &OsGetUserLanguage;
    host.notify = &Notify;
    host.setKeyMap = &FrKeySetMap;
    return host;
}
const PrefHost kPrefHost = MakePrefHost();

}  // namespace

uint32_t UiStart(LogReader** capture, const StartupConfig* config) {
    std::memcpy(&g_ui.config, config, sizeof g_ui.config);
    // The start-up record's password goes to the flow only.
    std::memset(g_ui.config.password, 0, sizeof g_ui.config.password);
    g_ui.capture = *capture;
    *capture = nullptr;
    g_ui.started = true;
    // The fonts come before any frame lays out a text.
    UiFontsDefine();
    // The game view makes the graphics device with the root and hands it to the frame
    // engine; until then the engine runs without drawing.
    FrInitialize(nullptr);
    char16_t forms[3];
    FileIdToName(FrFormFileId, forms);
    MainTellMissingStartFile(FrFormFileId, "interface form file", "windows keep their built-in layouts");
    FrFormLoad(forms);
    UiEffectsStart();
    UiControlsStart();
    UiStringsStart();
    UiFontsStart();
    // Escape asks before the run ends the way Ctrl+C ends it.
    UiLeaveStart(&EvtQuit);
    g_ui.listener = CreateListener();
    UiCtlStatusDress(UiStatusPanelCreate());
    GmStatusExtrasStart();
    GameSetFrameOps(&kFrameOps);
    PrefSetHost(&kPrefHost);
    FrKeySetMap(PrefKeyMapCount, PrefGetKeyMap());
    GameStateStartup();
    UiPregameStart(config);
    return 1;
}

void UiCreateRoot() {
    if (!g_ui.started) return;
    g_ui.root = true;
    LogPrintfA(1, "Interface: root created");
    UiGameViewStart();
    // The sound and the device exist now and no frame was drawn yet: what the options
    // pages stored acts from the first frame on.
    OptApplyStored(UiGameViewHasDevice());
}

void UiShutdown() {
    if (!g_ui.started) return;
    // Changes still waiting for their delay reach the servers while they are connected.
    PrefSaveAll();
    PrefSetHost(nullptr);
    UiPregameStop();
    GameStateShutdown();
    GameSetFrameOps(nullptr);
    UiLeaveStop();
    UiControlsStop();
    UiFontsStop();
    UiStringsStop();
    // The frames' models and the cached models hold views of the device: they go first.
    FrShutdown();
    ModelFlushCaches();
    UiEffectsStop();
    UiGameViewStop();
    if (g_ui.capture) LogCaptureClose(g_ui.capture);
    g_ui = UiState{};
    LogPrintfA(1, "Interface: closed");
}

const StartupConfig* UiGetStartupConfig() { return g_ui.started ? &g_ui.config : nullptr; }
bool UiHasRoot() { return g_ui.root; }

void UiFillMainHostOps(MainHostOps* ops) {
    ops->uiStart = &UiStart;
    ops->uiCreateRoot = &UiCreateRoot;
    ops->uiShutdown = &UiShutdown;
    ops->agRemoveAll = &AgRemoveAll;
}
