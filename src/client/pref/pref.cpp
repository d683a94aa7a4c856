// The store's state and its setters: filters, translations, notifications and the
// public operations that check their arguments.
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/str.h"
#include "client/pref/pref_internal.h"

namespace {

PrefStore g_store;

// Guards the public operations that read or change settings. The Internal setters do not call it,
// so they can fill the store before loaded is set.
void RequireLoaded() { ED_ASSERT_MSG(g_store.loaded, "Preferences used before PrefLoad"); }

// The callers' notices are locals, so the payload is valid only during the call; a receiver that
// needs it later must copy it.
void Notify(uint32_t code, const void* payload) { PrefHostOps().notify(code, payload); }

}  // namespace

PrefStore& PrefState() { return g_store; }

// ---- flags ----

uint32_t PrefSetFlagInternal(uint32_t index, int32_t value, bool schedule) {
    const PrefFlagDesc& desc = PrefFlagDescAt(index);
    int32_t& stored = g_store.flags[index];
    // A set flag given another nonzero value keeps the value it has.
    if ((stored != 0) == (value != 0)) return stored != 0 ? 1 : 0;
    // Stored before the notice goes out, so a receiver that reads the flag back sees the new
    // value.
    stored = value;
    if (schedule) PrefScheduleSave(desc.group, PrefDelayShort);
    const PrefFlagNotice notice{index, value};
    Notify(PrefNotifyFlag, &notice);
    // 0 means either that the flag changed or that it was clear and stays clear, so it cannot be
    // read as "changed"; 1 means it was set already.
    return 0;
}

bool PrefIsLoaded() { return g_store.loaded; }

int32_t PrefGetFlag(uint32_t index) {
    RequireLoaded();
    PrefFlagDescAt(index);
    return g_store.flags[index];
}

void PrefSetFlag(uint32_t index, int32_t value) {
    RequireLoaded();
    PrefSetFlagInternal(index, value, true);
}

// ---- values ----

void PrefSetValueInternal(uint32_t index, uint32_t value, bool schedule) {
    const PrefValueDesc& desc = PrefValueDescAt(index);
    // Filtering comes before the comparison, so an out-of-range value that filters to the stored
    // one causes no save.
    if (desc.filter) value = desc.filter(index, value);
    if (value == g_store.values[index]) return;
    // Catches a translated value its table does not list before it is stored.
    if (desc.translation) PrefValueToFileForm(index, value);
    g_store.values[index] = value;
    if (schedule) PrefScheduleSave(desc.group, PrefDelayShort);
}

void PrefSetValueFromFile(uint32_t index, uint32_t fileForm, bool schedule) {
    // The file's form is translated first and then filtered like any other value. This path sends
    // no notice.
    PrefSetValueInternal(index, PrefValueFromFileForm(index, fileForm), schedule);
}

uint32_t PrefGetValueFileForm(uint32_t index) {
    return PrefValueToFileForm(index, g_store.values[index]);
}

uint32_t PrefGetValue(uint32_t index) {
    RequireLoaded();
    PrefValueDescAt(index);
    return g_store.values[index];
}

void PrefSetValue(uint32_t index, uint32_t value) {
    RequireLoaded();
    const PrefValueDesc& desc = PrefValueDescAt(index);
    if (desc.warn & 1) {
        ED_ASSERT_MSG(desc.filter, "Range-warned preference without a filter");
        // This result serves only the warning. PrefSetValueInternal filters the original value
        // again, so a filter must give the same answer both times.
        const uint32_t filtered = desc.filter(index, value);
        // The interface may offer any number; the filtered value is stored all the same.
        if (filtered != value) {
            LogPrintfA(2, "Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", index, value,
                       filtered);
        }
    }
    PrefSetValueInternal(index, value, true);
    // Sent even when nothing changed, and with the stored value: a caller that offered a number
    // out of range learns what was kept.
    const PrefValueNotice notice{index, g_store.values[index]};
    Notify(PrefNotifyValue, &notice);
}

// ---- strings ----

void PrefSetStringInternal(uint32_t index, const char16_t* text, bool schedule) {
    const PrefStringDesc& desc = PrefStringDescAt(index);
    ED_ASSERT(text);
    char16_t* stored = g_store.strings[index];
    // Without the exact flag, a text that differs only in case counts as the same and the old
    // spelling stays: "bob" does not replace "Bob". With the flag it does.
    const bool same = (desc.compare & PrefCompareExact) ? StrCmpN(stored, text, PrefStringChars) == 0
                                                        : StrCmpIN(stored, text, PrefStringChars) == 0;
    if (same) return;
    // Text beyond PrefStringChars is cut. String changes are saved but send no notice.
    StrCopy(stored, text, PrefStringChars);
    if (schedule) PrefScheduleSave(desc.group, PrefDelayShort);
}

const char16_t* PrefGetString(uint32_t index) {
    RequireLoaded();
    PrefStringDescAt(index);
    return g_store.strings[index];
}

void PrefSetString(uint32_t index, const char16_t* text) {
    RequireLoaded();
    ED_ASSERT_MSG(text, "No text for the string preference");
    PrefSetStringInternal(index, text, true);
}

// ---- choices ----

void PrefSetChoiceIndex(uint32_t index, uint32_t position, bool schedule) {
    const PrefChoiceDesc& desc = PrefChoiceDescAt(index);
    // Keeps the stored position valid for PrefGetChoice, which indexes the item list with it
    // unchecked.
    ED_ASSERT_MSG(position < desc.itemCount, "Choice position out of range");
    if (g_store.choices[index] == position) return;
    g_store.choices[index] = position;
    if (schedule) PrefScheduleSave(desc.group, PrefDelayShort);
}

void PrefSetChoiceInternal(uint32_t index, int32_t item, bool schedule) {
    const PrefChoiceDesc& desc = PrefChoiceDescAt(index);
    ED_ASSERT_MSG(desc.itemCount, "Choice without items");
    // An item that is not listed selects the first one. With items 10, 20 and 30, 20 gives
    // position 1 and 99 gives position 0.
    uint32_t position = 0;
    for (uint32_t i = 0; i < desc.itemCount; ++i) {
        if (desc.items[i] == item) {
            position = i;
            break;
        }
    }
    PrefSetChoiceIndex(index, position, schedule);
}

uint32_t PrefGetChoiceIndex(uint32_t index) {
    PrefChoiceDescAt(index);
    return g_store.choices[index];
}

int32_t PrefGetChoice(uint32_t index) {
    RequireLoaded();
    const PrefChoiceDesc& desc = PrefChoiceDescAt(index);
    // The store holds a position, not the item, so reordering a choice's items changes what a
    // stored position means.
    return desc.items[g_store.choices[index]];
}

void PrefSetChoice(uint32_t index, int32_t item) {
    RequireLoaded();
    PrefSetChoiceInternal(index, item, true);
}

// ---- window records ----

int32_t PrefRoundOffset(float offset) {
    if (!(offset == offset)) return 0;  // NaN
    // Both limits are tested before the cast, because converting a float outside the int32_t range
    // is undefined. The bound is 2 to the 31st because 2147483647 has no exact float form.
    if (offset >= 2147483648.0f) return 2147483647;
    if (offset <= -2147483648.0f) return -2147483647 - 1;
    // Under the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(std::nearbyint(offset));
}

bool PrefWindowsEqual(const PrefWindowRecord& a, const PrefWindowRecord& b) {
    // Offsets are compared as whole units: 10.2 and 10.4 are equal, 10.4 and 10.6 are not.
    return a.flags == b.flags && PrefRoundOffset(a.left) == PrefRoundOffset(b.left) &&
           PrefRoundOffset(a.bottom) == PrefRoundOffset(b.bottom) &&
           PrefRoundOffset(a.right) == PrefRoundOffset(b.right) && PrefRoundOffset(a.top) == PrefRoundOffset(b.top);
}

PrefWindowRecord PrefGetDefaultWindow(uint32_t index) {
    const PrefWindowDesc& desc = PrefWindowDescAt(index);
    PrefWindowRecord record{};
    // The offsets stay 0; a window visible by default differs from a hidden one only in the lowest
    // flag bit.
    record.flags = (desc.flags & PrefWindowDescVisible) ? 3 : 2;
    return record;
}

uint32_t PrefSetWindowInternal(uint32_t index, const PrefWindowRecord& record, bool schedule) {
    const PrefWindowDesc& desc = PrefWindowDescAt(index);
    PrefWindowRecord& stored = g_store.windows[index];
    // Answers 1 for no change. The old record stays, so small moves add up: from 10.2 a move to
    // 10.4 is dropped, but a following move to 10.6 is measured against 10.2 and stored.
    if (PrefWindowsEqual(stored, record)) return 1;
    stored = record;
    if (schedule) PrefScheduleSave(desc.group, PrefDelayWindow);
    // The notice points at the record in the store, not at a copy.
    const PrefWindowNotice notice{index, &stored};
    Notify(PrefNotifyWindow, &notice);
    return 0;
}

uint32_t PrefSetWindowVisibleInternal(uint32_t index, uint32_t visible, bool schedule) {
    const PrefWindowDesc& desc = PrefWindowDescAt(index);
    PrefWindowRecord& stored = g_store.windows[index];
    // Any nonzero visible counts as shown. With nothing to do the answer is the record's flags;
    // after a change it is 0.
    if ((stored.flags & PrefWindowVisible) == (visible ? PrefWindowVisible : 0u)) return stored.flags;
    // The test above proved that the bit differs from the wanted state, so flipping it sets it
    // right.
    stored.flags ^= PrefWindowVisible;
    if (schedule) PrefScheduleSave(desc.group, PrefDelayWindow);
    const PrefWindowNotice notice{index, &stored};
    Notify(PrefNotifyWindow, &notice);
    return 0;
}

void PrefGetWindow(uint32_t index, PrefWindowRecord* out) {
    RequireLoaded();
    PrefWindowDescAt(index);
    ED_ASSERT(out);
    *out = g_store.windows[index];
}

void PrefSetWindow(uint32_t index, const PrefWindowRecord& record) {
    RequireLoaded();
    PrefSetWindowInternal(index, record, true);
}

uint32_t PrefGetWindowVisible(uint32_t index) {
    RequireLoaded();
    PrefWindowDescAt(index);
    return g_store.windows[index].flags & PrefWindowVisible;
}

void PrefSetWindowVisible(uint32_t index, uint32_t visible) {
    RequireLoaded();
    PrefSetWindowVisibleInternal(index, visible, true);
}

bool PrefIsWindowDefault(uint32_t index) {
    RequireLoaded();
    // Equality is by rounded offsets, so a default window moved by 0.4 still counts as default.
    return PrefWindowsEqual(g_store.windows[index], PrefGetDefaultWindow(index));
}

void PrefResetWindow(uint32_t index) {
    RequireLoaded();
    // A window already equal to its default is neither saved nor announced.
    PrefSetWindowInternal(index, PrefGetDefaultWindow(index), true);
}

// ---- key map ----

void PrefNotifyKeyMap() { PrefHostOps().setKeyMap(PrefKeyMapCount, g_store.keyMap); }

// Answers 1 when the map changed and 0 when it did not, the reverse of PrefSetWindowInternal.
uint32_t PrefSetKeyMap(uint32_t count, const uint32_t* table, bool schedule) {
    ED_ASSERT(count <= PrefKeyMapCount && table);
    if (std::memcmp(g_store.keyMap, table, count * sizeof(uint32_t)) == 0) return 0;
    std::memcpy(g_store.keyMap, table, sizeof g_store.keyMap);
    if (schedule) PrefScheduleSave(PrefGroupAccount, PrefDelayShort);
    PrefNotifyKeyMap();
    return 1;
}

const uint32_t* PrefGetKeyMap() {
    RequireLoaded();
    // Points at the live table, so a later replacement shows through a held pointer.
    return g_store.keyMap;
}

void PrefReplaceKeyMap(uint32_t count, const uint32_t* table) {
    RequireLoaded();
    ED_ASSERT_MSG(count == PrefKeyMapCount, "Key map must have 117 entries");
    PrefSetKeyMap(PrefKeyMapCount, table, true);
}

// ---- chat filter level ----

uint32_t PrefGetChatFilterLevel() {
    RequireLoaded();
    const uint32_t territory = PrefHostOps().accountTerritory();
    // For these two territories the level is 3 whatever the flags say; PrefSetChatFilterLevel
    // still stores its flags there.
    if (territory == 5 || territory == 6) return 3;
    // Flag 2 wins over flag 3: flag 2 set gives level 2, flag 3 alone gives 0, neither gives 1.
    if (g_store.flags[2]) return 2;
    return g_store.flags[3] ? 0 : 1;
}

void PrefSetChatFilterLevel(uint32_t level) {
    RequireLoaded();
    // Levels other than 0 and 2 clear both flags, which reads back as 1. Each call may send its
    // own notice, so going from 2 to 0 passes through a moment when both flags are clear and the
    // level reads 1.
    PrefSetFlagInternal(2, level == 2, true);
    PrefSetFlagInternal(3, level == 0, true);
}
