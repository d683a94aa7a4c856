// The pop-up queue: containers (anchored containers underneath) whose child pop-ups are
// shown one at a time across all containers, higher priority first, then in the order
// they were queued. A pop-up's order key is its frame's user word (-1 = not waiting).
// Module state lives from the first container to the last. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"
#include "ui/ctl/uiplacement.h"

// Broadcast when a pop-up is shown (payload word 1) or hidden (0).
inline constexpr uint32_t UiNotifyPopupShown = 0x10000099;
inline constexpr uint32_t UiFrameQueueNotWaiting = 0xFFFFFFFFu;
inline constexpr uint32_t UiFrameQueueStyleSelfDestroy = 0x400;

// Control messages of a container (64..66 are the anchored container's).
inline constexpr uint32_t UiFrameQueueMsgClear = 67;       // destroys every pop-up
inline constexpr uint32_t UiFrameQueueMsgDismiss = 68;     // arg: child id
inline constexpr uint32_t UiFrameQueueMsgAdd = 69;         // arg: const UiPlacementChild*; out: FrameId*
inline constexpr uint32_t UiFrameQueueMsgGet = 71;         // arg: child id; out: FrameId*
// Control messages the queue sends its pop-ups (what they do with them is theirs).
inline constexpr uint32_t UiPopupMsgShown = 64;
inline constexpr uint32_t UiPopupMsgHideQuery = 65;        // out: uint32_t, preset 1
inline constexpr uint32_t UiPopupMsgSibling = 66;
// Notification codes from a pop-up to its container.
enum : uint32_t {
    UiPopupDone = 3,
    UiPopupWithdrawHide = 6,
    UiPopupWithdraw = 7,
    UiPopupHide = 8,
    UiPopupRequeue = 9,
    UiPopupIsShown = 10,     // result 1 when it is the pop-up shown
    UiPopupHasNext = 11,     // result 1 when another waiting pop-up follows it
};

// Create parameter: pointer to the container's u32 priority.
uint32_t UiFrameQueueProc(const FrameMsg* msg, void* arg, void* out);

// The pop-up shown now, or 0.
FrameId UiFrameQueueShown();
// The sequence counter after handing out `counter`: it wraps to 0 after 0xFFFFFFFE so
// -1 is never handed out.
uint32_t UiFrameQueueSequenceAfter(uint32_t counter);
// The counter as it stands (the next number handed out), and setting it (tools, tests).
uint32_t UiFrameQueueSequence();
void UiFrameQueueSetSequence(uint32_t counter);
