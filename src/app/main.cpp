// The client executable: the platform layer's program entry with the client's start
// and stop hooks. Until the start-up code exists, the start hook only says so and asks
// to quit, as start-up does on every path that does not reach the scheduler.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "base/core/mem.h"
#include "base/diag/eddialog.h"
#include "client/bloat/dnbloat.h"
#include "graphics/image/grimagebloat.h"
#include "platform/exec/exe.h"
#include "platform/exec/exeentry.h"
#include "platform/exec/exethread.h"
#include "platform/file/file.h"

namespace {

void MainStartHook() {
    ExeWatchdogStart(1, 0);
    MemSystemStatus status{};
    MemGetSystemStatus(&status);
    std::printf("Velmora: %u MB of memory free. The game client is not assembled yet.\n",
                status.availPhysMb);
    ExeQuit();
}

void MainStopClient() {}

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

}  // namespace

int main(int, char**) {
    InstallCrashHelper();
    // Profiles and response files read through the file layer from the start.
    FileInstallSeam();
    // Received textures gain their mip chains before they are stored.
    DnBloatRegister(DnBloatTexture, GrImageBloatExpander);
    return ExeProgramMain({&MainStartHook, &MainStopClient});
}
