// GmCtlSkListProc: the scrolling list of skills the skill windows embed. The owning
// window adds skills with flag words; the list sorts them into collapsible groups by
// one of eight grouping keys (value preference 17), shows them in one of three view
// modes (value preference 18), remembers per agent which groups are collapsed, shows
// the chosen skill in a skill card and lets the player drag skills out. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "frame/api/frapi.h"

// The unit the owning window passes in and gets back. Flags: 0x1 dimmed, 0x2 tag A,
// 0x4 tag B; the rest is carried unchanged.
struct SkListItem {
    uint32_t skill, flags;
};

enum : uint32_t {
    GmSkListMsgClear = 64,
    GmSkListMsgAdd = 65,           // arg: const SkListItem*
    GmSkListMsgRemove = 66,        // arg: skill id
    GmSkListMsgIsEmpty = 67,       // out: u32
    GmSkListMsgGetSelection = 68,  // out: SkListItem ({0, 0} for none)
    GmSkListMsgCount = 69,         // arg: skill id; out: u32
    GmSkListMsgSelect = 70,        // arg: const SkListItem*
    GmSkListMsgOwner = 71,         // arg: agent id
    GmSkListMsgFilter = 72,        // arg: filter value
    GmSkListMsgKind = 73,          // arg: list kind 0..5
    GmSkListMsgHeading = 74,       // arg: encoded text
};
enum : uint32_t {
    GmSkListChildView = 0,
    GmSkListChildSealedMenu = 1,
    GmSkListChildSortMenu = 2,
    GmSkListChildViewMenu = 3,
    GmSkListChildCard = 4,
    GmSkListChildHeading = 5,
};
inline constexpr uint32_t GmSkListStyleNoCard = 0x400;
// To the owner: 6 {0, float[2] drag image size}, 7 {0, u32 may a drag start},
// 8 the selected SkListItem.
enum : uint32_t { GmSkListNotifyDragSize = 6, GmSkListNotifyMayDrag = 7, GmSkListNotifySelection = 8 };

// Broadcast when the sealed-deck menu's option is chosen. The client state's
// 0x1000014D carries quest markers, so this has a code of its own.
inline constexpr uint32_t GmSkNotifySealedDeckOption = 0x1000F14D;
struct GmSkSealedDeckNotice {
    uint32_t value34, value35;
    int32_t flags73to77[5];
    uint32_t option;
};

uint32_t GmCtlSkListProc(const FrameMsg* msg, void* arg, void* out);

// What a list shows, for tests and tools: its groups in order, each with its id,
// expanded flag and entry ids in order.
struct GmSkListGroupView {
    uint32_t id;
    bool expanded;
    std::vector<uint32_t> entries;
};
struct GmSkListView {
    uint32_t key, viewMode;
    std::vector<GmSkListGroupView> groups;
};
bool GmSkListInspect(FrameId list, GmSkListView* out);
