// Loading, the default steps, the account reset and the delayed saves by group.
#include <cstring>

#include "base/core/edassert.h"
#include "base/time/time.h"
#include "client/pref/preffile.h"
#include "client/pref/pref_internal.h"
#include "platform/event/evt.h"
#include "platform/os/osurl.h"
#include "text/keys/constkey.h"

namespace {

// Fills the store with defaults, resets it for an account, and delays saves so that several
// changes can end in one write. Loading sets the defaults and then lays the archive over them; an
// account reset does the same with the stored account block. A change reaches PrefScheduleSave,
// which arms a timer through the host table; the timer comes back to PrefOnSaveTimer, which writes
// the group if it is dirty and clears its save state. The host table has to be installed before
// PrefLoad, since the clock and the user's language come through it.
void NoNotify(uint32_t, const void*) {}
void NoKeyMap(uint32_t, const uint32_t*) {}
void NoBlock(uint32_t, const void*) {}
const void* NoStoredBlock(uint32_t* size) {
    *size = 0;
    return nullptr;
}
uint32_t NoTerritory() { return 0; }
void NoAdapter(uint32_t* flags, uint32_t* videoMemory) { *flags = *videoMemory = 0; }
uint32_t NoDeviceCap(uint32_t) { return 0; }
uint32_t NoDistrictLanguage(int32_t, uint32_t) { return 0; }
int32_t UserLanguage() { return OsGetUserLanguage(); }
uint32_t NowMs() { return TimeGetMs(); }
bool IsPlayback() { return EvtIsPlayback(); }

void SaveTimerProc(const EvtDispatchInfo*, const void* payload) {
    PrefOnSaveTimer(static_cast<uint32_t>(static_cast<const EvtTimerCall*>(payload)->user));
}
// The group travels as the timer's user value and comes back in SaveTimerProc; TimerRemove passes
// the same pair of procedure and group to find the timer. The delay is converted to seconds, so
// 3000 becomes 3.0.
void TimerAdd(uint32_t group, uint32_t delayMs) {
    EvtTimerAdd(&SaveTimerProc, group, static_cast<float>(delayMs) * 0.001f);
}
void TimerRemove(uint32_t group) { EvtTimerRemove(&SaveTimerProc, group); }

// Filled by position, so the entries have to keep the order of the fields in PrefHost. A field
// added there needs a default here, because callers do not test for null.
constexpr PrefHost kDefaultHost = {
    &NoNotify, &NoKeyMap, &NoBlock, &NoBlock, &NoStoredBlock, &NoTerritory, &NoAdapter, &NoDeviceCap,
    &NoDistrictLanguage, &UserLanguage, &NowMs, &IsPlayback, &TimerAdd, &TimerRemove,
};
PrefHost g_host = kDefaultHost;

template <class Fn>
void Pick(Fn* dst, Fn given, Fn fallback) {
    *dst = given ? given : fallback;
}

// Milliseconds, indexed by delayKind: 3 seconds for kind 0, 2 minutes for kind 1.
constexpr uint32_t kDelayMs[2] = {3000, 120000};

}  // namespace

const PrefHost& PrefHostOps() { return g_host; }

// Works from the defaults, not from the table installed before: a null member returns to its
// default even if an earlier host had set it. The pointers are copied into g_host, so a reference
// from PrefHostOps sees the change.
void PrefSetHost(const PrefHost* host) {
    const PrefHost& h = host ? *host : kDefaultHost;
    const PrefHost& d = kDefaultHost;
    Pick(&g_host.notify, h.notify, d.notify);
    Pick(&g_host.setKeyMap, h.setKeyMap, d.setKeyMap);
    Pick(&g_host.storeAccountBlock, h.storeAccountBlock, d.storeAccountBlock);
    Pick(&g_host.sendCharacterBlock, h.sendCharacterBlock, d.sendCharacterBlock);
    Pick(&g_host.storedAccountBlock, h.storedAccountBlock, d.storedAccountBlock);
    Pick(&g_host.accountTerritory, h.accountTerritory, d.accountTerritory);
    Pick(&g_host.queryAdapter, h.queryAdapter, d.queryAdapter);
    Pick(&g_host.deviceCap, h.deviceCap, d.deviceCap);
    Pick(&g_host.districtLanguageFilter, h.districtLanguageFilter, d.districtLanguageFilter);
    Pick(&g_host.userLanguage, h.userLanguage, d.userLanguage);
    Pick(&g_host.nowMs, h.nowMs, d.nowMs);
    Pick(&g_host.isPlayback, h.isPlayback, d.isPlayback);
    Pick(&g_host.timerAdd, h.timerAdd, d.timerAdd);
    Pick(&g_host.timerRemove, h.timerRemove, d.timerRemove);
}

// ---- defaults ----

void PrefResetWindows() {
    for (uint32_t i = 0; i < PrefWindowCount; ++i) PrefState().windows[i] = PrefGetDefaultWindow(i);
}

void PrefSetAccountDefaults() {
    PrefSetStringInternal(PrefStringSlotOrder, u"", false);
    for (uint32_t i = 0; i < PrefFlagCount; ++i) {
        const PrefFlagDesc& desc = PrefFlagDescAt(i);
        // Flags marked PrefNoDefault are passed over and keep the value they have, during an
        // account reset too.
        if (desc.group == PrefGroupAccount && desc.def != PrefNoDefault) PrefSetFlagInternal(i, desc.def, false);
    }
    // The default is the stored form in the first translation pair, so each index listed needs a
    // translation, and reordering its pairs changes the default.
    for (uint32_t index : {0u, 16u, 17u, 18u}) {
        PrefSetValueInternal(index, PrefValueDescAt(index).translation->pairs[0].stored, false);
    }
    PrefSetKeyMap(PrefKeyMapCount, ConstGetDefaultKeyMap(), false);
    PrefNotifyKeyMap();
}

// These numbers are positions in the flag table, not the persistent keys of the block, so
// reordering the table changes which flags are set.
void PrefSetCharacterDefaults() {
    for (uint32_t i = 11; i <= 16; ++i) PrefSetFlagInternal(i, 1, false);
    PrefSetFlagInternal(48, 1, false);
    PrefSetFlagInternal(49, 0, false);
}

void PrefSetMachineDefaults() {
    const auto language = static_cast<uint32_t>(PrefHostOps().userLanguage());
    PrefSetValueInternal(PrefValueLanguage, language, false);
    PrefSetValueInternal(PrefValueLanguageAudio, language, false);
    PrefSetFlagInternal(PrefFlagLanguageAudioMatchText, 1, false);
    PrefGraphicsProbe probe;
    // The probe has to run before the lines that copy its results into the store.
    PrefProbeGraphics(false, &probe);
    PrefSetChoiceInternal(PrefChoiceReflections, static_cast<int32_t>(probe.reflections), false);
    PrefSetChoiceInternal(PrefChoiceTerrainQuality, static_cast<int32_t>(probe.terrainQuality), false);
    PrefSetChoiceInternal(PrefChoiceShadowQuality, static_cast<int32_t>(probe.shadowQuality), false);
    PrefSetFlagInternal(PrefFlagPostProcess, static_cast<int32_t>(probe.postProcess), false);
    PrefSetValueInternal(PrefValueTextureLod, probe.textureLod, false);
    PrefSetValueInternal(PrefValueFullscreenGamma, 0, false);
    PrefSetFlagInternal(PrefFlagVerticalSync, 1, false);
    PrefSetFlagInternal(PrefFlagNoLod, 0, false);
    PrefSetChoiceInternal(PrefChoiceMultiSample, 0, false);
    PrefSetChoiceInternal(PrefChoiceShaderQuality, 3, false);
    PrefSetValueInternal(PrefValueTexFilterMode, 0, false);
    PrefSetChoiceInternal(PrefChoiceUiScale, 0, false);
    PrefSetFlagInternal(PrefFlagWindowedFullscreen, 0, false);
    PrefSetValueInternal(PrefValueRefresh, 0, false);
    PrefSetValueInternal(PrefValueScreenSizeX, 1024, false);
    PrefSetValueInternal(PrefValueScreenSizeY, 768, false);
    PrefSetValueInternal(PrefValueWindowPosX, 0, false);
    PrefSetValueInternal(PrefValueWindowPosY, 0, false);
    PrefSetValueInternal(PrefValueWindowSizeX, 1024, false);
    PrefSetValueInternal(PrefValueWindowSizeY, 768, false);
    for (uint32_t index : {24u, 26u, 27u, 25u, 28u}) PrefSetValueInternal(index, 75, false);
    PrefSetValueInternal(PrefValueFloaterScale, 50, false);
    PrefSetValueInternal(PrefValueInventoryBag, 1, false);
    PrefSetValueInternal(PrefValueChatTab, 0, false);
    PrefSetValueInternal(PrefValueChatState, 0, false);
    PrefSetValueInternal(3, 18, false);
    PrefSetValueInternal(4, 7, false);
    PrefSetValueInternal(5, 18, false);
    PrefSetValueInternal(6, 7, false);
    PrefSetValueInternal(PrefValueSoundQuality, 2, false);
    for (uint32_t index : {54u, 55u, 56u, 78u}) PrefSetFlagInternal(index, 0, false);
    for (uint32_t index : {67u, 68u, 71u, 72u}) PrefSetFlagInternal(index, 1, false);
    PrefSetFlagInternal(PrefFlagPlayerResolution, 0, false);
    PrefSetFlagInternal(PrefFlagEmailAddress, 1, false);
    PrefSetValueInternal(PrefValueSealedSeed, 0, false);
    PrefSetValueInternal(PrefValueSealedCount, 0, false);
    for (uint32_t index = 73; index <= 77; ++index) PrefSetFlagInternal(index, 1, false);
}

// ---- life cycle ----

void PrefLoad() {
    PrefStore& store = PrefState();
    if (store.loaded) return;
    store.loaded = true;
    // A zeroed store has an armed delay of 0, which PrefScheduleSave would take as a deadline
    // already reached. This puts PrefNoTimer in its place before any change can be scheduled.
    for (uint32_t group = 0; group < PrefGroupCount; ++group) PrefResetSaveGroup(group);
    PrefResetWindows();
    PrefSetAccountDefaults();
    PrefSetCharacterDefaults();
    PrefSetMachineDefaults();
    // Comes after the defaults so that what was saved replaces them.
    PrefReadArchive();
}

void PrefResetAccount() {
    ED_ASSERT_MSG(PrefState().loaded, "Preferences used before PrefLoad");
    // Unsaved changes of these two groups are dropped, not written. Their timers go as well, or
    // they could fire for a group that is no longer dirty. The machine group keeps its changes and
    // its timer.
    for (uint32_t group : {PrefGroupAccount, PrefGroupCharacter}) {
        PrefResetSaveGroup(group);
        g_host.timerRemove(group);
    }
    PrefResetWindows();
    PrefSetAccountDefaults();
    PrefSetCharacterDefaults();
    uint32_t size = 0;
    const void* block = g_host.storedAccountBlock(&size);
    // With size 0 the read changes nothing and the defaults set above stay.
    PrefApplyAccountBlock(size, block);
    PrefSetValue(PrefValueTerritory, g_host.accountTerritory());
}

void PrefApplyAccountBlock(uint32_t size, const void* bytes) {
    PrefFileRead(PrefGroupAccount, size, bytes);
    PrefNotifyKeyMap();
}

void PrefApplyCharacterBlock(uint32_t size, const void* bytes) { PrefFileRead(PrefGroupCharacter, size, bytes); }

// Writes nothing, so unsaved changes are lost unless PrefSaveAll ran before. The cleared loaded
// flag lets PrefLoad run again; the host table lies outside the store and stays installed.
void PrefUnload() {
    std::memset(&PrefState(), 0, sizeof(PrefStore));
}

// ---- delayed saving ----

// Every change counts from the group's first unsaved change, so the group is written
// at the earliest deadline among its changes and a later change never delays it.
void PrefScheduleSave(uint32_t group, uint32_t delayKind) {
    ED_ASSERT_MSG(group < PrefGroupCount, "Preference save group out of range");
    ED_ASSERT_MSG(delayKind < 2, "Preference delay kind out of range");
    // Leaves before the group is marked dirty, so a change made during playback does not cause a
    // save.
    if (g_host.isPlayback()) return;
    PrefSaveGroupState& state = PrefState().groups[group];
    const uint32_t now = g_host.nowMs();
    uint32_t elapsed = 0;
    if (!state.timing) {
        state.firstChange = now;
        state.timing = true;
    } else {
        // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it gives
        // 32.
        elapsed = now - state.firstChange;
    }
    // The delay can only shrink until the group is reset. Kind 0 followed 1000 ms later by kind 1
    // stays at 3000, with 2000 left. Kind 1 followed 50000 ms later by kind 0 drops to 3000, which
    // has already passed, so the timer is armed with 0.
    if (kDelayMs[delayKind] < state.armedDelay) state.armedDelay = kDelayMs[delayKind];
    const uint32_t remaining = state.armedDelay > elapsed ? state.armedDelay - elapsed : 0;
    g_host.timerRemove(group);
    g_host.timerAdd(group, remaining);
    state.dirty = true;
}

void PrefResetSaveGroup(uint32_t group) {
    ED_ASSERT(group < PrefGroupCount);
    PrefSaveGroupState& state = PrefState().groups[group];
    // Stands for no deadline. It has to be larger than both delays, because PrefScheduleSave only
    // ever lowers it.
    state.armedDelay = PrefNoTimer;
    state.firstChange = g_host.nowMs();
    state.dirty = false;
    state.timing = false;
}

static void WriteGroup(uint32_t group) {
    if (group == PrefGroupMachine) {
        PrefWriteArchive();
    } else {
        PrefFileWrite(group);
    }
    // Clears the dirty mark and the countdown, so the next change starts a new one.
    PrefResetSaveGroup(group);
}

void PrefOnSaveTimer(uint32_t group) {
    ED_ASSERT_MSG(group < PrefGroupCount, "Preference save group out of range");
    const PrefSaveGroupState* groups = PrefState().groups;
    ED_ASSERT_MSG(groups[0].dirty || groups[1].dirty || groups[2].dirty, "Preference save timer without changes");
    // The timer's own group may have been written already while another is dirty; then there is
    // nothing to do.
    if (groups[group].dirty) WriteGroup(group);
}

void PrefSaveAll() {
    if (!PrefState().loaded) return;
    for (uint32_t group = 0; group < PrefGroupCount; ++group) {
        if (!PrefState().groups[group].dirty) continue;
        // The timer goes before the write clears the dirty mark; left armed, it would fire later
        // without a change to save.
        g_host.timerRemove(group);
        WriteGroup(group);
    }
}
