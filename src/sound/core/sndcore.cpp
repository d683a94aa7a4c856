/*
 * Runs the sound system as a whole, with one process-wide state object behind every entry point.
 * SndInitialize wires the lower modules to the core through tables, picks a device, opens it and
 * starts the decode thread. SndUpdate then steps everything once per frame: it reaps ended sounds,
 * runs scripts, pushes the listener, culls 3D loops and moves envelopes. SndReinitialize swaps the
 * device while scripts survive, and SndShutdown takes everything down, also after a failed start
 * or a serious device error. Sounds have to go before the device does, because their destructors
 * release device sounds.
 */
#include "sound/core/sndcore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/diag/tell.h"
#include "base/time/rand.h"
#include "base/time/exetime.h"
#include "oslayer/openal/aloutput.h"
#include "platform/os/ossysinfo.h"
#include "sound/cache/sndcache.h"
#include "sound/category/sndcategory.h"
#include "sound/category/sndeax.h"
#include "sound/category/sndocclusion.h"
#include "sound/core/sndcore_internal.h"
#include "sound/core/sndinstance.h"
#include "sound/decode/snddecode.h"
#include "sound/device/dsdevice.h"
#include "sound/device/fmoddevice.h"
#include "sound/device/sndmute.h"
#include "sound/options/sndopt.h"
#include "sound/music/sndmusic.h"
#include "sound/options/sndsettings.h"
#include "sound/script/sndscript.h"

namespace {

uint32_t DefaultNow() { return ExeTimeGetMs(); }
uint32_t DefaultRandom() { return RandUIntThread(); }

// Picks the installed member or, when it is null, the built-in function. Callers turn a missing
// table into a null member first, so both cases end in the same fallback.
template <typename Fn>
Fn Op(Fn member, Fn fallback) {
    return member ? member : fallback;
}

CSndDevice* FmodDevice() { return Op(SndCore().ops ? SndCore().ops->fmod : nullptr, &SndDevFMod)(); }
CSndDevice* DirectDevice() { return Op(SndCore().ops ? SndCore().ops->direct : nullptr, &SndDevDs)(); }
CSndDevice* MuteDevice() { return Op(SndCore().ops ? SndCore().ops->mute : nullptr, &SndDevMute)(); }

// The lower modules reach the core through their tables.
const SndDecodeOps kDecodeOps = {&SndCoreDevice, &SndCoreNow};
// The creation record crosses the cache as an untyped pointer and is cast back here, so whatever
// is handed over has to be a SndCreateRecord.
const SndCacheOps kCacheOps = {
    &SndCoreDevice,
    [](CSndCacheImp* entry, Handle handle, const void* record) {
        return SndInstanceCreate(entry, handle, static_cast<const SndCreateRecord*>(record));
    },
    [](uint32_t flags, const void* record) {
        return SndInstanceGroupOf(flags, static_cast<const SndCreateRecord*>(record));
    },
    [](const char16_t* name, const void* data, uint32_t size, Handle* script) {
        // False leaves *script untouched. Once the data is recognised as a script the answer is
        // true, whatever handle the load gives.
        if (!SndScriptIsFile(data, size)) return false;
        *script = SndScriptCodeLoad(name, data, size);
        return true;
    },
};
// The settings see a null pointer when there is no device, unlike users of SndCoreDevice, who get
// the none device.
const SndSettingsOps kSettingsOps = {
    [] { return SndIsNullDevice() ? nullptr : SndCoreDevice(); },
    [] { return !SndIsNullDevice(); },
    [](uint32_t group) {
        SndCacheForEachInstance(group);
        if (group == kSndGroupMusic) SndMusicRefreshVolume();
    },
    [] { SndEaxOff(SndCoreDevice()); },
    &SndReinitialize,
    &SndCoreNow,
};

// Repeating this is harmless: it stores the same constant tables again. SndInitialize calls it
// too, so the modules are wired even if SndCoreSetOps never ran.
void InstallTables() {
    SndDecodeSetOps(&kDecodeOps);
    SndCacheSetOps(&kCacheOps);
    SndSettingsSetOps(&kSettingsOps);
    SndMusicInstallOptionOps();
}

// Zeroing first and copying at most size - 1 characters guarantees the terminator: a 17-byte
// buffer keeps 16 characters. A null source gives an empty string.
void CopyCut(char* to, size_t size, const char* from) {
    std::memset(to, 0, size);
    if (from) std::strncpy(to, from, size - 1);
}

void RecordDevice(CSndDevice* device, bool muted) {
    char name[25], vendor[17];
    CopyCut(name, sizeof name, device->GetName());
    CopyCut(vendor, sizeof vendor, device->GetVendor());
    OsSetSoundDeviceInfo(name, vendor, device->Get2dChannels(), device->Get3dChannels(), device->GetEaxLevel());
    // The devices' own names are fixed texts (the kit-shaped one always says it does
    // not know): the log and the player learn the output the layer actually opened.
    char output[64];
    // An empty name counts as no opened output, and the texts below then fall back to the device's
    // own name.
    const bool opened = AlOutputDeviceName(output, sizeof output) && output[0];
    LogPrintfA(1, "Sound: %s (%s)%s%s, %u 2D and %u 3D voices, %s", name, vendor, opened ? " on " : "",
               opened ? output : "", device->Get2dChannels(), device->Get3dChannels(),
               SndEaxLevelName(device->GetEaxLevel()));
    TellPrintfA("Sound: %s", muted ? "muted" : opened ? output : name);
}

// Every successful open ends here, so a distance model set earlier is replaced. The calls leave
// both moved and commitDue set, the pair SndUpdate asks for before it pushes the listener to a
// device.
void SetListenerDefaults() {
    const float at[3] = {0, 0, 0};
    const float facing[3] = {0, 1, 0};
    SndSetDistanceModel(1.0f, 0.3f, 100.0f, 1080.0f);
    SndSetListener(at, facing);
    SndCore().commitDue = true;
}

// Initialises the chosen device and starts the decode thread; on failure logs with
// the step's word and shuts sound down.
bool OpenDevice(const char* step) {
    // SndCore().device has to be set before the call. After a failure SndShutdown has already
    // cleared it, so callers must stop using the device.
    if (!SndCore().device->Initialize()) {
        LogPrintfA(2, "Sound failed to %s", step);
        TellPrintfA("Sound: no device (the game runs silent)");
        SndShutdown();
        return false;
    }
    // The decoder reaches the device through its table, so its thread starts only once the device
    // is initialised.
    if (!SndThreadStart()) {
        LogPrintfA(2, "Sound decode thread failed to %s", step);
        SndShutdown();
        return false;
    }
    SndDeriveAccelerationMode();
    SetListenerDefaults();
    return true;
}

}  // namespace

SndCoreState& SndCore() {
    static SndCoreState s;
    return s;
}

// Turns the null pointer into the none device, so callers can use the result without a test.
CSndDevice* SndCoreDevice() {
    CSndDevice* d = SndCore().device;
    return d ? d : SndDevNone();
}

uint32_t SndCoreNow() {
    const SndCoreOps* ops = SndCore().ops;
    return Op(ops ? ops->now : nullptr, &DefaultNow)();
}

// Keeps the pointer and not a copy: the table has to outlive its use. A new table's device members
// matter only at the next initialise or re-initialise.
void SndCoreSetOps(const SndCoreOps* ops) {
    SndCore().ops = ops;
    InstallTables();
}

// Only stores the choice; an open device stays until SndInitialize or SndReinitialize reads it.
void SndSetDeviceType(uint32_t type) {
    ED_ASSERT_MSG(type <= kSndDeviceNone, "SndSetDeviceType(): no such type");
    SndCore().deviceType = type;
}

void SndSetWindow(void* window) { SndDevSetWindow(window); }
bool SndIsNullDevice() { return SndCoreDevice() == SndDevNone(); }
CSndDevice* SndGetDevice() { return SndCoreDevice(); }
uint32_t SndGetScriptSeed() { return SndCore().scriptSeed; }
uint32_t SndGetNow() { return SndCoreNow(); }

void SndInitialize(uint32_t seed) {
    SndCoreState& s = SndCore();
    InstallTables();
    s.now = SndCoreNow();
    SndSetOption(kSndOptInitialized, 0);
    const SndCoreOps* ops = s.ops;
    // Zero asks for a random seed. The seed used is kept, so passing it back in later seeds the
    // script generator the same way.
    s.scriptSeed = seed ? seed : Op(ops ? ops->random : nullptr, &DefaultRandom)();
    SndScriptSeed(s.scriptSeed);
    SndCacheSetLimitFromMachine();
    SndSettingsStartFaders();
    uint32_t type = s.deviceType;
    if (type == kSndDeviceAuto) type = SndGetAccelerationMode() == kSndAccelSoftware ? kSndDeviceFmod : kSndDeviceDirect;
    // Sound switched off is not a failure: no thread starts, and handles made later simply have no
    // instance.
    if (type == kSndDeviceNone) {
        TellPrintfA("Sound: off");
        s.device = nullptr;
        s.fmod = false;
        return;
    }
    CSndDevice* device = type == kSndDeviceFmod ? FmodDevice() : type == kSndDeviceDirect ? DirectDevice() : MuteDevice();
    s.device = device;
    s.fmod = type == kSndDeviceFmod;
    // Has to come before OpenDevice, which initialises the device.
    device->SetForceStereo(SndGetOptimizeStereo() ? 1 : 0);
    if (!OpenDevice("init")) return;
    RecordDevice(device, type == kSndDeviceMute);
    SndSetOption(kSndOptMusicMode, 0);
    SndSetOption(kSndOptMusicTheme, 0);
    SndSetOption(kSndOptMapId, 0);
}

// Without a device this does nothing, so it can't bring sound back after a shutdown or a start
// with the none type.
void SndReinitialize() {
    SndCoreState& s = SndCore();
    if (!s.device) return;
    SndResetScriptsDeleteOthers();
    SndDestroyAllMusic();
    s.device->ClearSeriousError();
    SndThreadStop();
    SndCacheDropDecoded();
    s.device->Shutdown();
    // A player who asked for no sound keeps the silent device whatever the options say.
    const bool mute = s.deviceType == kSndDeviceMute;
    // The acceleration mode can overrule the type: a player who chose the FMOD type gets the
    // direct device once the mode is not software, while the direct type stays direct in either
    // mode.
    s.fmod = !mute && s.deviceType != kSndDeviceDirect && SndGetAccelerationMode() == kSndAccelSoftware;
    s.device = mute ? MuteDevice() : s.fmod ? FmodDevice() : DirectDevice();
    OpenDevice("re-initialize");
}

// Works from any state, including a half-opened device or none. Instances go while device and
// categories still exist, since their destructors release sounds and lower category counts.
void SndShutdown() {
    SndCoreState& s = SndCore();
    SndOptionsClear();
    SndDeleteAll();
    SndDestroyAllMusic();
    CSndDevice* device = SndCoreDevice();
    device->ClearSeriousError();
    // The thread is not running when the device itself failed to initialise.
    if (SndThreadRunning()) SndThreadStop();
    SndCacheDestroy();
    ED_ASSERT_MSG(SndStartedCount() == 0, "SndShutdown(): a sound still waits for its end");
    device->Shutdown();
    SndFreeEnvironments();
    SndFreeCategories();
    s.device = nullptr;
    s.fmod = false;
    s.clockStarted = false;
}

void SndUpdate() {
    SndCoreState& s = SndCore();
    s.now = SndCoreNow();
    // The first update after a start has no earlier time to measure from, so its step is 0.
    if (!s.clockStarted) {
        s.previous = s.now;
        s.clockStarted = true;
    }
    // Unsigned subtraction stays right when the clock wraps. A long stall is cut: from 3500 to
    // 5000 gives 200, not 1500.
    s.frameMs = std::min<uint32_t>(s.now - s.previous, 200);
    SndCollectTasks();
    // Reaping comes before the scripts, so places and category counts of ended sounds are already
    // free when scripts ask for new ones.
    SndReapEnded(s.now);
    SndCacheAdvanceAll();
    SndRunDueScripts(s.now);
    const uint32_t sinceCommit = s.now - s.lastCommit;
    // In software mode with quality below 2, a commit requested before the period has passed is
    // dropped. At higher quality, or in the other modes, the request stands.
    if (SndGetAccelerationMode() == kSndAccelSoftware) {
        if (float(sinceCommit) >= SndPresetValue(kSndPresetListenerPeriodSoftMs))
            s.commitDue = true;
        else if (SndGetQuality() < 2)
            s.commitDue = false;
    } else if (float(sinceCommit) >= SndPresetValue(kSndPresetListenerPeriodHardMs)) {
        s.commitDue = true;
    }
    CSndDevice* device = SndCoreDevice();
    // The FMOD-shaped device gets the listener on each update; others wait for a due commit and a
    // SndSetListener call since the last one.
    if (s.fmod || (s.commitDue && s.moved)) {
        device->UpdateListener(s.listener, s.facing);
        SndEaxSourceList sources;
        SndMixEnvironments(device, sources.data(), SndEaxSources(&sources));
        SndCull3D();
        s.commitDue = s.moved = false;
        s.lastCommit = s.now;
    }
    SndRunEnvelopes(s.now);
    SndStepOcclusionFader(s.now);
    SndRefreshEaxProperties(s.now, s.frameMs);
    SndMusicUpdate();
    // A virtual streamed loop counts as streaming but not as live, so the difference could go
    // below zero: 3 live and 5 streaming gives 0 here, not a huge unsigned number.
    SndSettingsUpdate(s.frameMs, SndLiveCount() - std::min(SndLiveCount(), SndStreamingCount()));
    SndCacheEvict();
    SndUpdateCategoryLimits();
    device->Update();
    // Checked at the end, because the shutdown deletes every sound the steps above work on. Later
    // updates run on the none device.
    if (device->HasSeriousError()) {
        LogPrintfA(2, "A serious sound error occurred, turning off sound.");
        SndShutdown();
    }
    s.previous = s.now;
}

void SndSetAppFocus(uint32_t focused) {
    SndCore().appFocus = focused != 0;
    // Levels depend on the focus flag, so each one is computed again; music keeps its own levels
    // and needs its own call.
    SndRefreshLevels();
    SndMusicRefreshVolume();
}

bool SndGetAppFocus() { return SndCore().appFocus; }

uint32_t SndGetStat(uint32_t kind) {
    switch (kind) {
        case 0: return SndLiveCount() - std::min(SndLiveCount(), SndStreamingCount());
        case 1: return SndStreamingCount();
        case 2: return SndScriptedCount();
        case 4: return SndDecodesInFlight();
        default: return 0;
    }
}

void SndStopAll(uint32_t fadeMs) {
    // The fade comes first, since it needs the device sounds that the instances give up when
    // deleted.
    SndFadeOutAll(fadeMs);
    SndStopMusic();
    SndDeleteAll();
    SndDestroyAllMusic();
}

void SndSetListener(const float position[3], const float facing[3]) {
    SndCoreState& s = SndCore();
    s.moved = true;
    const float dx = position[0] - s.listener[0], dy = position[1] - s.listener[1], dz = position[2] - s.listener[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    const float dot = facing[0] * s.facing[0] + facing[1] * s.facing[1] + facing[2] * s.facing[2];
    // Compared with the stored listener, not the last one passed in, so small steps add up until
    // they cross the threshold. Facings should be unit vectors, as their dot product is measured
    // against a cosine.
    if (d2 > SndPresetValue(kSndPresetMoveDistanceSq) || std::abs(dot) < SndPresetValue(kSndPresetTurnCosine)) {
        std::copy(position, position + 3, s.listener);
        std::copy(facing, facing + 3, s.facing);
    }
}

void SndSetDistanceModel(float rolloff, float minFactor, float maxFactor, float defaultDistance) {
    ED_ASSERT_MSG(rolloff >= 0.0f && rolloff <= 10.0f, "SndSetDistanceModel(): rolloff outside 0..10");
    SndCoreState& s = SndCore();
    // Squares spare the range test a root. With factor 100 and default distance 1080 the range is
    // 108000; a sound with its own distance 10 is heard within 1000.
    s.maxFactorSq = maxFactor * maxFactor;
    const float maxDistance = maxFactor * defaultDistance;
    s.defaultMaxSq = maxDistance * maxDistance;
    s.commitDue = true;
    SndCoreDevice()->SetDistanceModel(rolloff, minFactor, maxFactor, defaultDistance);
}

SndListenerState SndGetListener() {
    const SndCoreState& s = SndCore();
    SndListenerState out = {};
    std::copy(s.listener, s.listener + 3, out.position);
    std::copy(s.facing, s.facing + 3, out.facing);
    out.commitDue = s.commitDue;
    out.moved = s.moved;
    return out;
}

uint32_t SndGetFrameMs() { return SndCore().frameMs; }
