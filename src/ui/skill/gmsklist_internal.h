// What the skill list's frames share with one another: the group frame, the entry
// frame and the sort menu in the list's header. Only src/ui/skill and its tests
// include this.
#pragma once
#include <algorithm>
#include <cstdint>

#include "base/containers/array.h"
#include "frame/api/frapi.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/relation/frrelation.h"
#include "ui/skill/gmsklist.h"

// A zero-terminated text copied whole (an empty text stays empty).
inline void GmSkCopyText(TArray<char16_t>* out, const char16_t* text) {
    const char16_t* from = text ? text : u"";
    uint32_t n = 0;
    while (from[n]) ++n;
    out->Truncate(0);
    // One step, terminator included: names are copied for every entry made.
    std::copy(from, from + n + 1, out->AddSpace(n + 1));
}

// The items of a frame list in list order: its children in their created order, walked
// directly (a message per item is what regrouping a thousand entries would pay).
inline TArray<FrameId> GmSkListItems(FrameId list) {
    TArray<FrameId> items;
    FrameCollectChildren(list, &items);
    return items;
}

// ---- group frame ----
struct SkListGroupInit {
    int32_t sortKey;
    const char16_t* title;  // encoded, or null
    CtlFrameListOrderProc compare;
};
enum : uint32_t {
    GmSkGroupMsgClearSelection = 64,
    GmSkGroupMsgSelectFirst = 65,
    GmSkGroupMsgAdd = 66,        // arg: const SkListItem*
    GmSkGroupMsgRemove = 67,     // arg: skill id
    GmSkGroupMsgIsEmpty = 68,    // out: u32
    GmSkGroupMsgTitle = 69,      // out: TArray<char16_t>
    GmSkGroupMsgSelected = 70,   // out: SkListItem
    GmSkGroupMsgCount = 71,      // arg: skill id; out: u32
    GmSkGroupMsgItems = 72,      // out: TArray<SkListItem> appended
    GmSkGroupMsgSortKey = 73,    // out: i32
    GmSkGroupMsgSelectSkill = 74,  // arg: skill id
    GmSkGroupMsgOwner = 75,
    GmSkGroupMsgViewMode = 76,
    GmSkGroupMsgExpanded = 77,
    GmSkGroupMsgRetitle = 79,    // arg: const SkListGroupInit*: the group stands for another one
};
// A group's own object, read in place: a regroup looks each group up once, not once
// per entry it moves. Null for a frame that is no group.
struct SlgGroup;
SlgGroup* GmSkGroupObject(FrameId group);
// How many entries the group holds.
uint32_t GmSkGroupCount(const SlgGroup& group);
// An entry of another group of the same list joins the group, keeping the owner and
// view it has; the group it leaves (`former`, the group whose entries it is among)
// counts it no more. `alone`: the list has no other entry of its skill, so it takes the
// skill's first id unasked. `queue`: which entry lists are queued for their positions
// (see CtlFrameListAdopt). Called directly: a regroup moves every entry.
void GmSkGroupAdopt(SlgGroup& group, const SkListItem& item, FrameId entry, SlgGroup* former, bool alone = false,
                    uint32_t queue = CtlAdoptQueueBoth);
enum : uint32_t { GmSkGroupChildHeader = 0, GmSkGroupChildEntries = 1 };
// Codes to the list: 7 selection changed, 9 drag size, 10 may drag, 11 toggle, 12 select
// me, 13 the selected item (arg: SkListItem*).
enum : uint32_t {
    GmSkGroupCodeSelChanged = 7,
    GmSkGroupCodeDragSize = 9,
    GmSkGroupCodeMayDrag = 10,
    GmSkGroupCodeToggle = 11,
    GmSkGroupCodeSelectMe = 12,
    GmSkGroupCodeItem = 13,
};
uint32_t GmCtlSkListGroupProc(const FrameMsg* msg, void* arg, void* out);
uint32_t GmSkListCompareEntries(FrameId a, FrameId b);
// Groups in the list's order: sort key, then title; read in place (a frame that is no
// group has key 0 and an empty title).
uint32_t GmSkListCompareGroupFrames(FrameId a, FrameId b);
inline constexpr uint32_t GmSkEntryIdStep = 8192;

// ---- entry frame ----
// An entry is made with its group's owner and view, so that it builds its parts once.
struct GmSkEntryInit {
    SkListItem item;
    uint32_t owner;
    uint32_t viewMode;
};
enum : uint32_t {
    GmSkEntryMsgDeselect = 64,
    GmSkEntryMsgSelect = 65,
    GmSkEntryMsgName = 66,   // out: TArray<char16_t>
    GmSkEntryMsgItem = 67,   // out: SkListItem
    GmSkEntryMsgOwner = 68,
    GmSkEntryMsgViewMode = 69,
};
// The entry's item, read in place (a regroup reads every entry's); {0, 0} for a frame
// that is no entry.
SkListItem GmSkEntryItemOf(FrameId entry);
// The entry's decoded name, read in place (sorting a group compares names many times);
// empty for a frame that is no entry.
const char16_t* GmSkEntryNameOf(FrameId entry);
// Two entries' names as GmSkListCompareText compares them: below 0, 0 or above 0.
int GmSkEntryCompareNames(FrameId a, FrameId b);
// Codes to the group: 7 clicked, 8 drag size, 9 may drag, 10 re-sort me.
enum : uint32_t { GmSkEntryCodeDragSize = 8, GmSkEntryCodeMayDrag = 9, GmSkEntryCodeResort = 10 };
enum : uint32_t {
    GmSkEntryChildSelection = 0,
    GmSkEntryChildIcon = 1,
    GmSkEntryChildName = 6,
    GmSkEntryChildTag = 7,
};
uint32_t GmCtlSkListEntryProc(const FrameMsg* msg, void* arg, void* out);
// The entry's measured size by view mode.
void GmSkEntrySize(uint32_t viewMode, float offeredWidth, float out[2]);

// ---- sort menu ----
enum : uint32_t { GmSkSortMsgMode1 = 64, GmSkSortMsgMode4 = 67, GmSkSortMsgMode5 = 68 };
uint32_t GmSkSortMenuProc(const FrameMsg* msg, void* arg, void* out);
// The menu's button and entry pictures (base: the drop-menu button).
uint32_t GmSkSortMenuItemProc(const FrameMsg* msg, void* arg, void* out);
struct GmSkSortOption {
    uint32_t value, iconKind, textA, textB;
};
// The options of a mode in its menu order; null and 0 for a mode without a table.
const GmSkSortOption* GmSkSortOptions(uint32_t mode, uint32_t* count);
// The option of a value (fatal outside the mode's table).
const GmSkSortOption& GmSkSortOptionOf(uint32_t mode, uint32_t value);
// The image list (0 X, 1 Y, 2 Z) and cell an item of the menu draws; false for none.
bool GmSkSortItemCell(uint32_t itemKind, uint32_t iconKind, bool enabled, uint32_t* list, uint32_t* cell);
