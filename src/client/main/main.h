// Client start-up and shut-down: the start hook on the main thread (switches, the
// user data folder, preferences, the game context), the game context's first task
// (download front end, connection layer, user interface, sound, root frame), the
// shut-down handler and the stop hook. Main thread for the hooks, the game thread for
// the rest; the start-up state is written before the game context exists.
#pragma once
#include <cstdint>

#include "client/main/mainhost.h"

struct EvtDispatchInfo;

// The record the user interface needs first, 1136 bytes; strings always terminated.
// Layout: u32 start flags, sound EAX, optimise stereo; u16[256] e-mail; u32 Alt+Ctrl+
// Shift held, post-processing, sound follows focus, hardware 3D; u16[256] password;
// u16[20] character name; u32 reflections, shadow quality, terrain quality, texture
// detail, no level of detail, music, background, dialogue, effect and interface
// volumes, sound quality.
struct StartupConfig {
    uint32_t startFlags;
    uint32_t soundEax;
    uint32_t optimizeStereo;
    char16_t email[256];
    uint32_t modifiersHeld;
    uint32_t postProcess;
    uint32_t soundGlobalFocus;
    uint32_t soundHardware3d;
    char16_t password[256];
    char16_t characterName[20];
    uint32_t reflections;
    uint32_t shadowQuality;
    uint32_t terrainQuality;
    uint32_t textureLod;
    uint32_t noLod;
    uint32_t volMusic;
    uint32_t volBackground;
    uint32_t volDialog;
    uint32_t volEffect;
    uint32_t volUi;
    uint32_t soundQuality;
};
static_assert(sizeof(StartupConfig) == 1136, "start-up record");

void MainStartHook();
void MainStartClient();
void MainStopClient();
// The process's exit status: 0 unless the run ended in a failure (whose cause the
// player's line names). Any thread.
void MainSetFailed();
int MainExitStatus();
// A start-up file that the data archive lacks although a file server's dependency list
// came in (so no server gives it): names it on the terminal with what the run does
// without it, logs it, and answers true. Game thread.
bool MainTellMissingStartFile(uint32_t fileId, const char* what, const char* without);
// Fills out from the switches and the loaded preferences; takes the password switch.
void MainReadStartupConfig(StartupConfig* out);
// The game context's first task; the payload is the copied StartupConfig.
void MainStartUi(const EvtDispatchInfo* info, const void* payload);
void MainOnShutdown(const EvtDispatchInfo* info, const void* payload);
uint32_t MainCheckInstall();
uint32_t MainIsInstalledCopy();
void MainSetAuthServerOverride();
// The crash dialog's ten texts from the embedded texts the system can show.
void MainSetCrashTexts();

// Sound output and options the switches choose, first match wins.
constexpr uint32_t MainSoundAuto = 0;
constexpr uint32_t MainSoundFmod = 1;
constexpr uint32_t MainSoundDirect = 2;
constexpr uint32_t MainSoundSilent = 3;
constexpr uint32_t MainSoundNone = 4;
struct MainSoundChoice {
    uint32_t output;
    uint32_t option;  // 0: none
};
MainSoundChoice MainChooseSound();
// The executive's minimum frame period for a frame-rate cap: 0 for none.
uint32_t MainFramePeriodMs(uint32_t fps);
// The frame-rate cap without an `fps` switch (or with 0): a display's refresh rate.
constexpr uint32_t MainDefaultFps = 60;
// A stored territory outside 0..6 is replaced by the preference.
void MainCheckTerritory();

// The test network's settings under the product's key (strings): the host-name
// builder's domain word and top-level domain, and one dotted IPv4 address that every
// server name resolves to. Absent, the built-in names and the system's resolver stand.
constexpr const char16_t* MainSettingDomain = u"NetworkDomain";
constexpr const char16_t* MainSettingTopLevel = u"NetworkTopLevel";
constexpr const char16_t* MainSettingHostAddress = u"NetworkHostAddress";
void MainApplyNetworkSettings();

// ---- process steps (seams; tests install doubles) ----
// Each member left null keeps the real step. The table must outlive its use.
struct MainProcessOps {
    // Current folder, URL language, crash texts, the watchdog.
    void (*prepareProcess)();
    void (*setInstallTexts)();
    // The per-user data folder, made with its parents.
    void (*userDataDir)(char16_t* out, uint32_t units);
    void (*runDiag)(const char16_t* reportPath);
    uint32_t (*checkInstall)();
    void (*applyNetworkSettings)();
    uint32_t (*checkSingleInstance)();
    void (*loadPreferences)();
    void (*createContext)(const StartupConfig* config);
    int32_t (*getTerritory)();
    void (*setTerritory)(uint32_t territory);
    void (*quit)();
};
void MainSetProcessOps(const MainProcessOps* ops);  // null: the real steps
// The start-up state back to process start (tests).
void MainResetForTest();
