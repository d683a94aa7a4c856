// The client executable: the platform layer's program entry with the client's start
// and stop hooks, the interface's members of start-up's table of operations, and a
// clean shut-down on SIGINT and SIGTERM (the executive's quit, as closing the window).
#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "base/core/str.h"
#include "base/diag/eddialog.h"
#include "base/diag/log.h"
#include "client/bloat/dnbloat.h"
#include "client/main/main.h"
#include "graphics/image/grimagebloat.h"
#include "platform/event/evt.h"
#include "platform/exec/exe.h"
#include "platform/exec/exeentry.h"
#include "platform/file/file.h"
#include "oslayer/sdl/sdldraw.h"
#include "platform/drawwin/drawwin.h"
#include "ui/pregame/uistart.h"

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

void WindowsStartup() { SdlDrawStartup(nullptr); }

// A player running the client in a terminal sees each step there (levels 1 to 3).
void TerminalSink(int32_t level, const char16_t* text) {
    if (level < 1) return;
    char line[3 * LogTextChars + 2];
    const uint32_t n = StrToUtf8(line, text, sizeof line - 1);
    line[n] = '\n';
    (void)!write(2, line, n + 1);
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

int main(int, char**) {
    InstallCrashHelper();
    // Profiles and response files read through the file layer from the start.
    FileInstallSeam();
    // Received textures gain their mip chains before they are stored.
    DnBloatRegister(DnBloatTexture, GrImageBloatExpander);
    LogAddSink(&TerminalSink);
    UiFillMainHostOps(&g_host);
    g_host.windowsStartup = &WindowsStartup;
    g_host.windowsShutdown = &SdlDrawShutdown;
    MainSetHostOps(&g_host);
    StopSignals signals;
    return ExeProgramMain({&MainStartHook, &MainStopClient});
}
