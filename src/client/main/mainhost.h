// What start-up and shut-down ask of the subsystems built above the connection layer:
// the drawn windows, the user interface, the agents, composites, models and sound.
// Until a subsystem installs its members the neutral behaviour holds: the interface
// refuses to start (so sound never starts), the rest does nothing. Game thread.
#pragma once
#include <cstdint>

struct LogReader;
struct StartupConfig;

struct MainHostOps {
    // The platform's drawn windows (the start-up splash draws into them).
    void (*windowsStartup)();
    void (*windowsShutdown)();
    // The user interface; uiStart takes the capture reader on success (sets *capture null).
    uint32_t (*uiStart)(LogReader** capture, const StartupConfig* config);
    void (*uiCreateRoot)();
    void (*uiShutdown)();
    void (*agRemoveAll)(bool withSteps);
    void (*cpsStartup)();
    void (*cpsShutdown)();
    void (*modelKeepSharedData)();
    void (*modelSuspendImpostors)(uint32_t suspend);
    void (*modelShutdown)();
    void (*sndSetOutput)(uint32_t output);
    void (*sndSetOption)(uint32_t option, uint32_t value);
    void (*sndLoadCategories)(uint32_t fileId);
    void (*sndLoadEax)(uint32_t fileId);
    void (*sndInitialize)(uint32_t flags);
    void (*sndShutdown)();
    void (*sndSetFocus)(uint32_t focused);
    void (*sndReapplyVolumes)();
};

// Members left null keep the neutral behaviour; null restores it whole. The table
// must outlive its use.
void MainSetHostOps(const MainHostOps* ops);
const MainHostOps& MainHost();
