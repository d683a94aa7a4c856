#include "frame/api/frapi.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <new>
#include <unordered_map>
#include <vector>

#include "base/core/edassert.h"
#include "frame/api/frame_internal.h"
#include "frame/cache/frcache.h"
#include "frame/content/frcontent.h"
#include "frame/cursor/frcursor.h"
#include "frame/key/frkey.h"
#include "frame/layout/frlayout.h"
#include "frame/mouse/frmouse.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/relation/frrelation.h"
#include "frame/text/frtext.h"
#include "frame/timer/frtimer.h"
#include "frame/tip/frtip.h"

constinit FrIdTableView gFrIdTable{nullptr, 0};

namespace {

// Slots of the recently registered procedures: 2^kRecentProcBits.
constexpr unsigned kRecentProcBits = 8;

// A destroyed frame's slot until its id is recycled (FrLookupId reads it as none).
constexpr uintptr_t kDeadSlot = ~uintptr_t{0};

struct FrameGlobals {
    std::vector<uintptr_t> slots{0};   // slot 0 stays reserved
    std::vector<FrameId> dead;
    std::vector<FrameId> free;
    std::vector<FrameProc> procs;      // sorted by address
    // Procedures registered lately, by a hash of the address: frames of a few kinds are
    // made by the thousand, each asking for every procedure of its chain. Address bits
    // alone put procedures of one chain in one slot, where they kept evicting each other.
    FrameProc recentProcs[1u << kRecentProcBits] = {};
    std::vector<FrameProc> hitIgnoring;  // sorted by address
    uint32_t hitEpoch = 1;
    uint32_t liveCount = 0;
    std::unordered_map<uint32_t, FrNotifyRegList*> notify;
    FrameId root = 0;
    std::vector<Frame*> spareFrames;   // records of destroyed frames, for the next ones
    std::vector<FrNotifyReg*> spareRegs;  // registrations let go, for the next ones
    uint32_t lastNotifyId = 0;         // the last code registered for and its list
    FrNotifyRegList* lastNotify = nullptr;

    FrameGlobals() {
        slots.reserve(64);
        dead.reserve(64);
        free.reserve(64);
        procs.reserve(64);
    }
    ~FrameGlobals() {
        gFrIdTable = {nullptr, 0};
        for (auto& [id, list] : notify) delete list;
        for (Frame* f : spareFrames) delete f;
        for (FrNotifyReg* r : spareRegs) delete r;
    }
};

// Outside a function: every frame made or destroyed reaches it several times, and a
// first-use guard in front of each cost more than the work behind some. No frame is
// made before main.
FrameGlobals gFrame;
[[gnu::always_inline]] inline FrameGlobals& G() { return gFrame; }

// Entries made for thousands of frames register for the same codes: their registration
// records are reused and the last code's list is remembered.
FrNotifyReg* TakeReg(Frame* f, uint32_t id) {
    auto& spare = G().spareRegs;
    if (spare.empty()) return new FrNotifyReg{f, id};
    FrNotifyReg* reg = spare.back();
    spare.pop_back();
    *reg = FrNotifyReg{f, id};
    return reg;
}

// Inline: a released entry gives back each of its registrations.
[[gnu::always_inline]] inline void GiveBackReg(FrNotifyReg* reg) {
    auto& spare = G().spareRegs;
    if (spare.size() >= 4096) {
        delete reg;
        return;
    }
    spare.push_back(reg);
}

FrNotifyRegList* NotifyList(uint32_t id) {
    auto& g = G();
    if (g.lastNotify && g.lastNotifyId == id) return g.lastNotify;
    FrNotifyRegList*& node = g.notify[id];
    if (!node) node = new FrNotifyRegList;
    g.lastNotifyId = id;
    g.lastNotify = node;
    return node;
}

bool ProcLess(FrameProc a, FrameProc b) {
    return std::less<uintptr_t>()(reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b));
}

// ProcRegister for a procedure that is not in its recent slot.
[[gnu::noinline]] void ProcRegisterSearch(FrameProc proc, FrameProc& recent) {
    auto& procs = G().procs;
    auto it = std::lower_bound(procs.begin(), procs.end(), proc, ProcLess);
    // Remembered before the message: a registry emptied meanwhile forgets it again.
    recent = proc;
    if (it != procs.end() && *it == proc) return;
    procs.insert(it, proc);
    FrProcSendClassMsg(proc, FrameMsgFirstUse, nullptr, nullptr);
}

// Enters a procedure in the registry on its first use anywhere, telling it so. Every
// frame made asks it for each procedure of its chain: the recent slot is tested inline.
[[gnu::always_inline]] inline void ProcRegister(FrameProc proc) {
    const uint64_t mixed = reinterpret_cast<uintptr_t>(proc) * 0x9E3779B97F4A7C15u;
    FrameProc& recent = G().recentProcs[mixed >> (64 - kRecentProcBits)];
    if (recent != proc) ProcRegisterSearch(proc, recent);
}

[[gnu::always_inline]] inline void HitDataChanged() {
    // 0 is never an epoch: a new frame's record starts there.
    if (++G().hitEpoch == 0) G().hitEpoch = 1;
}

FrameId IdAllocate(Frame* frame) {
    auto& g = G();
    FrameId id;
    if (!g.free.empty()) {
        id = g.free.back();
        g.free.pop_back();
        g.slots[id] = reinterpret_cast<uintptr_t>(frame);
    } else {
        id = static_cast<FrameId>(g.slots.size());
        // Doubling: a window of a thousand frames would otherwise copy the table again
        // every 64 frames.
        if (g.slots.size() == g.slots.capacity()) g.slots.reserve(g.slots.size() * 2);
        g.slots.push_back(reinterpret_cast<uintptr_t>(frame));
        gFrIdTable = {g.slots.data(), g.slots.size()};
    }
    ++g.liveCount;
    return id;
}

void IdRelease(Frame* frame) {
    auto& g = G();
    g.slots[frame->id] = kDeadSlot;
    g.dead.push_back(frame->id);
    for (FrNotifyReg* reg : frame->registrations) {
        FrRegUnlink(reg);
        GiveBackReg(reg);
    }
    frame->registrations.clear();
    if (--g.liveCount == 0) {
        // Take the registry first: a procedure installed from inside message 6 starts afresh.
        std::vector<FrameProc> procs;
        procs.swap(g.procs);
        std::fill(std::begin(g.recentProcs), std::end(g.recentProcs), nullptr);
        for (auto it = procs.rbegin(); it != procs.rend(); ++it)
            FrProcSendClassMsg(*it, FrameMsgLastFrame, nullptr, nullptr);
    }
}

uint32_t Deliver(const Frame* frame, FrameHandler& entry, uint32_t msgId, uint32_t msgIndex,
                 uint32_t flags, void* arg, void* out) {
    FrameMsg msg{frame->id, msgId, &entry.param, frame->style, flags, msgIndex};
    return entry.proc(&msg, arg, out);
}

uint32_t CallEntry(Frame* frame, uint32_t index, uint32_t msgId, uint32_t msgIndex,
                   uint32_t flags, void* arg, void* out) {
    return Deliver(frame, frame->handlers[index], msgId, msgIndex, flags, arg, out);
}

// FrameHandlerSend once the live record is in hand. Walked by address: the entry's
// index is worked out only for the one called.
[[gnu::always_inline]] inline uint32_t Send(Frame* f, uint32_t msg, void* arg, void* out) {
    FrameHandler* first = f->handlers.data();
    for (FrameHandler* entry = first + f->handlers.size(); entry != first;) {
        --entry;
        if (entry->proc && (entry->flags & FrameHandlerAttached))
            return Deliver(f, *entry, msg, static_cast<uint32_t>(entry - first), entry->flags, arg, out);
    }
    return 0;
}

// FrameNotifyParentInternal for a live record.
uint32_t NotifyParent(Frame* f, uint32_t code, void* arg, void* out) {
    if (!f->parent) return 0;
    const FrameId frame = f->id;
    FrameNotifyRecord record{frame, f->childId, code, arg, out};
    uint32_t answer = 0;
    Send(f, FrameMsgNotifySelf, &record, &answer);
    if (!FrIdNames(frame, f)) return 0;
    if (answer) return answer;
    // A live frame's parent is live (children go before their parent), so its record
    // is sent to as it is, with no lookup of its id.
    if (!f->parent) return 0;
    return Send(f->parent, FrameMsgNotifyParent, &record, nullptr);
}

// A list filled again makes its items from the records (and handler tables) its last
// items left, instead of asking the heap twice or more per frame; a few thousand wait.
constexpr size_t kSpareFrames = 4096;

Frame* TakeRecord() {
    auto& spare = G().spareFrames;
    if (spare.empty()) return new Frame;
    Frame* f = spare.back();
    spare.pop_back();
    return f;
}

// A released record made as new field by field: its links are out of every list by now
// and its lists are empty, so only the plain fields and what it owns need resetting
// (destroying and building the whole record again cost as much as the rest of a small
// frame's release). Whoever adds a field to Frame resets it here (the size check catches
// only what the record's padding cannot hold).
static_assert(sizeof(Frame) == 448, "Frame changed: reset every new field in ResetRecord()");
void ResetRecord(Frame* f) {
    ED_ASSERT(!f->tree.createdLink.IsLinked() && !f->tree.sortedLink.IsLinked() && f->tree.created.Empty() &&
              f->tree.sorted.Empty() && !f->queueLink.IsLinked() && !f->byName.all.IsLinked() &&
              !f->byName.bucket.IsLinked() && !f->childPrev);
    f->handlers.clear();
    f->registrations.clear();
    f->timers.clear();
    if (f->tip) FrTipRecycle(std::move(f->tip));
    f->layouts.clear();
    f->parent = nullptr;
    f->childId = 0;
    f->id = 0;
    f->childNext = nullptr;
    f->childHash = 0;
    f->state = FrameStateInitial;
    f->style = 0;
    f->queued = f->updateDeferred = f->active = false;
    f->tree.orderKey = 0;
    f->tree.id = 0;
    f->content = nullptr;
    f->byName.hash = 0;
    f->nameHash = 0;
    f->nameIndexed = false;
    f->pos = FramePosition{1, 0, 0, 0, 0};
    std::fill(std::begin(f->outer), std::end(f->outer), 0.0f);
    std::fill(std::begin(f->client), std::end(f->client), 0.0f);
    std::fill(std::begin(f->clip), std::end(f->clip), 0.0f);
    f->minSize[0] = f->minSize[1] = f->maxSize[0] = f->maxSize[1] = 0;
    f->childOffset[0] = f->childOffset[1] = 0;
    f->perspective[0] = f->perspective[1] = 0;
    f->formControl = -1;
    f->formHash = 0xFFFFFFFFu;
    f->timed = false;
    f->timedSince = 0;
    f->fontStyle = 0;
    f->mouseKinds = 17;
    f->hitEpoch = 0;
    f->hitByRect = false;
    f->mouseHeld = 0;
    f->user = 0;
    f->releasing = false;
    f->destroyHeld = false;
    f->hooks = 0;
}

void GiveBackRecord(Frame* f) {
    auto& spare = G().spareFrames;
    if (spare.size() >= kSpareFrames) {
        delete f;
        return;
    }
    ResetRecord(f);
    spare.push_back(f);
}

constexpr size_t kChainRoom = 8;

// The create parameters of a class chain, most derived first: chains are short.
class ChainParams {
public:
    void Add(void* p) {
        if (count_ < kInline) inline_[count_] = p;
        else more_.push_back(p);
        ++count_;
    }
    void* operator[](uint32_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }
    void Reverse() {
        for (uint32_t i = 0; i < count_ / 2; ++i) {
            void* t = (*this)[i];
            Set(i, (*this)[count_ - 1 - i]);
            Set(count_ - 1 - i, t);
        }
    }

private:
    static constexpr uint32_t kInline = 8;
    void Set(uint32_t i, void* p) { (i < kInline ? inline_[i] : more_[i - kInline]) = p; }
    void* inline_[kInline];
    std::vector<void*> more_;
    uint32_t count_ = 0;
};

void InstallChain(Frame* frame, FrameProc proc, void* createParam) {
    uint32_t style = frame->style;
    FrameClassQuery query{};
    query.parent = frame->parent ? frame->parent->id : 0;
    query.style = &style;
    ChainParams params;
    // Records are reused by frames of every kind: a table with room for a deep chain (a
    // skinned button is five procedures) seldom has to grow again.
    if (frame->handlers.capacity() < kChainRoom) frame->handlers.reserve(kChainRoom);
    uint32_t flags = 0;
    while (proc) {
        ProcRegister(proc);
        frame->handlers.push_back({proc, nullptr, flags});
        params.Add(createParam);
        query.createParam = createParam;
        query.baseProc = nullptr;
        query.baseFlags = 0;
        query.baseCreateParam = createParam;
        FrProcSendClassMsg(proc, FrameMsgClassQuery, &query, nullptr);
        ED_ASSERT(!(query.baseFlags & FrameHandlerAttached));
        ED_ASSERT(query.baseProc != proc);
        flags = query.baseFlags;
        proc = query.baseProc;
        createParam = query.baseCreateParam;
    }
    std::reverse(frame->handlers.begin(), frame->handlers.end());
    HitDataChanged();
    params.Reverse();
    frame->style = style;
    uint32_t set = 0;
    if (style & FrameStyleStartHidden) set |= FrameStateHidden;
    if (style & FrameStyleStartInputOff) set |= FrameStateInputOff;
    frame->state |= set;
    FrRectChainInstalled(frame);
    if (style & FrameStyleTopLevel) FrActivationEnter(frame);
    FrameId id = frame->id;
    // Only the chain's own entries: a handler pushed by an attach (FrameAddHandler in a
    // window's create) was attached by that push and has no create parameter here.
    const uint32_t chain = static_cast<uint32_t>(frame->handlers.size());
    for (uint32_t i = 0; i < chain && i < frame->handlers.size(); ++i) {
        void* word = params[i];
        uint32_t before = frame->handlers[i].flags;
        CallEntry(frame, i, FrameMsgAttach, 0, before, &word, nullptr);
        if (!FrIdNames(id, frame) || i >= frame->handlers.size()) return;
        frame->handlers[i].flags |= FrameHandlerAttached;
    }
}

// The release steps of the modules whose hook bits the frame has; each bit is read when
// its step comes, as an earlier step's messages may give the frame a role. False when
// the frame went away meanwhile.
bool ReleaseRoles(Frame* frame, FrameId id) {
    if (frame->hooks & FrHookKeys) {
        FrKeyFrameReleased(id);
        if (!FrIdNames(id, frame)) return false;
    }
    if (frame->hooks & FrHookMouse) {
        FrMouseFrameReleased(id);
        if (!FrIdNames(id, frame)) return false;
    } else {
        FrMouseInvalidate();
    }
    if (frame->hooks & FrHookNonclient) FrNonclientFrameReleased(id);
    if (frame->hooks & FrHookCursor) FrCursorFrameReleased(id);
    if (frame->hooks & FrHookTip) FrTipFrameReleased(id);
    if (frame->hooks & FrHookText) FrTextFrameReleased(id);
    return true;
}

// The last child a destroy can take now: one whose release is under way (a handler of it
// destroying an ancestor) or whose own destroy waits for one is passed over.
Frame* NextToDestroy(const Frame* frame) {
    for (FrTreeLinks* l = frame->tree.created.Last(); l; l = frame->tree.created.Prev(l))
        if (!l->frame->releasing) return l->frame;
    return nullptr;
}

void DestroyFrame(Frame* frame) {
    // A frame whose chain is still being attached (a handler closing its window from its
    // create, or a child's create destroying this parent) goes once FrameCreate has
    // attached the rest; until then destroys pass over it as over a release under way.
    if (!(frame->state & FrameStateCreated)) {
        frame->state |= FrameStateDestroying;
        frame->releasing = true;
        return;
    }
    if (frame->releasing) return;
    FrameId id = frame->id;
    bool already = (frame->state & FrameStateDestroying) != 0;
    frame->state |= FrameStateDestroying;
    if (!already) {
        NotifyParent(frame, FrameNotifyDestroyed, nullptr, nullptr);
        if (!FrIdNames(id, frame)) return;
    }
    while (Frame* child = frame->LastChild()) {
        // Only children being taken apart left: this destroy waits, ignoring nested ones
        // meanwhile, and the last of them finishes it as it lets go.
        if (child->releasing && !(child = NextToDestroy(frame))) {
            frame->releasing = frame->destroyHeld = true;
            return;
        }
        DestroyFrame(child);
        if (!FrIdNames(id, frame)) return;
    }
    // From here a nested destroy of this frame is ignored: the record is being taken apart.
    frame->releasing = true;
    if (frame->active) FrActivationLeave(frame);
    if (!FrIdNames(id, frame)) return;
    // The handlers hear the detach while every role of the frame is still in place: what
    // they do to their own frame there (invalidate, fade, focus, drag, bind a key) is valid,
    // and the releases below take back whatever they gave it.
    for (size_t i = frame->handlers.size(); i-- > 0;) {
        if (i >= frame->handlers.size()) continue;
        if (!frame->handlers[i].proc) continue;
        CallEntry(frame, static_cast<uint32_t>(i), FrameMsgDetach, 0, frame->handlers[i].flags,
                  nullptr, nullptr);
        if (!FrIdNames(id, frame)) return;
        if (i < frame->handlers.size()) frame->handlers[i].flags &= ~FrameHandlerAttached;
    }
    frame->handlers.clear();
    // Most frames never held a role in the modules with hook bits: those are not asked.
    if (!frame->hooks) FrMouseInvalidate();
    else if (!ReleaseRoles(frame, id)) return;
    FrContentFrameReleased(frame);
    if (!FrIdNames(id, frame)) return;
    if (frame->timed || !frame->timers.empty()) FrTimerRelease(frame);
    Frame* parent = frame->parent;
    // A parent whose destroy waited for this release goes on once the frame is gone.
    const FrameId heldParent = parent && parent->destroyHeld ? parent->id : 0;
    FrTreeUnlink(frame);
    FrRectRelease(frame, parent);
    IdRelease(frame);
    if (!frame->layouts.empty()) FrLayoutRelease(frame);
    GiveBackRecord(frame);
    if (heldParent && FrIdNames(heldParent, parent)) [[unlikely]] {
        parent->releasing = parent->destroyHeld = false;
        DestroyFrame(parent);
    }
}

Frame* NewFrame(Frame* parent, uint32_t style, uint32_t childId, const char16_t* name) {
    Frame* frame = TakeRecord();
    frame->style = style;
    if (parent) frame->fontStyle = parent->fontStyle;
    frame->id = frame->tree.id = IdAllocate(frame);
    FrContentFrameCreated(frame);
    FrTreeLink(frame, parent, childId, name);
    FrameQueuePosition(frame, false);
    return frame;
}

}  // namespace

uint32_t FrProcSendClassMsg(FrameProc proc, uint32_t msgId, void* arg, void* out) {
    FrameMsg msg{0, msgId, nullptr, 0, 0, 0};
    return proc(&msg, arg, out);
}

void FrRootCreate() {
    auto& g = G();
    ED_ASSERT(g.root == 0);
    Frame* root = NewFrame(nullptr, 0, 0, nullptr);
    root->state |= FrameStateCreated;
    g.root = root->id;
    FrCursorStart();
}

void FrRootDestroy() {
    auto& g = G();
    FrameId root = g.root;
    g.root = 0;
    if (root) FrameDestroy(root);
    FrPositionBurstReleaseHold();
    FrCursorStop();
}

FrameId FrRootId() { return G().root; }

void FrRecycleIds() {
    auto& g = G();
    for (FrameId id : g.dead) g.slots[id] = 0;
    g.free.insert(g.free.end(), g.dead.begin(), g.dead.end());
    g.dead.clear();
}

FrameId FrameCreate(FrameId parentId, uint32_t style, uint32_t childId, FrameProc proc,
                    void* createParam, const char16_t* name) {
    Frame* parent = parentId ? FrameFromId(parentId) : FrLookupId(G().root);
    ED_ASSERT(parent != nullptr);
    Frame* frame = NewFrame(parent, style, childId, name);
    FrameId id = frame->id;
    InstallChain(frame, proc, createParam);
    if (!FrIdNames(id, frame)) return id;
    frame->state |= FrameStateCreated;
    if (frame->state & FrameStateDestroying) [[unlikely]] {
        // Destroyed while its chain was attached: the parent never heard of it, so it is
        // not told of its end either (the destroying mark keeps code 3 back).
        frame->releasing = false;
        DestroyFrame(frame);
        return id;
    }
    FrTextFrameCreated(id);
    if (!FrIdNames(id, frame)) return id;
    // The style as the class chain left it: a class may make its frames modal.
    if (frame->style & FrameStyleModal) FrContentFrameStyled(id);
    FrKeyFrameCreated(id, frame->style);
    FrMouseFrameInstalled(id, frame->style);
    if (!FrIdNames(id, frame)) return id;
    NotifyParent(frame, FrameNotifyCreated, nullptr, nullptr);
    if (!FrIdNames(id, frame)) return id;
    Send(frame, FrameMsgCreated, nullptr, nullptr);
    return id;
}

uint32_t FrameDestroy(FrameId frame) {
    Frame* f = FrLookupId(frame);
    if (!f) return 0;
    DestroyFrame(f);
    return 1;
}

void FrameDestroyChildren(FrameId frame) {
    Frame* f = FrLookupId(frame);
    while (Frame* child = f ? NextToDestroy(f) : nullptr) {
        DestroyFrame(child);
        f = FrLookupId(frame);
    }
}

void FrameMoveTo(FrameId frame, FrameId parentId, uint32_t childId) {
    FrMoveFrame(FrameFromId(frame), FrameFromId(parentId), childId);
}

void FrMoveFrame(Frame* f, Frame* parent, uint32_t childId, FrTreeLinks* before) {
    ED_ASSERT_MSG(f->parent && !f->active && !(f->state & FrameStateDestroying) && !(parent->state & FrameStateDestroying),
                  "FrameMoveTo(): the frame cannot move");
    for (const Frame* p = parent; p; p = p->parent) ED_ASSERT_MSG(p != f, "FrameMoveTo(): into its own subtree");
    Frame* former = f->parent;
    FrTreeMove(f, parent, childId, before);
    FrRectMoved(f, former);
    FrCacheMarkStale();
}

uint32_t FrameClose(FrameId frame) {
    Frame* f = FrameFromId(frame);
    uint32_t answer = 0;
    FrameHandlerSend(frame, FrameMsgCloseQuery, nullptr, &answer);
    if (!FrIdNames(frame, f)) return 1;
    if (answer) return 0;
    FrameNotifyParentInternal(frame, FrameNotifyClose, nullptr, &answer);
    if (!FrIdNames(frame, f)) return 1;
    if (answer) return 0;
    DestroyFrame(f);
    return 1;
}

uint32_t FrameIsDestroying(FrameId frame) { return FrameFromId(frame)->state & FrameStateDestroying; }

void FrameSetHandler(FrameId frame, uint32_t index, FrameProc proc, uint32_t flags) {
    Frame* f = FrameFromId(frame);
    ED_ASSERT(index < f->handlers.size());
    ED_ASSERT(f->handlers[index].param == nullptr);
    if (f->handlers[index].proc) {
        CallEntry(f, index, FrameMsgDetach, index, f->handlers[index].flags, nullptr, nullptr);
        if (!FrIdNames(frame, f) || index >= f->handlers.size()) return;
    }
    f->handlers[index].proc = proc;
    f->handlers[index].flags = flags | FrameHandlerAttached;
    FrHitDataChanged();
    if (!proc) return;
    ProcRegister(proc);
    if (!FrIdNames(frame, f) || index >= f->handlers.size()) return;
    void* word = nullptr;
    CallEntry(f, index, FrameMsgAttach, index, f->handlers[index].flags, &word, nullptr);
    if (FrIdNames(frame, f) && index < f->handlers.size())
        f->handlers[index].flags |= FrameHandlerAttached;
}

uint32_t FrameAddHandler(FrameId frame, FrameProc proc, uint32_t flags) {
    Frame* f = FrameFromId(frame);
    if (f->handlers.size() == f->handlers.capacity()) f->handlers.reserve(f->handlers.size() + 21);
    f->handlers.push_back({nullptr, nullptr, 0});
    uint32_t index = static_cast<uint32_t>(f->handlers.size() - 1);
    FrameSetHandler(frame, index, proc, flags);
    return index;
}

void FrProcIgnoresHitTests(FrameProc proc) {
    ED_ASSERT(proc != nullptr);
    auto& list = G().hitIgnoring;
    auto it = std::lower_bound(list.begin(), list.end(), proc, ProcLess);
    if (it != list.end() && *it == proc) return;
    list.insert(it, proc);
    FrHitDataChanged();
}

bool FrameHitByRect(Frame* frame) {
    auto& g = G();
    if (frame->hitEpoch == g.hitEpoch) return frame->hitByRect;
    bool plain = true;
    for (const FrameHandler& h : frame->handlers)
        if (h.proc && !std::binary_search(g.hitIgnoring.begin(), g.hitIgnoring.end(), h.proc, ProcLess)) {
            plain = false;
            break;
        }
    frame->hitByRect = plain;
    frame->hitEpoch = g.hitEpoch;
    return plain;
}

uint32_t FrHitDataEpoch() { return G().hitEpoch; }

void FrHitDataChanged() { HitDataChanged(); }

void FrameSetHandlerFlags(FrameId frame, FrameProc proc, uint32_t set, uint32_t mask) {
    Frame* f = FrameFromId(frame);
    ED_ASSERT(proc != nullptr);
    ED_ASSERT(static_cast<int32_t>(set) >= 0 && static_cast<int32_t>(mask) >= 0);
    for (FrameHandler& entry : f->handlers)
        if (entry.proc == proc) entry.flags = set | (entry.flags & ~mask);
}

uint32_t FrameHasHandler(FrameId frame, FrameProc proc) {
    Frame* f = FrameFromId(frame);
    for (const FrameHandler& entry : f->handlers)
        if (entry.proc == proc) return 1;
    return 0;
}

void* FrameGetHandlerParam(FrameId frame, FrameProc proc) {
    Frame* f = FrameFromId(frame);
    for (size_t i = f->handlers.size(); i-- > 0;)
        if (f->handlers[i].proc == proc) return f->handlers[i].param;
    return nullptr;
}

void FramePopHandler(FrameId frame, uint32_t index) {
    Frame* f = FrameFromId(frame);
    ED_ASSERT(!f->handlers.empty() && index == f->handlers.size() - 1);
    f->handlers.pop_back();
}

uint32_t FrameHandlerSend(FrameId frame, uint32_t msg, void* arg, void* out) {
    ED_ASSERT(msg != FrameMsgAttach && msg != FrameMsgDetach);
    return Send(FrameFromId(frame), msg, arg, out);
}

uint32_t FrameSendMsg(FrameId frame, uint32_t msg, void* arg, void* out) {
    ED_ASSERT(msg >= FrameMsgFirstUser);
    return FrameHandlerSend(frame, msg, arg, out);
}

uint32_t FrameCallBase(const FrameMsg* msg, void* arg, void* out) {
    // The lowest handler has no base: a chain's last pass-through ends here at once.
    if (msg->index == 0 || msg->frame == 0 || msg->msg == FrameMsgAttach || msg->msg == FrameMsgDetach) return 0;
    Frame* f = FrLookupId(msg->frame);
    if (!f) return 0;
    ED_ASSERT(msg->index < f->handlers.size());
    for (uint32_t i = msg->index; i-- > 0;) {
        FrameHandler& entry = f->handlers[i];
        if (!entry.proc) continue;
        FrameMsg copy = *msg;
        copy.param = &entry.param;
        copy.flags = entry.flags;
        copy.index = i;
        return entry.proc(&copy, arg, out);
    }
    return 0;
}

uint32_t FrameNotifyParentInternal(FrameId frame, uint32_t code, void* arg, void* out) {
    return NotifyParent(FrameFromId(frame), code, arg, out);
}

uint32_t FrameNotifyParent(FrameId frame, uint32_t code, void* arg, void* out) {
    ED_ASSERT(code > FrameNotifyMouseDown);
    return FrameNotifyParentInternal(frame, code, arg, out);
}

void FrameRegisterNotify(FrameId frame, uint32_t id) {
    Frame* f = FrameFromId(frame);
    for (FrNotifyReg* reg : f->registrations)
        if (reg->id == id) return;
    FrNotifyReg* reg = TakeReg(f, id);
    FrRegAppend(NotifyList(id), reg);
    f->registrations.push_back(reg);
}

void FrameUnregisterNotify(FrameId frame, uint32_t id) {
    Frame* f = FrameFromId(frame);
    auto& regs = f->registrations;
    for (auto it = regs.begin(); it != regs.end(); ++it) {
        if ((*it)->id != id) continue;
        FrRegUnlink(*it);
        GiveBackReg(*it);
        regs.erase(it);
        return;
    }
}

void FrNotifyDispatch(uint32_t id, void* arg, void* out) {
    auto& g = G();
    auto found = g.notify.find(id);
    if (found == g.notify.end()) return;
    FrNotifyRegList* node = found->second;
    FrNotifyRegList pending;
    pending.head = node->head;
    pending.tail = node->tail;
    for (FrNotifyReg* reg = pending.head; reg; reg = reg->next) reg->owner = &pending;
    node->head = node->tail = nullptr;
    while (FrNotifyReg* reg = pending.head) {
        ED_ASSERT(reg->id == id);
        FrRegUnlink(reg);
        FrRegAppend(node, reg);
        FrameHandlerSend(reg->frame->id, id, arg, out);
    }
}

void FrNotify(uint32_t id, void* arg, void* out) {
    ED_ASSERT(id >= FrameMsgFirstUser);
    FrNotifyDispatch(id, arg, out);
}

void FrameSetUserData(FrameId frame, uint32_t value) { FrameFromId(frame)->user = value; }
uint32_t FrameGetUserData(FrameId frame) { return FrameFromId(frame)->user; }

uint32_t FrameGetState(FrameId frame) { return FrameFromId(frame)->state; }

void FrameChangeState(FrameId frame, uint32_t set, uint32_t clear, uint32_t toggle) {
    FrameChangeState(FrameFromId(frame), set, clear, toggle);
}

void FrameChangeState(Frame* f, uint32_t set, uint32_t clear, uint32_t toggle) {
    const uint32_t old = f->state;
    f->state = toggle ^ (set | (f->state & ~clear));
    FrContentStateChanged(f, old, f->state);
}

FrameId FrameGetParent(FrameId frame) {
    Frame* f = FrameFromId(frame);
    return f->parent ? f->parent->id : 0;
}

namespace {
// Sets (value 0) or clears a state bit and tells the frame only when the bit changed;
// answers the previous setting, 1 when the bit was clear.
uint32_t SwitchStateBit(FrameId frame, uint32_t bit, uint32_t msg, uint32_t value) {
    Frame* f = FrameFromId(frame);
    uint32_t previous = (f->state & bit) ? 0 : 1;
    if (previous == (value ? 1u : 0u)) return previous;
    FrameChangeState(frame, value ? 0 : bit, value ? bit : 0, 0);
    FrameHandlerSend(frame, msg, reinterpret_cast<void*>(uintptr_t{value}), nullptr);
    return previous;
}
}  // namespace

uint32_t FrameShow(FrameId frame, uint32_t show) {
    uint32_t result = SwitchStateBit(frame, FrameStateHidden, FrameMsgShow, show);
    FrMouseInvalidate();
    if (!show && FrameIsValid(frame)) FrKeyFrameHidden(frame);
    return result;
}

uint32_t FrameEnable(FrameId frame, uint32_t enable) {
    uint32_t result = SwitchStateBit(frame, FrameStateInputOff, FrameMsgEnable, enable);
    if (!enable && FrameIsValid(frame)) FrKeyFrameDisabled(frame);
    if (!enable && FrameIsValid(frame)) FrMouseFrameDisabled(frame);
    return result;
}

uint32_t FrameIsEnabled(FrameId frame) { return (FrameFromId(frame)->state & FrameStateInputOff) ? 0 : 1; }
uint32_t FrameIsVisible(FrameId frame) { return (FrameFromId(frame)->state & FrameStateHidden) ? 0 : 1; }

uint32_t FrameIsEnabledInTree(FrameId frame) {
    for (Frame* f = FrameFromId(frame); f; f = f->parent) {
        if (f->state & FrameStateInputOff) return 0;
        if (f->style & FrameStyleTopLevel) break;
    }
    return 1;
}

uint32_t FrameIsShownInTree(FrameId frame) {
    for (Frame* f = FrameFromId(frame); f; f = f->parent)
        if (f->state & FrameStateExcluded) return 0;
    return 1;
}

uint32_t FrameTestStyle(FrameId frame, uint32_t mask) { return FrameFromId(frame)->style & mask; }

void FrameSetHideWithUi(FrameId frame, uint32_t on) {
    FrameChangeState(frame, on ? FrameStateHideWithUi : 0, on ? 0 : FrameStateHideWithUi, 0);
}

void FrameSetCacheDraw(FrameId frame, uint32_t on) {
    FrameChangeState(frame, on ? 0 : FrameStateNoCacheDraw, on ? FrameStateNoCacheDraw : 0, 0);
}

void FrMoveRole(FrameId* slot, FrameId frame, uint32_t stateBit, uint32_t msg) {
    if (*slot == frame) return;
    FrameId old = *slot;
    *slot = 0;
    if (Frame* o = FrLookupId(old)) {
        o->state &= ~stateBit;
        uint32_t lost = 0;
        FrameHandlerSend(old, msg, &lost, nullptr);
        if (*slot != 0) return;
    }
    Frame* f = FrLookupId(frame);
    if (!f) return;
    *slot = frame;
    f->state |= stateBit;
    uint32_t gained = 1;
    FrameHandlerSend(frame, msg, &gained, nullptr);
}
