// The frame list: a container whose items are child frames made through it, stacked
// from the top, measured from them, optionally kept in the order of a caller's
// comparison, and whose item notifications reach the list's parent as code 6. The
// selectable list above it keeps one selection (7 deselected, 8 selected to the parent;
// 64 and 65 to the items). Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "frame/api/frapi.h"
#include "frame/ctldef/ctldef.h"
#include "frame/rect/frrect.h"

inline constexpr uint32_t CtlListStyleKeepDisabled = 0x800;
inline constexpr uint32_t CtlListStyleWidest = 0x1000;
inline constexpr uint32_t CtlListStyleMoveSelection = 0x2000;
inline constexpr uint32_t CtlListStyleSelectFirst = 0x4000;

enum : uint32_t {
    CtlMsgListClear = 64,
    CtlMsgListAdd = 65,          // arg: FrameChildSpec; result: the item
    CtlMsgListRemove = 66,       // arg: child id
    CtlMsgListFind = 67,         // arg: CtlListFind
    CtlMsgListFindEnabled = 68,  // arg: CtlListFind
    CtlMsgListGetItem = 69,      // arg: child id; out: FrameId
    CtlMsgListItemRect = 70,     // arg: child id; out: float {left, bottom, right, top} in the root
    CtlMsgListIsEmpty = 71,      // out: u32
    CtlMsgListIsEnabled = 72,    // arg: child id; out: u32
    CtlMsgListMove = 73,         // arg: u32 {child id, mode, other child id}
    CtlMsgListSort = 74,
    CtlMsgListPlace = 75,        // arg: child id
    CtlMsgListSetLayout = 76,    // arg: CtlFrameListLayoutProc
    CtlMsgListSetMeasure = 77,   // arg: CtlFrameListMeasureProc
    CtlMsgListSetOrder = 78,     // arg: CtlFrameListOrderProc
    CtlMsgListEnable = 79,       // arg: u32 {child id, enable}
    CtlMsgListUnselect = 80,
    CtlMsgListGetSelection = 81, // out: u32 {has selection, child id}
    CtlMsgListSelect = 82,       // arg: child id
    CtlMsgListAdopt = 83,        // arg: const CtlListAdopt*: an item of another list becomes this list's
    CtlMsgListRelease = 84,      // arg: child id: the item is leaving for another list (it lets go of it)
};
struct CtlListAdopt {
    FrameId item;
    uint32_t childId;  // its id here
};
// Item messages of the selectable list.
enum : uint32_t { CtlMsgItemUnselected = 64, CtlMsgItemSelected = 65 };
// Notifications: the list's parent hears 6 for any item's code (argument: a copy of the
// item's record); the selectable list's parent hears 7 and 8 with the child id. An item
// asks for the selection with 7 and to be deselected with 6.
enum : uint32_t { CtlListNotifyItem = 6, CtlListNotifyUnselected = 7, CtlListNotifySelected = 8 };
enum : uint32_t { CtlItemAskDeselect = 6, CtlItemAskSelect = 7 };

// Modes of finding and moving.
enum : uint32_t { CtlListAfter = 0, CtlListBefore = 1, CtlListFirst = 2, CtlListLast = 3 };
struct CtlListFind {
    uint32_t mode;
    uint32_t childId;
    FrameId* item;      // may be null
    uint32_t* foundId;  // may be null
};

using CtlFrameListLayoutProc = void (*)(const TArray<FrameId>& items, const FrameSizedMsg& size);
using CtlFrameListMeasureProc = void (*)(const TArray<FrameId>& items, const FrameMeasureMsg& measure);
// Non-zero when a must stand after b. It reads the two items alone: an item adopted from
// another parent is compared before it moves.
using CtlFrameListOrderProc = uint32_t (*)(FrameId a, FrameId b);

uint32_t CtlFrameListProc(const FrameMsg* msg, void* arg, void* out);
// Base CtlFrameListProc.
uint32_t CtlFrameListSelectableProc(const FrameMsg* msg, void* arg, void* out);

FrameId CtlFrameListAdd(FrameId list, uint32_t style, uint32_t childId, FrameProc proc, void* param);
// Which lists an adoption queues for a new position. A caller moving many items between
// the same lists may leave a list out whenever one of its later adoptions queues it: the
// position queue keeps a frame where it was last queued, and nothing reads the queue
// before the position pass.
enum : uint32_t { CtlAdoptQueueFormer = 1, CtlAdoptQueueList = 2, CtlAdoptQueueBoth = 3 };
// Moves an item made by another frame list (or under another parent) into this one,
// kept as it is: placed by the list's order, the former list told to let go of it.
void CtlFrameListAdopt(FrameId list, FrameId item, uint32_t childId, uint32_t queue = CtlAdoptQueueBoth);
void CtlFrameListFindItem(FrameId list, uint32_t mode, uint32_t childId, FrameId* item, uint32_t* foundId);
void CtlFrameListFindEnabledItem(FrameId list, uint32_t mode, uint32_t childId, FrameId* item, uint32_t* foundId);
FrameId CtlFrameListGetItem(FrameId list, uint32_t childId);
void CtlFrameListGetItemRect(FrameId list, uint32_t childId, float out[4]);
uint32_t CtlQueryMsg71(FrameId list);
uint32_t CtlQueryMsg72(FrameId list, uint32_t childId);
void CtlFrameListMoveItem(FrameId list, uint32_t childId, uint32_t mode, uint32_t otherId);
void CtlFrameListEnableItem(FrameId list, uint32_t childId, uint32_t enable);
// Answers the has-selection flag.
uint32_t CtlFrameListGetSelection(FrameId list, uint32_t* childId);
