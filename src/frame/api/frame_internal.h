// The frame record as the frame engine's modules share it; not for callers outside it.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "base/containers/hash.h"
#include "base/containers/list.h"
#include "frame/api/frapi.h"
#include "frame/rect/frrect.h"

struct Frame;

struct FrNotifyReg;
struct FrContentRecord;
class FrLayoutItem;

struct FrNotifyRegList {
    FrNotifyReg* head = nullptr;
    FrNotifyReg* tail = nullptr;
};

struct FrNotifyReg {
    Frame* frame;
    uint32_t id;
    FrNotifyReg* prev = nullptr;
    FrNotifyReg* next = nullptr;
    FrNotifyRegList* owner = nullptr;   // the node's list or a broadcast's private list
};

inline void FrRegUnlink(FrNotifyReg* reg) {
    FrNotifyRegList* list = reg->owner;
    if (!list) return;
    (reg->prev ? reg->prev->next : list->head) = reg->next;
    (reg->next ? reg->next->prev : list->tail) = reg->prev;
    reg->prev = reg->next = nullptr;
    reg->owner = nullptr;
}

inline void FrRegAppend(FrNotifyRegList* list, FrNotifyReg* reg) {
    reg->prev = list->tail;
    reg->next = nullptr;
    (list->tail ? list->tail->next : list->head) = reg;
    list->tail = reg;
    reg->owner = list;
}

struct FrTimerNode {
    uint32_t id;
    float period;    // infinite in an iteration cursor, which is never a real timer
    float elapsed;
    uint32_t born = 0;     // the pass it was set in
    bool late = false;     // set while a timer of its own pass fired: waits for the next pass
};

// A frame's tooltip description; placement survives clearing.
struct FrTipDesc {
    uint32_t style = 0;
    FrameProc proc = nullptr;
    void* param = nullptr;
    uint32_t paramSize = 0;       // 0: param is the caller's pointer
    uint32_t frameAnchor = 12;
    uint32_t tipAnchor = 3;
    float offset[2] = {};
    std::vector<uint8_t> copy;
};
// Keeps a released frame's description for the next frame given one.
void FrTipRecycle(std::unique_ptr<FrTipDesc> desc);

// Tree links: a frame's children twice, in creation order and by order key, and its
// place in its parent's two lists. A detached record (no frame) orders frames for the
// content layers.
struct FrTreeLinks {
    // A frame's place among its siblings first: moving it touches these.
    TLink<FrTreeLinks> createdLink;
    TLink<FrTreeLinks> sortedLink;
    int32_t orderKey = 0;
    // The frame's id beside its links: a walk of a parent's children reads one line each.
    FrameId id = 0;
    Frame* frame = nullptr;
    TList<FrTreeLinks> created{&FrTreeLinks::createdLink};
    TList<FrTreeLinks> sorted{&FrTreeLinks::sortedLink};
};

struct FrameHandler {
    FrameProc proc;
    void* param;
    uint32_t flags;
};

inline constexpr uint8_t FrHookKeys = 1;       // key bindings, a character receiver, keys held, focus, modal
inline constexpr uint8_t FrHookCursor = 2;     // a cursor image of its own, the pointer's cursor, following it
inline constexpr uint8_t FrHookNonclient = 4;  // border texts, the pointer's non-client frame
inline constexpr uint8_t FrHookText = 8;       // a text decode asked for
inline constexpr uint8_t FrHookMouse = 16;     // the pointer, hover, a button held, a drag, the popup
inline constexpr uint8_t FrHookTip = 32;       // the tip's owner or the tip itself

// What a child lookup reads (the index chain, parent and child id) and what a move
// tests of the name share the first cache line with the state and style every message
// tests. Records are reused: a field added here is also reset in ResetRecord() (frapi.cpp).
struct alignas(64) Frame {
    Frame* parent = nullptr;
    uint32_t childId = 0;
    FrameId id = 0;
    // In the index of {parent, child id}: the next frame of its chain and the key's hash.
    Frame* childNext = nullptr;
    uint32_t childHash = 0;
    uint32_t state = FrameStateInitial;
    uint32_t style = 0;
    uint32_t nameHash = 0;          // 0 when created without a name
    bool queued = false;            // in the position queue
    bool updateDeferred = false;    // its position update waits for the burst's end
    bool active = false;
    bool nameIndexed = false;       // in the index of {parent, name hash}: it holds the name
    // What every release tests first, here rather than on the record's colder lines.
    // Handlers are being detached, or destroyHeld: a nested destroy is ignored.
    bool releasing = false;
    bool timed = false;             // in the list of frames with timers
    // Its destroy waits for children whose release is under way; the last to go finishes it.
    bool destroyHeld = false;
    // FrHook* bits: tables that took this frame's id; release asks only those modules. A
    // bit stays set after the entry goes (the search then finds nothing).
    uint8_t hooks = 0;
    // Then what a move between parents touches: handlers, index link, tree links, queue link.
    std::vector<FrameHandler> handlers;
    Frame** childPrev = nullptr;    // what points here in the child index; null while in none
    FrTreeLinks tree;
    TLink<Frame> queueLink;
    FrContentRecord* content = nullptr;   // the content module's, from creation to release
    std::vector<FrNotifyReg*> registrations;
    THashLink<Frame> byName;        // linked while nameIndexed
    FramePosition pos{1, 0, 0, 0, 0};
    float outer[4] = {};
    float client[4] = {};
    float clip[4] = {};
    uint16_t minSize[2] = {};
    uint16_t maxSize[2] = {};
    // The offset children are placed by, in whole units: 32 bits, as a view of thousands
    // of rows scrolls far past what 16 bits hold.
    int32_t childOffset[2] = {};
    float perspective[2] = {};      // field of view and distance; 0: drawn flat
    int32_t formControl = -1;       // the frame's entry in the control table
    uint32_t formHash = 0xFFFFFFFFu;   // the frame's own form
    std::list<FrTimerNode> timers;  // creation order
    uint32_t timedSince = 0;        // which joining of the list of frames with timers
    bool hitByRect = false;         // (here and below, where the record has room for them)
    uint8_t mouseHeld = 0;          // buttons (0..2) whose press it got
    std::unique_ptr<FrTipDesc> tip;
    std::vector<FrLayoutItem*> layouts;
    int32_t fontStyle = 0;          // text style index, the parent's at creation
    uint32_t mouseKinds = 17;       // FrMouse* kinds it accepts
    uint32_t hitEpoch = 0;          // FrHitDataEpoch when hitByRect was worked out
    uint32_t user = 0;

    Frame() { tree.frame = this; }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    Frame* LastChild() const {
        FrTreeLinks* last = tree.created.Last();
        return last ? last->frame : nullptr;
    }
};

// FrameMoveTo for a caller that holds both records (frame lists moving items by the
// thousand); the frame goes right before `before` among the new parent's children (null:
// at the end).
void FrMoveFrame(Frame* frame, Frame* parent, uint32_t childId, FrTreeLinks* before = nullptr);

// FrameChangeState for the record in hand (the position pass changes thousands a pass).
void FrameChangeState(Frame* frame, uint32_t set, uint32_t clear, uint32_t toggle);

// Moves a one-frame role (focus, hover, drop target) to `frame`: the old holder loses
// `stateBit` and gets message `msg` with 0; when that message gave the role elsewhere the
// move stops; else the new frame, if it still lives, gains the bit and gets `msg` with 1.
void FrMoveRole(FrameId* slot, FrameId frame, uint32_t stateBit, uint32_t msg);
