// The machine profile: the group-2 preferences as keys of section "Prefs" of a
// profile stored in the data archive, read once at load and written whole.
#include "base/file/fileid.h"
#include "base/diag/log.h"
#include "base/data/profile.h"
#include "client/pref/pref_internal.h"
#include "client/pref/preffile.h"

namespace {

// All four kinds are written to this one section, so a group-2 name has to be unique across flags,
// choices, values and strings, not just within its own table.
constexpr const char16_t* kSection = u"Prefs";

// The text is read through the same setter as any other; a number beyond the list
// of a choice would make PrefGetChoice read past it, so it is refused here.
void ReadChoice(HProfile profile, uint32_t index) {
    const PrefChoiceDesc& desc = PrefChoiceDescAt(index);
    // The current position is the fallback, so a key missing from the profile leaves the choice
    // unchanged.
    const uint32_t position = ProfileGetUInt(profile, kSection, desc.name, PrefGetChoiceIndex(index), 0);
    if (position >= desc.itemCount) {
        LogPrintfA(2, "PrefReadArchive: choice %S position %u is beyond its %u items; ignored", desc.name, position,
                   desc.itemCount);
        return;
    }
    PrefSetChoiceIndex(index, position, false);
}

}  // namespace

// A profile that fails to load leaves the store untouched, so the defaults must be in place before
// this runs. Everything read goes through the setters with schedule false; true would arm a save
// merely because the profile was read.
void PrefReadArchive() {
    char16_t name[3];
    FileIdToName(PrefArchiveFileId, name);
    HProfile profile = ProfileCreate();
    if (ProfileLoad(profile, name)) {
        for (uint32_t i = 0; i < PrefFlagCount; ++i) {
            const PrefFlagDesc& desc = PrefFlagDescAt(i);
            // The group test has to come before any use of the name, since flags of the other
            // groups have a null one.
            if (desc.group != PrefGroupMachine) continue;
            const uint32_t current = PrefState().flags[i] != 0;
            PrefSetFlagInternal(i, static_cast<int32_t>(ProfileGetUInt(profile, kSection, desc.name, current, 0)),
                                false);
        }
        for (uint32_t i = 0; i < PrefChoiceCount; ++i) {
            if (PrefChoiceDescAt(i).group == PrefGroupMachine) ReadChoice(profile, i);
        }
        for (uint32_t i = 0; i < PrefValueCount; ++i) {
            const PrefValueDesc& desc = PrefValueDescAt(i);
            if (desc.group != PrefGroupMachine) continue;
            // The fallback and the number read are both in file form, so a missing key converts
            // back to the value already held.
            PrefSetValueFromFile(i, ProfileGetUInt(profile, kSection, desc.name, PrefGetValueFileForm(i), 0), false);
        }
        for (uint32_t i = 0; i < PrefStringCount; ++i) {
            const PrefStringDesc& desc = PrefStringDescAt(i);
            if (desc.group != PrefGroupMachine) continue;
            PrefSetStringInternal(i, ProfileGetString(profile, kSection, desc.name, PrefState().strings[i], 0), false);
        }
    }
    HandleClose(profile);
}

// Fills a new profile from the store instead of editing the stored one, so it must cover every
// group-2 preference of all four kinds; one left out here would be missing from the saved profile.
void PrefWriteArchive() {
    HProfile profile = ProfileCreate();
    for (uint32_t i = 0; i < PrefFlagCount; ++i) {
        const PrefFlagDesc& desc = PrefFlagDescAt(i);
        if (desc.group == PrefGroupMachine) ProfileSetUInt(profile, kSection, desc.name, PrefState().flags[i] != 0, 0);
    }
    for (uint32_t i = 0; i < PrefChoiceCount; ++i) {
        const PrefChoiceDesc& desc = PrefChoiceDescAt(i);
        // Positions are written, as ReadChoice expects: UiScale item -1 goes out as 0 and item 2
        // as 3.
        if (desc.group == PrefGroupMachine) ProfileSetUInt(profile, kSection, desc.name, PrefGetChoiceIndex(i), 0);
    }
    for (uint32_t i = 0; i < PrefValueCount; ++i) {
        const PrefValueDesc& desc = PrefValueDescAt(i);
        if (desc.group == PrefGroupMachine) ProfileSetUInt(profile, kSection, desc.name, PrefGetValueFileForm(i), 0);
    }
    for (uint32_t i = 0; i < PrefStringCount; ++i) {
        const PrefStringDesc& desc = PrefStringDescAt(i);
        if (desc.group == PrefGroupMachine) ProfileSetString(profile, kSection, desc.name, PrefState().strings[i], 0);
    }
    char16_t name[3];
    FileIdToName(PrefArchiveFileId, name);
    // A failed save is only logged; nothing is returned, so the caller cannot tell.
    if (!ProfileSave(profile, name)) LogPrintfA(2, "Failed to write preferences file to archive.");
    HandleClose(profile);
}
