/*
 * Takes the process from its start hook to a running game and back down. MainStartClient works
 * through the process steps in g_ops on the main thread, and an early exit asks to quit before a
 * game context exists. Otherwise it hands a filled StartupConfig to the new context, whose first
 * task, MainStartUi, brings up downloads, connection, interface and sound through MainHost.
 * MainOnShutdown takes the game-side subsystems down, and MainStopClient releases what g_state
 * says is still held. Failures on either thread meet in g_failed, which decides the exit status.
 */
#include <atomic>
#include <cstring>

#include "base/containers/hash.h"
#include "base/core/str.h"
#include "base/diag/eddialog.h"
#include "base/diag/log.h"
#include "base/diag/tell.h"
#include "base/time/rand.h"
#include "base/time/time.h"
#include "client/conn/gcconn.h"
#include "client/diag/diag.h"
#include "client/filedep/fcdep.h"
#include "client/download/dnapi.h"
#include "client/filesrv/fcsrv.h"
#include "client/login/gclogin.h"
#include "client/main/main.h"
#include "client/main/main_internal.h"
#include "client/param/param.h"
#include "client/pref/pref.h"
#include "client/splash/dnsplash.h"
#include "client/startup/dnarchive.h"
#include "base/core/product.h"
#include "platform/update/osupdate.h"
#include "platform/event/evt.h"
#include "platform/event/evttypes.h"
#include "platform/file/file.h"
#include "platform/exec/exethread.h"
#include "platform/install/inaction.h"
#include "platform/install/install.h"
#include "platform/os/ospath.h"
#include "platform/os/osurl.h"
#include "text/strings/textcache.h"
#include "text/strlist/consttext.h"
#include "text/text/text.h"
#include "text/txtemb/consttxtemb.h"

namespace {

constexpr uint32_t kEvtShutdown = 6;
constexpr uint32_t kEvtFocusGained = 31;
constexpr uint32_t kEvtFocusLost = 22;
// First of a run of consecutive embedded text ids: crash dialog text i is id 42 + i, so text 3 is
// id 45. The install texts run on from 27 in the same way.
constexpr uint32_t kCrashTextFirst = 42;
constexpr uint32_t kInstallTextFirst = 27;
constexpr uint32_t kSoundCategoryFile = 175192;
constexpr uint32_t kSoundEaxFile = 175191;
constexpr uint32_t kPathUnits = 260;

// Written on the main thread before the game context exists.
struct StartState {
    // Held here until uiStart succeeds and nulls it on the game thread; whatever is still here at
    // the end MainStopClient closes.
    LogReader* capture = nullptr;
    bool downloadStarted = false;
    bool archiveChecked = false;
    // 1 only after MainCheckInstall recognised this copy; on its other ways out it is 0, and
    // MainStartDownloads then asks for install mode.
    uint32_t installedCopy = 0;
};
StartState g_state;
// Atomic because both the main thread and the game thread may report a failure.
std::atomic<bool> g_failed{false};

void RealInstallTexts() {
    const char* texts[InTextCount];
    for (uint32_t i = 0; i < InTextCount; ++i) texts[i] = ConstGetEmbeddedText(kInstallTextFirst + i);
    // Game Explorer's entry does not exist on this platform; the id stays empty.
    InInstallInit(texts, OsGuid{});
}

void RealCreateContext(const StartupConfig* config) {
    EvtCreateContext(&MainStartUi, sizeof *config, config, nullptr);
}

int32_t RealGetTerritory() { return InGetTerritory(); }
void RealSetTerritory(uint32_t territory) { InSetTerritory(territory); }

void RealPrepareProcess() {
    OsSetCurrentDirToExe();
    OsUrlSetLanguage(OsGetUserLanguage());
    MainSetCrashTexts();
    ExeWatchdogStart(1, 0);
}

void RealUserDataDir(char16_t* dir, uint32_t units) {
    InGetUserDataDir(dir, units);
    // Results 0 and 1 both pass; only a higher one is a failure. It is logged and no more, so the
    // caller goes on with the same path, and an empty path creates nothing.
    if (dir[0] && PathCreateDirectory(dir, 0) > 1) LogPrintfA(2, "Start-up: cannot create the user data folder");
}

// Filled by position in the member order of MainProcessOps. checkInstall and checkSingleInstance,
// for one, have the same type, so swapping them would compile and run the wrong step.
constexpr MainProcessOps kReal = {&RealPrepareProcess, &RealInstallTexts,      &RealUserDataDir,
                                  &DiagRunDialog,      &MainCheckInstall,      &MainApplyNetworkSettings, &DnCheckSingleInstance,
                                  &PrefLoad,           &RealCreateContext,     &RealGetTerritory,
                                  &RealSetTerritory,   &EvtQuit};
MainProcessOps g_ops = kReal;


// The password of a start-up record on the stack does not outlive its scope.
struct PasswordWipe {
    char16_t* units;
    ~PasswordWipe() {
        // Volatile, because the compiler may drop plain stores to memory whose lifetime is about
        // to end. The pointer must lead to 256 units, the size of StartupConfig's password.
        volatile char16_t* p = units;
        for (uint32_t i = 0; i < 256; ++i) p[i] = 0;
    }
};


// The product's data archive beside the program makes this copy the installed one.
bool HasOwnArchive() {
    char16_t path[kPathUnits];
    PathGetModuleDir(path, kPathUnits);
    StrAppend(path, GetProductShortCode(), kPathUnits);
    StrAppend(path, u".dat", kPathUnits);
    return OsFileExists(path);
}

void SeedRandom() {
    const uint64_t t = TimeGetFileTime();
    const uint32_t lo = uint32_t(t);
    const uint32_t hi = uint32_t(t >> 32);
    // The high half of the time changes rarely, so the low half goes into both words and both
    // seeds differ from one start to the next.
    const uint32_t a = uint32_t(t >> 10) ^ ~lo;
    const uint32_t b = ~hi ^ lo;
    const uint32_t first = HashUInt32(&a);
    const uint32_t second = HashUInt32(&b);
    RandSeed(first, second);
}

// The download front end: the file-content client, then the start-up splash's loop
// while downloads are enabled. Nonzero to go on into the game.
uint32_t MainStartDownloads() {
    // Disabled downloads go on at once, without the archive.
    if (!DnIsEnabled()) return 1;
    // A 0 here, as from the splash, makes MainStartUi mark the run as failed and quit.
    if (!DnStartup(DnArchiveGetFs(), ParamGetFlag(ParamFqdn) != 0)) return 0;
    DnSplashArgs args;
    args.installMode = !MainIsInstalledCopy();
    args.image = ParamGetFlag(ParamImage) != 0;
    args.updateOrRepair = ParamGetFlag(ParamUpdate) || ParamGetFlag(ParamRepair);
    args.restartWithImage = false;
    return DnSplashRun(args);
}

void MainOnFocus(uint32_t focused) {
    MainHost().sndSetFocus(focused);
    MainHost().sndReapplyVolumes();
}
void MainOnFocusGained(const EvtDispatchInfo*, const void*) { MainOnFocus(1); }
void MainOnFocusLost(const EvtDispatchInfo*, const void*) { MainOnFocus(0); }

}  // namespace

void MainSetProcessOps(const MainProcessOps* ops) {
    if (!ops) {
        g_ops = kReal;
        return;
    }
    // A null member goes back to the real step, even when an earlier table had replaced it.
    MainTakeOp(&g_ops.prepareProcess, ops->prepareProcess, kReal.prepareProcess);
    MainTakeOp(&g_ops.setInstallTexts, ops->setInstallTexts, kReal.setInstallTexts);
    MainTakeOp(&g_ops.userDataDir, ops->userDataDir, kReal.userDataDir);
    MainTakeOp(&g_ops.runDiag, ops->runDiag, kReal.runDiag);
    MainTakeOp(&g_ops.checkInstall, ops->checkInstall, kReal.checkInstall);
    MainTakeOp(&g_ops.applyNetworkSettings, ops->applyNetworkSettings, kReal.applyNetworkSettings);
    MainTakeOp(&g_ops.checkSingleInstance, ops->checkSingleInstance, kReal.checkSingleInstance);
    MainTakeOp(&g_ops.loadPreferences, ops->loadPreferences, kReal.loadPreferences);
    MainTakeOp(&g_ops.createContext, ops->createContext, kReal.createContext);
    MainTakeOp(&g_ops.getTerritory, ops->getTerritory, kReal.getTerritory);
    MainTakeOp(&g_ops.setTerritory, ops->setTerritory, kReal.setTerritory);
    MainTakeOp(&g_ops.quit, ops->quit, kReal.quit);
}

void MainResetForTest() {
    // Closed before the state is overwritten, or the only pointer to the reader would be lost.
    if (g_state.capture) LogCaptureClose(g_state.capture);
    g_state = StartState{};
    g_failed = false;
}

void MainSetFailed() { g_failed = true; }

bool MainTellMissingStartFile(uint32_t fileId, const char* what, const char* without) {
    // Without a list no server was asked, and an archive a test or a tool set up holds
    // what it means to.
    if (!FileArchiveHasDefault() || FcDepCount() == 0) return false;
    // The call needs somewhere to put its two results; only its answer counts, and true means the
    // archive has the file.
    uint32_t first = 0, last = 0;
    if (FileArchiveGetInfo(nullptr, fileId, &first, &last)) return false;
    LogPrintfA(2, "Start-up: the %s (archive file %u) is on no file server", what, fileId);
    TellPrintfA("The %s (archive file %u) is on no file server; %s", what, fileId, without);
    return true;
}
int MainExitStatus() { return g_failed ? 1 : 0; }
void MainSetCrashTexts() {
    for (uint32_t i = 0; i < EdDialogTextCount; ++i) EdSetDialogText(i, ConstGetEmbeddedText(kCrashTextFirst + i));
}

// Rounds 1000 / fps up, so that the period does not let the rate exceed the cap: 60 gives 1059 /
// 60 = 17 ms, where rounding down would give 16 ms and 62 frames a second.
uint32_t MainFramePeriodMs(uint32_t fps) { return fps ? (fps + 999) / fps : 0; }

// The order of the tests is the precedence: mute together with dsound gives silent output, and the
// dsound switch has no effect.
MainSoundChoice MainChooseSound() {
    if (ParamGetFlag(ParamNoSound)) return {MainSoundNone, 0};
    if (ParamGetFlag(ParamMute)) return {MainSoundSilent, 0};
    if (ParamGetFlag(ParamDsound)) return {MainSoundDirect, 0};
    if (ParamGetFlag(ParamSndAsio)) return {MainSoundFmod, 0x30027BEA};
    if (ParamGetFlag(ParamSndWinmm)) return {MainSoundFmod, 0x30311CD0};
    if (ParamGetFlag(ParamSndFastBuf)) return {MainSoundAuto, 0x636FFF0F};
    return {MainSoundAuto, 0};
}

void MainCheckTerritory() {
    const int32_t stored = g_ops.getTerritory();
    // The stored value is signed, so -1 is replaced just as 7 is, while 0 and 6 stay. The
    // preferences must be loaded by now; MainStartClient does that before it creates the context.
    if (stored < 0 || stored > 6) g_ops.setTerritory(PrefGetValue(PrefValueTerritory));
}

void MainSetAuthServerOverride() {
    const char16_t* text = ParamGetString(ParamAuthSrv);
    // An address that is refused is only logged, and start-up goes on without the override.
    if (text[0] && !GcSetAuthServerOverride(text)) LogPrintfA(2, "Start-up: authsrv is not an IPv4 address");
}

uint32_t MainIsInstalledCopy() { return g_state.installedCopy; }

// Answers 1 when this copy may go on and 0 when it must stop. The access check comes first and
// holds for every copy; without a recorded install path there is nothing to compare, and the copy
// runs.
uint32_t MainCheckInstall() {
    char16_t installed[kPathUnits];
    InGetInstallPath(kPathUnits, installed);
    if (!InCheckParentalAccess()) {
        LogPrintfA(2, "VerifyAccess failed or denied access");
        return 0;
    }
    if (!installed[0]) return 1;
    char16_t exe[kPathUnits];
    OsGetExePath(exe, kPathUnits);
    const uint32_t length = StrLen(exe);
    // A program copy without the platform's program extension (a patcher's temporary
    // copy) runs as it is.
    const uint32_t extLength = StrLen(OsPatchProgramExt);
    // The length test keeps the pointer from landing before the start of exe. Comparing one unit
    // more than the extension takes in the terminator as well.
    if (length < extLength || StrCmpIN(exe + length - extLength, OsPatchProgramExt, extLength + 1) != 0) return 1;
    // With the uninstall switch even the installed copy skips this test, so that it reaches the
    // dialog below.
    if (!ParamGetFlag(ParamUninstall)) {
        // length + 1 includes the terminator, so a mere prefix does not match: for /g/a against
        // /g/a2 the fifth unit is 0 on one side and 2 on the other.
        if (StrCmpIN(exe, installed, length + 1) == 0 || HasOwnArchive()) {
            g_state.installedCopy = 1;
            return 1;
        }
    }
    // A UTF-16 unit takes at most three bytes in UTF-8, so 260 units fit in 780 bytes.
    char narrow[3 * kPathUnits];
    StrToUtf8(narrow, installed, sizeof narrow);
    switch (DnShowInstallDialog(narrow, ParamGetFlag(ParamUninstall) != 0, false)) {
        case 0:
            // If the recorded program is gone there is nothing to hand over to, and this copy runs
            // in its place with installedCopy still 0.
            if (OsFileExists(installed)) {
                // Its outcome is not looked at: this copy stops either way.
                if (!OsPatchLaunch(installed, false)) LogPrintfA(2, "Start-up: cannot start the installed copy");
                return 0;
            }
            return 1;
        case 1:
            g_state.installedCopy = 0;
            return 1;
        case 2:
            InUninstall();
            return 0;
        default:
            return 0;
    }
}

void MainReadStartupConfig(StartupConfig* out) {
    // Clears the whole record first; startFlags is not set below and stays 0.
    std::memset(out, 0, sizeof *out);
    out->soundEax = PrefGetFlag(PrefFlagSoundEax);
    out->optimizeStereo = PrefGetFlag(PrefFlagSoundOptimizeStereo);
    const char16_t* email = ParamGetString(ParamEmail);
    // A switch that is not empty wins over the stored preference; the character name below follows
    // the same rule. The limits 256 and 20 are the array sizes in units, so they must change
    // together with StartupConfig.
    StrCopy(out->email, email[0] ? email : PrefGetString(PrefStringEmail), 256);
    out->modifiersHeld = 0;  // the platform reports no held modifiers before a window exists
    out->postProcess = PrefGetFlag(PrefFlagPostProcess);
    out->soundGlobalFocus = PrefGetFlag(PrefFlagSoundGlobalFocus);
    out->soundHardware3d = PrefGetFlag(PrefFlagSoundHardware3d);
    ParamTakePassword(out->password, 256);
    const char16_t* name = ParamGetString(ParamCharacter);
    StrCopy(out->characterName, name[0] ? name : PrefGetString(PrefStringSecurityCharacterName), 20);
    out->reflections = PrefGetChoice(PrefChoiceReflections);
    out->shadowQuality = PrefGetChoice(PrefChoiceShadowQuality);
    out->terrainQuality = PrefGetChoice(PrefChoiceTerrainQuality);
    out->textureLod = PrefGetValue(PrefValueTextureLod);
    out->noLod = PrefGetFlag(PrefFlagNoLod);
    out->volMusic = PrefGetValue(PrefValueVolMusic);
    out->volBackground = PrefGetValue(PrefValueVolBackground);
    out->volDialog = PrefGetValue(PrefValueVolDialog);
    out->volEffect = PrefGetValue(PrefValueVolEffect);
    out->volUi = PrefGetValue(PrefValueVolUi);
    out->soundQuality = PrefGetValue(PrefValueSoundQuality);
}

void MainStartHook() { MainStartClient(); }

void MainStartClient() {
    // The capture opens first so that it holds every start-up line.
    g_state.capture = LogCaptureOpen(1);
    g_ops.prepareProcess();
    ParamInit();
    // Tested before the later steps, so this way out creates no data folder and opens no archive;
    // only the capture is left for MainStopClient.
    if (ParamGetFlag(ParamExit)) {
        LogPrintfA(1, "Start-up: -exit given, quitting");
        g_ops.quit();
        return;
    }
    g_ops.setInstallTexts();
    char16_t dataDir[kPathUnits];
    g_ops.userDataDir(dataDir, kPathUnits);
    if (ParamGetFlag(ParamDiag)) {
        char16_t report[kPathUnits];
        StrCopy(report, dataDir, kPathUnits);
        uint32_t at = StrLen(report);
        // Adds a separator only when the folder is not empty and lacks one: /d has length 2, so
        // the slash goes to index 2 and the file name starts at 3. The test at + 1 < kPathUnits
        // keeps one unit free for the terminator, at index 259 at the latest.
        if (at && report[at - 1] != u'/' && at + 1 < kPathUnits) report[at++] = u'/';
        for (const char* c = DiagLogFileName(); *c && at + 1 < kPathUnits; ++c) report[at++] = char16_t(*c);
        report[at] = 0;
        g_ops.runDiag(report);
        TellPrintfA("The network diagnostic report is in %S", report);
        g_ops.quit();
        return;
    }
    if (!g_ops.checkInstall()) {
        MainSetFailed();
        g_ops.quit();
        return;
    }
    MainSetAuthServerOverride();
    g_ops.applyNetworkSettings();
    const uint32_t fps = ParamGetNumber(ParamFps);
    EvtSetFramePeriod(fps ? fps : MainDefaultFps);
    // Each flag is raised before its call, so that MainStopClient also cleans up when the
    // single-instance check refuses and this function returns early.
    g_state.downloadStarted = true;
    DnEnable(true);
    g_state.archiveChecked = true;
    if (!g_ops.checkSingleInstance()) {
        TellPrintfA("Another copy of the game is running with this data archive");
        MainSetFailed();
        g_ops.quit();
        return;
    }
    // Must come before MainReadStartupConfig, which takes most of the record from the preferences.
    g_ops.loadPreferences();
    StartupConfig config;
    // Declared after config, so its destructor runs first, while the record still exists, and
    // after createContext has returned.
    const PasswordWipe wipe{config.password};
    MainReadStartupConfig(&config);
    LogPrintfA(1, "Start-up: starting the game");
    // Comes last: the new context's first task reads g_state and the preferences on its own
    // thread, so nothing here may change them afterwards.
    g_ops.createContext(&config);
}

void MainStartUi(const EvtDispatchInfo* info, const void* payload) {
    // The start event: its head, then the copied record.
    StartupConfig copy;
    const PasswordWipe wipe{copy.password};
    ED_ASSERT_MSG(info->size == sizeof(EvtStartHead) + sizeof copy, "Start parameter is not a start-up record");
    // The payload is the event's head followed by the 1136-byte record, so the copy starts behind
    // the head; the size test above guards this layout.
    std::memcpy(&copy, static_cast<const uint8_t*>(payload) + sizeof(EvtStartHead), sizeof copy);
    const StartupConfig* config = &copy;
    // Registered before the steps that can fail, so MainOnShutdown must cope with subsystems that
    // were not started.
    EvtRegisterHandler(kEvtShutdown, &MainOnShutdown, 0);
    EvtRegisterHandler(kEvtFocusGained, &MainOnFocusGained, 0);
    EvtRegisterHandler(kEvtFocusLost, &MainOnFocusLost, 0);
    SeedRandom();
    // Enciphered strings are refused by id on this thread's text context.
    TextSetSecurityBits(ConstSecurityBitCount, ConstGetSecurityBits());
    const MainHostOps& host = MainHost();
    host.modelKeepSharedData();
    if (EvtIsPlayback()) host.modelSuspendImpostors(1);
    MainCheckTerritory();
    host.windowsStartup();
    if (!MainStartDownloads()) {
        MainSetFailed();
        g_ops.quit();
        return;
    }
    host.cpsStartup();
    GcStartup(FcGetClientPort());
    if (!host.uiStart(&g_state.capture, config)) {
        LogPrintfA(1, "Start-up: the user interface did not start");
        MainSetFailed();
        return;
    }
    const MainSoundChoice sound = MainChooseSound();
    // The option and the output are both chosen before sndInitialize is called; option 0 means
    // there is none to set.
    if (sound.option) host.sndSetOption(sound.option, 1);
    host.sndSetOutput(sound.output);
    // With no sound output the two notices would tell the player nothing of use, so they are left
    // out; the load calls below are made in any case.
    if (sound.output != MainSoundNone) {
        MainTellMissingStartFile(kSoundCategoryFile, "sound category file",
                                 "every sound plays in the default category, without its kind's volume and limit");
        MainTellMissingStartFile(kSoundEaxFile, "sound room effects file", "sounds play without room effects");
    }
    host.sndLoadCategories(kSoundCategoryFile);
    host.sndLoadEax(kSoundEaxFile);
    host.sndInitialize(0);
    host.uiCreateRoot();
    // Closed only once the root frame has been created, so the start-up window stays up while the
    // interface and sound load.
    DnCloseStartupWindow();
}

// The interface goes before the connection layer and composites it was started after, and the
// drawn windows, started first, go last among the host's subsystems. The download side is left to
// MainStopClient.
void MainOnShutdown(const EvtDispatchInfo*, const void*) {
    const MainHostOps& host = MainHost();
    host.uiShutdown();
    host.agRemoveAll(true);
    GcShutdown();
    host.cpsShutdown();
    host.modelShutdown();
    host.sndShutdown();
    host.windowsShutdown();
    // A string file still being read would keep the archive open past the end.
    TextCloseStringFiles();
}

void MainStopClient() {
    if (g_state.downloadStarted) {
        // Cleared before the call, so a second stop does nothing. DnShutdown precedes the
        // archive's closing below because DnStartup was given the archive's file system.
        g_state.downloadStarted = false;
        DnShutdown();
    }
    // The single-instance check holds the archive open, also when it refused.
    if (g_state.archiveChecked) {
        g_state.archiveChecked = false;
        // The check may have run without leaving the archive open, so the count is asked before
        // closing.
        if (DnArchiveOpenCount() > 0) DnArchiveClose();
    }
    if (g_state.capture) {
        LogCaptureClose(g_state.capture);
        g_state.capture = nullptr;
    }
}
