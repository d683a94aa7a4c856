/*
 * Builds, at compile time, the table of string file names per language slot and hands it to the
 * text system together with an all-clear security bit array. Names are made from consecutive file
 * ids, and a second table of pointers gives the row form that callers and the registration use.
 * Filled decides both which slots get names and which are registered, so the two cannot disagree.
 */
#include "text/strlist/consttext.h"

#include "base/core/edassert.h"
#include "text/const/constfileid.h"
#include "text/const/consttable.h"
#include "text/strings/textcache.h"

namespace {

// 99 * 1024 = 101376 ids, enough for 100270.
static_assert(ConstStringFilesPerSlot * ConstStringsPerFile >= ConstSecurityBitCount);
// The word count is exact: 3134 words hold 100288 bits, while 3133 would hold only 100256.
static_assert(ConstSecurityWords * 32 >= ConstSecurityBitCount && (ConstSecurityWords - 1) * 32 < ConstSecurityBitCount);
static_assert(ConstStringFileSlots == TextLanguageCount);

// Our string files: consecutive archive ids from kFirstStringFileId, slot by slot.
constexpr uint32_t kFirstStringFileId = 917001;

constexpr bool Filled(uint32_t slot) { return slot <= 10 || slot == 17; }

struct Lists {
    ConstFileName names[ConstStringFileSlots][ConstStringFilesPerSlot]{};
};

constexpr Lists BuildLists() {
    Lists lists;
    for (uint32_t slot = 0; slot < ConstStringFileSlots; ++slot) {
        if (!Filled(slot)) continue;
        for (uint32_t i = 0; i < ConstStringFilesPerSlot; ++i) {
            // Unfilled slots still use up their ids: slot 0 runs from 917001 to 917099, slot 17
            // from 918684 to 918782.
            lists.names[slot][i] = ConstFileIdName(kFirstStringFileId + slot * ConstStringFilesPerSlot + i);
        }
    }
    return lists;
}
constexpr Lists kLists = BuildLists();

struct Pointers {
    const char16_t* names[ConstStringFileSlots][ConstStringFilesPerSlot];
};

constexpr Pointers BuildPointers() {
    Pointers p{};
    for (uint32_t slot = 0; slot < ConstStringFileSlots; ++slot) {
        // These point into kLists, which lives as long as the program. Unfilled slots get pointers
        // to empty names, not null.
        for (uint32_t i = 0; i < ConstStringFilesPerSlot; ++i) p.names[slot][i] = kLists.names[slot][i].data();
    }
    return p;
}
constexpr Pointers kPointers = BuildPointers();

// No string of our files is secured: every bit is clear.
constexpr uint32_t kSecurityBits[ConstSecurityWords] = {};

}  // namespace

const char16_t* const* ConstGetStringFileList(uint32_t slot) { return CONST_ROW(kPointers.names, slot); }

bool ConstStringFileSlotFilled(uint32_t slot) {
    if (slot >= ConstStringFileSlots) EdAssert("", ED_FILE, __LINE__);
    return Filled(slot);
}

const uint32_t* ConstGetSecurityBits() { return kSecurityBits; }

void ConstRegisterStringFiles() {
    for (uint32_t slot = 0; slot < ConstStringFileSlots; ++slot) {
        // Unfilled slots are skipped here instead of being registered with empty names.
        if (Filled(slot)) TextSetLanguageFiles(slot, ConstStringFilesPerSlot, kPointers.names[slot]);
    }
    TextSetSecurityBits(ConstSecurityBitCount, kSecurityBits);
}
