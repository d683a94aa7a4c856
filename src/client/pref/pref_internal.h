// Inside the preference store: constant descriptors, the store's state, the setters
// that store without arming a save (the defaults and the preference file use them),
// and the delayed saving. Only the pref* modules and their tests include this.
#pragma once
#include <cstdint>

#include "client/pref/pref.h"
#include "client/pref/prefhost.h"

constexpr int32_t PrefNoDefault = -1;  // a flag that no default step sets

struct PrefFlagDesc {
    const char16_t* name;  // group-2 flags only
    uint32_t key;
    uint32_t group;
    int32_t def;  // 0, 1, PrefNoDefault; the probe's flag 44 is set by the machine step
};

using PrefValueFilter = uint32_t (*)(uint32_t index, uint32_t value);
struct PrefTranslation {
    uint32_t count;
    const PrefTranslationPair* pairs;  // the first pair holds the default
};
struct PrefValueDesc {
    const char16_t* name;
    uint32_t warn;  // bit 0: a public set that the filter changes is logged
    uint32_t key;
    uint32_t group;
    PrefValueFilter filter;
    const PrefTranslation* translation;
};

constexpr uint32_t PrefCompareExact = 1;  // clear: ASCII case is ignored
struct PrefStringDesc {
    const char16_t* name;
    uint32_t compare;
    uint32_t key;
    uint32_t group;
};

struct PrefChoiceDesc {
    const char16_t* name;
    uint32_t itemCount;
    const int32_t* items;
    uint32_t key;
    uint32_t group;
};

constexpr uint32_t PrefWindowDescVisible = 1;
struct PrefWindowDesc {
    uint32_t key;
    uint32_t group;
    uint32_t flags;
};

// Descriptor access; a bad index is fatal.
const PrefFlagDesc& PrefFlagDescAt(uint32_t index);
const PrefValueDesc& PrefValueDescAt(uint32_t index);
const PrefStringDesc& PrefStringDescAt(uint32_t index);
const PrefChoiceDesc& PrefChoiceDescAt(uint32_t index);
const PrefWindowDesc& PrefWindowDescAt(uint32_t index);
// The index of the descriptor with this key in any group, or -1.
int32_t PrefFindFlagByKey(uint32_t key);
int32_t PrefFindValueByKey(uint32_t key);
int32_t PrefFindWindowByKey(uint32_t key);
// The common range filter and the two language filters.
uint32_t PrefRangeFilter(uint32_t index, uint32_t value);
uint32_t PrefLanguageFilter(uint32_t index, uint32_t value);
uint32_t PrefSpokenLanguageFilter(uint32_t index, uint32_t value);
// Stored value <-> the form the block and the profile carry.
uint32_t PrefValueToFileForm(uint32_t index, uint32_t value);
uint32_t PrefValueFromFileForm(uint32_t index, uint32_t fileForm);

// ---- the state ----
struct PrefSaveGroupState {
    uint32_t firstChange;  // ms of the group's first unsaved change
    uint32_t armedDelay;   // ms after firstChange; 0xFFFFFFFF when no timer is armed
    bool dirty;
    bool timing;
};

struct PrefStore {
    bool loaded;
    int32_t flags[PrefFlagCount];
    uint32_t values[PrefValueCount];
    char16_t strings[PrefStringCount][PrefStringChars];
    uint32_t choices[PrefChoiceCount];  // positions in the item lists
    PrefWindowRecord windows[PrefWindowCount];
    uint32_t keyMap[PrefKeyMapCount];
    PrefSaveGroupState groups[PrefGroupCount];
};
PrefStore& PrefState();
const PrefHost& PrefHostOps();

// ---- setters that store without arming a save when schedule is false ----
uint32_t PrefSetFlagInternal(uint32_t index, int32_t value, bool schedule);
void PrefSetValueInternal(uint32_t index, uint32_t value, bool schedule);
void PrefSetValueFromFile(uint32_t index, uint32_t fileForm, bool schedule);
uint32_t PrefGetValueFileForm(uint32_t index);
void PrefSetStringInternal(uint32_t index, const char16_t* text, bool schedule);
void PrefSetChoiceInternal(uint32_t index, int32_t item, bool schedule);
void PrefSetChoiceIndex(uint32_t index, uint32_t position, bool schedule);
uint32_t PrefGetChoiceIndex(uint32_t index);
uint32_t PrefSetWindowInternal(uint32_t index, const PrefWindowRecord& record, bool schedule);
uint32_t PrefSetWindowVisibleInternal(uint32_t index, uint32_t visible, bool schedule);
uint32_t PrefSetKeyMap(uint32_t count, const uint32_t* table, bool schedule);
void PrefNotifyKeyMap();
bool PrefWindowsEqual(const PrefWindowRecord& a, const PrefWindowRecord& b);
// A window offset taken to the nearest integer (ties to even), saturated.
int32_t PrefRoundOffset(float offset);

// ---- defaults ----
void PrefResetWindows();
void PrefSetAccountDefaults();
void PrefSetCharacterDefaults();
void PrefSetMachineDefaults();

// ---- delayed saving ----
constexpr uint32_t PrefDelayShort = 0;  // 3000 ms
constexpr uint32_t PrefDelayWindow = 1;  // 120000 ms
constexpr uint32_t PrefNoTimer = 0xFFFFFFFF;
void PrefScheduleSave(uint32_t group, uint32_t delayKind);
void PrefOnSaveTimer(uint32_t group);
void PrefResetSaveGroup(uint32_t group);

// Back to the state before PrefLoad (tests).
void PrefUnload();
