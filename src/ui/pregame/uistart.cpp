#include "ui/pregame/uistart.h"

#include <cstring>

#include "base/diag/log.h"
#include "client/main/main.h"
#include "game/agent/agent.h"
#include "game/gamestate/gamestate.h"
#include "game/host/frameops.h"
#include "ui/pregame/uipregame.h"

namespace {

struct UiState {
    bool started = false;
    bool root = false;
    StartupConfig config{};
    LogReader* capture = nullptr;
};
UiState g_ui;

const GameFrameOps kFrameOps = {&UiPregameNotify};

}  // namespace

uint32_t UiStart(LogReader** capture, const StartupConfig* config) {
    std::memcpy(&g_ui.config, config, sizeof g_ui.config);
    // The start-up record's password goes to the flow only.
    std::memset(g_ui.config.password, 0, sizeof g_ui.config.password);
    g_ui.capture = *capture;
    *capture = nullptr;
    g_ui.started = true;
    GameSetFrameOps(&kFrameOps);
    GameStateStartup();
    UiPregameStart(config);
    return 1;
}

void UiCreateRoot() {
    if (!g_ui.started) return;
    g_ui.root = true;
    LogPrintfA(1, "Interface: root created");
}

void UiShutdown() {
    if (!g_ui.started) return;
    UiPregameStop();
    GameStateShutdown();
    GameSetFrameOps(nullptr);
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
