// The client executable: the platform layer's program entry with the client's start
// and stop hooks, the interface's members of start-up's table of operations, and a
// clean shut-down on SIGINT and SIGTERM (the executive's quit, as closing the window).
#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "agentview/composite/cpshost.h"
#include "agentview/composite/cpsplayer.h"
#include "agentview/api/avapichar.h"
#include "agentview/char/avcharview.h"
#include "base/core/str.h"
#include "base/diag/eddialog.h"
#include "base/diag/edreport_os.h"
#include "base/diag/log.h"
#include "base/diag/tell.h"
#include "client/bloat/dnbloat.h"
#include "client/main/main.h"
#include "client/param/param.h"
#include "graphics/d3d8/dxddi.h"
#include "graphics/d3d9/dx9ddi.h"
#include "graphics/image/grimagebloat.h"
#include "game/char/chquery.h"
#include "game/host/itemviewops.h"
#include "game/host/modelops.h"
#include "game/host/viewops.h"
#include "model/bloat/mdlbloat.h"
#include "model/collision/mdlcollision.h"
#include "model/preload/mdlpreload.h"
#include "model/load/mdlload.h"
#include "map/current/mapcube.h"
#include "path/start/pathstart.h"
#include "platform/event/evt.h"
#include "platform/exec/exe.h"
#include "platform/exec/exeentry.h"
#include "platform/file/file.h"
#include "platform/install/install.h"
#include "platform/os/osreg.h"
#include "oslayer/sdl/sdldraw.h"
#include "platform/drawwin/drawwin.h"
#include "sound/host/sndhost.h"
#include "ui/avhost/uiavhost.h"
#include "ui/pregame/uistart.h"
#include "ui/pregame/uizonemodels.h"

namespace {

// The crash dialog's helper lies beside the executable.
void InstallCrashHelper() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 16);
    if (n <= 0) return;
    path[n] = 0;
    char* slash = strrchr(path, '/');
    if (!slash) return;
    strcpy(slash + 1, "VelmoraCrash");
    EdSetCrashHelper(path);
}

MainHostOps g_host{};
// The item client reaches the composites through its view table.
GameItemViewOps g_itemViews{};

// The player's settings of this machine that the servers do not keep, from the
// product's settings key (read once the installation is known, before the game).
void ApplyMachineSettings() {
    uint32_t hideOwnTag = 0;
    if (OsRegKey key = OsRegOpenKey(OsRegCurrentUser(), InGetProductKey(), OsRegRead)) {
        OsRegReadDword(key, u"HideOwnGuildTag", &hideOwnTag);
        OsRegCloseKey(key);
    }
    ChCliSetHideOwnGuildTag(hideOwnTag != 0);
}

void WindowsStartup() {
    SdlDrawStartup(nullptr);
    ApplyMachineSettings();
}

// A player running the client in a terminal sees each step there in words; the log
// (every line, codes and all) goes to a file beside the crash reports.
void TerminalSink(const char* text) {
    char line[TellTextChars + 1];
    const uint32_t n = StrPrintfA(line, sizeof line, "%s\n", text);
    (void)!write(2, line, n);
}

int g_logFile = -1;
char g_logPath[4096];

void LogFileSink(int32_t level, const char16_t* text) {
    if (g_logFile < 0) return;
    char line[3 * LogTextChars + 8];
    uint32_t n = StrPrintfA(line, 8, "%d ", level);
    n += StrToUtf8(line + n, text, sizeof line - n - 1);
    line[n++] = '\n';
    (void)!write(g_logFile, line, n);
}

void OpenLogFile() {
    char folder[4096];
    EdOsStateFolder(folder, sizeof folder);
    if (!folder[0] || !EdOsMakeFolders(folder)) return;
    StrPrintfA(g_logPath, sizeof g_logPath, "%s/Client.log", folder);
    g_logFile = open(g_logPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (g_logFile >= 0) LogAddSink(&LogFileSink);
}

// A start-up window runs its own loop on the game thread: closing it ends that loop
// as the player's close button does. SDL's event queue takes events from any thread.
void CloseStartWindow() {
    const OsWindow window = OsGetMainWindow();
    if (!window || !SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = uint32_t(window);
    SDL_PushEvent(&close);
}

// Ctrl+C and SIGTERM reach this thread only (every other thread blocks them) and end
// the game as closing its window does: the context gets its shut-down event.
class StopSignals {
public:
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        // A shell starts background programs with SIGINT ignored, and an ignored
        // signal never reaches sigwait.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        thread_ = std::thread([this] {
            for (;;) {
                int got = 0;
                if (sigwait(&set_, &got) != 0) continue;
                if (done_) return;
                EvtQuit();
                CloseStartWindow();
            }
        });
    }
    ~StopSignals() {
        done_ = true;
        pthread_kill(thread_.native_handle(), SIGTERM);
        thread_.join();
    }

private:
    sigset_t set_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (ParamIsHelpSwitch(argv[i])) {
            fputs(ParamHelpText(), stdout);
            return 0;
        }
    }
    InstallCrashHelper();
    // Profiles and response files read through the file layer from the start.
    FileInstallSeam();
    // Received textures gain their mip chains before they are stored.
    DnBloatRegister(DnBloatTexture, GrImageBloatExpander);
    // Received models are stored with their rebuilt streams at once; the loader
    // expands the ones stored before.
    DnBloatRegister(DnBloatModel, MdlBloatExpander);
    DnBloatRegister(DnBloatModel5, MdlBloatExpander);
    static MdlLoadOps modelOps;
    MdlBloatFillLoadOps(&modelOps);
    ModelCollisionFillLoadOps(&modelOps);
    // Skills and agent views ask for their models ahead of use.
    static const GameModelOps gameModels{[](const char16_t* name) { ModelPreload(name); }};
    GameSetModelOps(&gameModels);
    MdlLoadSetOps(&modelOps);
    // Zones place model instances and learn their sizes from the collision streams.
    UiZoneModelsInstall();
    // The game view draws through the Direct3D 9 back end on the GL layer, or through
    // the Direct3D 8 one (-dx8, or an adapter without vertex shaders).
    Dx9Install();
    DxInstall();
    // Maps bring their terrain, zones, environment, water, collision and path
    // components (the same rows the map tool expands maps with); the map's altitude
    // queries and the character's routes reach them.
    PathStartInstallMapRows();
    OpenLogFile();
    TellSetSink(&TerminalSink);
    UiFillMainHostOps(&g_host);
    g_host.windowsStartup = &WindowsStartup;
    g_host.windowsShutdown = &SdlDrawShutdown;
    SndFillMainHostOps(&g_host);
    SndInstallGameOps();
    SndInstallMapOps();
    // The composite data file arrives with the start-up download; the start-up reads it.
    CpsFillMainHostOps(&g_host);
    GameViewOps views = GameViews();
    CpsFillViewOps(&views);
    AvFillViewOps(&views);
    GameSetViewOps(&views);
    // Players reflect the current map's first environment cube texture.
    CpsSetEnvironmentCubeHook([]() -> HGrTexture { return MapGetCubeMapTexture(1); });
    CpsFillItemViewOps(&g_itemViews);
    GameSetItemViewOps(&g_itemViews);
    UiInstallAgentViewHosts();
    MainSetHostOps(&g_host);
    StopSignals signals;
    const int status = ExeProgramMain({&MainStartHook, &MainStopClient});
    TellSetSink(nullptr);
    if (MainExitStatus() != 0 && g_logFile >= 0) fprintf(stderr, "Details are in %s\n", g_logPath);
    return status ? status : MainExitStatus();
}
