// Frames: objects reached through integer ids whose behaviour is a stack of handler
// procedures. Offers frame creation and destruction, the id table, handler chains and
// message delivery, notifying parents, engine-wide notification broadcasts, and the
// show, enable, style and user words. Game thread only; nothing is locked.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/core/edassert.h"

using FrameId = uint32_t;

// Handed to every procedure. Index is exact except in message 9 during creation and
// message 11 during destruction, which carry 0.
struct FrameMsg {
    uint32_t frame;     // 0 in frameless (class) messages
    uint32_t msg;
    void** param;       // the receiving handler's parameter slot; null in class messages
    uint32_t style;
    uint32_t flags;     // the receiving handler's flags word
    uint32_t index;
};

using FrameProc = uint32_t (*)(const FrameMsg* msg, void* arg, void* out);

// Argument of message 4: a procedure names its base and the flags of the base's entry.
struct FrameClassQuery {
    uint32_t parent;
    uint32_t* style;
    void* createParam;
    FrameProc baseProc;
    uint32_t baseFlags;       // bit 31 must stay clear
    void* baseCreateParam;
};

struct FrameNotifyRecord {
    FrameId frame;
    uint32_t childId;
    uint32_t code;
    void* arg;
    void* out;
};

inline constexpr uint32_t FrameMsgPaint = 1;
inline constexpr uint32_t FrameMsgActivate = 2;
inline constexpr uint32_t FrameMsgClassQuery = 4;
inline constexpr uint32_t FrameMsgFirstUse = 5;
inline constexpr uint32_t FrameMsgLastFrame = 6;
inline constexpr uint32_t FrameMsgCloseQuery = 7;
inline constexpr uint32_t FrameMsgAttach = 9;
inline constexpr uint32_t FrameMsgCreated = 10;
inline constexpr uint32_t FrameMsgDetach = 11;
inline constexpr uint32_t FrameMsgEnable = 12;
inline constexpr uint32_t FrameMsgNotifyParent = 40;
inline constexpr uint32_t FrameMsgNotifySelf = 41;
inline constexpr uint32_t FrameMsgShow = 44;
inline constexpr uint32_t FrameMsgFirstUser = 64;

inline constexpr uint32_t FrameNotifyClose = 1;
inline constexpr uint32_t FrameNotifyCreated = 2;
inline constexpr uint32_t FrameNotifyDestroyed = 3;
inline constexpr uint32_t FrameNotifyPosition = 4;
inline constexpr uint32_t FrameNotifyMouseDown = 5;

inline constexpr uint32_t FrameStateCreated = 0x4;
inline constexpr uint32_t FrameStateDestroying = 0x8;
inline constexpr uint32_t FrameStateInputOff = 0x10;
inline constexpr uint32_t FrameStateHidden = 0x200;
inline constexpr uint32_t FrameStateNoCacheDraw = 0x1000;
inline constexpr uint32_t FrameStateHideWithUi = 0x4000;
inline constexpr uint32_t FrameStateExcluded = 0x20202;
inline constexpr uint32_t FrameStateInitial = 0x4100;

inline constexpr uint32_t FrameStyleStartHidden = 0x1;
inline constexpr uint32_t FrameStyleStartInputOff = 0x2;
inline constexpr uint32_t FrameStyleTopLevel = 0x20;

constexpr uint32_t FrameHandlerAttached = 0x80000000u;

FrameId FrameCreate(FrameId parent, uint32_t style, uint32_t childId, FrameProc proc,
                    void* createParam, const char16_t* name);
uint32_t FrameDestroy(FrameId frame);
void FrameDestroyChildren(FrameId frame);
// Moves a frame with everything under it to another parent under a new child id,
// keeping its handlers, children and state: cheaper than destroying and making it
// again. Neither parent is told of a creation or destruction (who moves it tells what
// it must); both follow the change in size as they would then. The frame must not be
// active, on its way out, or an ancestor of the new parent.
void FrameMoveTo(FrameId frame, FrameId parent, uint32_t childId);
uint32_t FrameClose(FrameId frame);
inline uint32_t FrameIsValid(FrameId frame);
uint32_t FrameIsDestroying(FrameId frame);

uint32_t FrameAddHandler(FrameId frame, FrameProc proc, uint32_t flags);
void FrameSetHandler(FrameId frame, uint32_t index, FrameProc proc, uint32_t flags);
void FrameSetHandlerFlags(FrameId frame, FrameProc proc, uint32_t set, uint32_t mask);
// Declares that the procedure leaves the hit-test messages 14 and 15 alone: it neither
// changes their answer nor looks at them. A frame whose every handler is so declared is
// hit by its rectangles alone, and the engine skips asking it (mouse routing then scans
// such frames as plain rectangles). Declare once, before or after frames use it.
void FrProcIgnoresHitTests(FrameProc proc);
uint32_t FrameHasHandler(FrameId frame, FrameProc proc);
// The parameter slot of the frame's handler of that procedure (the last one installed),
// or null when the frame has none: a control reads its own kind's object in place,
// where a message per look-up is what sorting a long list would pay.
void* FrameGetHandlerParam(FrameId frame, FrameProc proc);
void FramePopHandler(FrameId frame, uint32_t index);

uint32_t FrameSendMsg(FrameId frame, uint32_t msg, void* arg, void* out);
uint32_t FrameCallBase(const FrameMsg* msg, void* arg, void* out);
uint32_t FrameNotifyParent(FrameId frame, uint32_t code, void* arg, void* out);

void FrNotify(uint32_t id, void* arg, void* out);
void FrameRegisterNotify(FrameId frame, uint32_t id);
void FrameUnregisterNotify(FrameId frame, uint32_t id);

void FrameSetUserData(FrameId frame, uint32_t value);
uint32_t FrameGetUserData(FrameId frame);
uint32_t FrameShow(FrameId frame, uint32_t show);
uint32_t FrameEnable(FrameId frame, uint32_t enable);
uint32_t FrameIsEnabled(FrameId frame);
uint32_t FrameIsVisible(FrameId frame);
uint32_t FrameIsEnabledInTree(FrameId frame);
uint32_t FrameIsShownInTree(FrameId frame);
uint32_t FrameTestStyle(FrameId frame, uint32_t mask);
void FrameSetHideWithUi(FrameId frame, uint32_t on);
void FrameSetCacheDraw(FrameId frame, uint32_t on);

// Engine-internal, for the other frame modules.
struct Frame;
// The id table as lookups read it, set by the frame table whenever it grows (empty
// before the first frame): a lookup, made on every message, is inline.
struct FrIdTableView {
    const uintptr_t* slots;
    size_t count;
};
extern FrIdTableView gFrIdTable;
// The live frame of an id, or null (0, never issued, or destroyed).
inline Frame* FrLookupId(FrameId frame) {
    const FrIdTableView v = gFrIdTable;
    if (frame == 0 || frame >= v.count) return nullptr;
    const uintptr_t slot = v.slots[frame];
    return slot == 0 || slot == ~uintptr_t{0} ? nullptr : reinterpret_cast<Frame*>(slot);
}
// Whether `id` still names the live record `frame` after a call that may have destroyed
// it, as FrLookupId(id) == frame: one slot read, since a record never sits in slot 0 or a
// free or dead slot.
inline bool FrIdNames(FrameId id, const Frame* frame) {
    return frame && id < gFrIdTable.count && gFrIdTable.slots[id] == reinterpret_cast<uintptr_t>(frame);
}
// Fatal for an id that is not a live frame.
inline Frame* FrameFromId(FrameId frame) {
    ED_ASSERT(frame != 0);
    Frame* f = FrLookupId(frame);
    ED_ASSERT(f != nullptr);
    return f;
}
inline uint32_t FrameIsValid(FrameId frame) { return FrLookupId(frame) ? 1 : 0; }
uint32_t FrameHandlerSend(FrameId frame, uint32_t msg, void* arg, void* out);
uint32_t FrameNotifyParentInternal(FrameId frame, uint32_t code, void* arg, void* out);
void FrNotifyDispatch(uint32_t id, void* arg, void* out);
uint32_t FrProcSendClassMsg(FrameProc proc, uint32_t msg, void* arg, void* out);
// True when no handler of the frame looks at hit tests (FrProcIgnoresHitTests).
bool FrameHitByRect(Frame* frame);
// Changes with every change that can alter a hit test without touching the frame order:
// a rectangle, mouse kinds, a handler or a declaration. Bumped by the modules that make
// such changes.
uint32_t FrHitDataEpoch();
void FrHitDataChanged();
uint32_t FrameGetState(FrameId frame);
void FrameChangeState(FrameId frame, uint32_t set, uint32_t clear, uint32_t toggle);
FrameId FrameGetParent(FrameId frame);
// Creates the root frame (id of the parent 0) and destroys it with everything under it.
void FrRootCreate();
void FrRootDestroy();
FrameId FrRootId();
// Called at every time step with a positive step: ids freed since the last one become
// available again, the most recently freed handed out first.
void FrRecycleIds();
