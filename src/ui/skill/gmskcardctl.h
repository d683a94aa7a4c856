// GmCtlSkCardProc: the detail panel of one skill (icon, name, optional tag line,
// description and up to four stat lines) that the skill list shows its selection in;
// the player can drag the skill out of it. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

enum : uint32_t {
    GmSkCardMsgOwner = 64,  // arg: agent id
    GmSkCardMsgFlags = 65,  // arg: item flags (0x1 dimmed, 0x2 tag A, 0x4 tag B)
    GmSkCardMsgSkill = 66,  // arg: skill id, 0 for none
};
enum : uint32_t {
    GmSkCardChildIcon = 0,
    GmSkCardChildCost = 1,
    GmSkCardChildActivation = 2,
    GmSkCardChildCountdown = 3,
    GmSkCardChildFourth = 4,
    GmSkCardChildDesc = 5,
    GmSkCardChildTag = 6,
    GmSkCardChildName = 7,
};
// To the parent: 6 {0, float[2] drag image size}, 7 {0, u32 may a drag start}.
enum : uint32_t { GmSkNotifyDragSize = 6, GmSkNotifyMayDrag = 7 };
// The drag's value and its 12-byte data {skill, owner, 8}.
inline constexpr uint32_t GmSkDragValue = 8;
struct GmSkDragData {
    uint32_t skill, owner, value;
};
static_assert(sizeof(GmSkDragData) == 12);

uint32_t GmCtlSkCardProc(const FrameMsg* msg, void* arg, void* out);

// What a card shows, for tests and tools: the tag text id (0 hidden) and the form.
struct GmSkCardState {
    uint32_t skill, flags, owner, tagText;
    bool tagForm;
};
bool GmSkCardInspect(FrameId card, GmSkCardState* out);

// Starts a skill drag from a frame: asks the parent (codes mayDrag and dragSize) and
// shows the skill under the pointer. Shared by the card and the list's entries.
void GmSkBeginSkillDrag(FrameId frame, uint32_t button, uint32_t skill, uint32_t owner, uint32_t mayDragCode,
                        uint32_t sizeCode, uint32_t dimmed, uint32_t unavailable);
