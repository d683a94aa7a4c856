/*
 * Decides which frames hear of pointer events. An entry point stores the event in the one shared
 * MouseGlobals, lets HitTest look for a frame that accepts the wanted kind, then moves the roles
 * (pointer, hover, drop target, capture holders) or sends messages, and hands title and border
 * work to the non-client module. Handlers may destroy frames or call back in, so roles are kept as
 * ids and looked up again after a send. Changes between events only set a flag, and
 * FrMouseFrameTime then replays the last pointer record.
 */
#include "frame/mouse/frmouse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/core/edassert.h"
#include "frame/api/frame_internal.h"
#include "frame/cache/frcache.h"
#include "frame/cursor/frcursor.h"
#include "frame/key/frkey.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/relation/frrelation.h"
#include "frame/rect/frrect.h"
#include "frame/tip/frtip.h"

namespace {

struct Capture { uint32_t button; FrameId frame; };

struct MouseGlobals {
    // Infinite coordinates mean no position yet: HitTest finds nothing until a real event has come
    // in.
    FrPointer last{0, 0, INFINITY, INFINITY, 0, 0};
    bool reevaluate = false;
    FrameId pointer = 0, hover = 0, popup = 0;
    std::vector<Capture> captures;
    FrameId dragSource = 0, dragTarget = 0;
    uint32_t dragButton = 0, dragFlags = 0, dragValue = 0;
    // Points into dragCopy when the data was copied, otherwise at the caller's own memory, which
    // must then outlive the drag.
    const void* dragData = nullptr;
    std::vector<uint8_t> dragCopy;
    uint32_t dragResult = 0;
};

// Asked for by every frame made and released: outside a function, so that no first-use
// guard stands in front. No frame is made before main.
MouseGlobals gMouse;
[[gnu::always_inline]] inline MouseGlobals& M() { return gMouse; }

Frame* Alive(FrameId id) { return id && FrameIsValid(id) ? FrameFromId(id) : nullptr; }

// A frame taking one of this module's roles: its release will ask this module.
void Mark(FrameId id) {
    if (Frame* f = Alive(id)) f->hooks |= FrHookMouse;
}

bool Disabled(const Frame* f) { return !FrameIsEnabledInTree(f->id); }

struct Hit { FrameId frame = 0; uint32_t code = 0; };

// A frame whose hit-test handlers destroyed it is no hit.
Hit Survived(Hit hit) { return Alive(hit.frame) ? hit : Hit{}; }

// Finds the frontmost frame that has all the requested kind bits and gives a nonzero hit code.
// Screen fractions are scaled first: 0.5 on a screen 1600 wide is 800.
Hit HitTest(uint32_t kinds, const FrPointer& p) {
    if (std::isinf(p.x) || std::isinf(p.y)) return {};
    float sw, sh;
    FrGetScreenSize(&sw, &sh);
    float x = p.x * sw, y = p.y * sh;
    // The draw cache's order list, scanned from the front over the cache's hit entries,
    // which frames whose handlers ignore hit tests never leave. A handler may change the
    // tree: from the first frame that asks its handlers on, the scan runs over a copy
    // of the ids that are left.
    uint32_t count = 0;
    const FrCacheHitEntry* hits = FrCacheGetHitOrder(&count);
    const FrameId* order = FrCacheGetOrder(&count);
    size_t i = count;
    while (i-- > 0) {
        const FrCacheHitEntry& e = hits[i];
        if ((e.kinds & kinds) == kinds) {
            // Leaving here keeps i on this entry, so the copy below ends with it and the second
            // loop asks it first.
            if (!(e.flags & FrCacheHitByRect)) break;
            if (x >= e.outer[0] && x < e.outer[2] && y >= e.outer[1] && y < e.outer[3]) {
                const FrameId id = order[i];
                if (uint32_t code = FrameHitTest(id, x, y)) return Survived({id, code});
            }
        }
        // A modal frame is tested itself, then ends the search: nothing behind it can be hit.
        if (e.flags & FrCacheHitModal) return {};
    }
    if (i == size_t(-1)) return {};
    const std::vector<FrameId> ids(order, order + i + 1);
    const FrameId root = FrRootId();
    for (i = ids.size(); i-- > 0;) {
        // The root spans the screen and takes no mouse.
        if (ids[i] == root) continue;
        Frame* f = Alive(ids[i]);
        if (!f) continue;
        // Read before the hit test, whose handlers may destroy the frame and leave f dangling.
        bool modal = f->style & FrameStyleModal;
        if ((f->mouseKinds & kinds) == kinds) {
            if (uint32_t code = FrameHitTest(ids[i], x, y)) return Survived({ids[i], code});
        }
        if (modal) break;
    }
    return {};
}

void ClientPoint(Frame* f, const FrPointer& p, float* x, float* y) {
    float sw, sh;
    FrGetScreenSize(&sw, &sh);
    *x = p.x * sw - f->client[0];
    *y = p.y * sh - f->client[1];
    // This style wants -1..1: 50 units into a client 200 wide gives 2 * 50 / 200 - 1 = -0.5. An
    // empty client gives 0 instead of a division by zero.
    if (f->style & FrameStyleCustomDraw) {
        float w = f->client[2] - f->client[0], h = f->client[3] - f->client[1];
        *x = w > 0 ? 2 * *x / w - 1 : 0;
        *y = h > 0 ? 2 * *y / h - 1 : 0;
    }
}

void SendMouse(FrameId frame, uint32_t msg, const FrPointer& p, uint32_t button, bool inside) {
    Frame* f = Alive(frame);
    if (!f) return;
    FrMouseMsg m{button, p.flags & 1, 0, 0, inside ? 1u : 0u, f->mouseHeld, p.word};
    ClientPoint(f, p, &m.x, &m.y);
    FrameHandlerSend(frame, msg, &m, nullptr);
}

void SendDrag(FrameId frame, uint32_t msg, uintptr_t result) {
    auto& g = M();
    Frame* f = Alive(frame);
    if (!f) return;
    FrDragMsg m{0, 0, g.dragValue, g.dragData, result, g.last.word, g.last.flags & 1};
    ClientPoint(f, g.last, &m.x, &m.y);
    FrameHandlerSend(frame, msg, &m, nullptr);
}

void SetHover(FrameId frame) {
    auto& g = M();
    if (g.hover == frame) return;
    FrameId old = g.hover;
    Mark(frame);
    FrMoveRole(&g.hover, frame, FrameStateHover, FrameMsgHover);
    // g.hover is read again because handlers may have run during the move, and an old frame that
    // is gone is reported as 0.
    FrameId note[2] = {g.hover, Alive(old) ? old : 0};
    FrNotifyDispatch(FrNotifyHover, note, nullptr);
    FrCursorSelect(g.hover);
}

void SetTarget(FrameId frame) {
    Mark(frame);
    FrMoveRole(&M().dragTarget, frame, FrameStateDropTarget, FrameMsgDropHover);
}

void FinishDrag() {
    auto& g = M();
    if (!g.dragSource) return;
    FrameId source = g.dragSource;
    // Cleared before the source hears of the end, so a handler that cancels the drag again returns
    // at once instead of recursing.
    g.dragSource = 0;
    SendDrag(source, FrameMsgDragEnded, g.dragResult);
    // Must follow the message above, whose data pointer may lead into this buffer.
    g.dragCopy.clear();
    g.dragData = nullptr;
    FrCursorFrameClose();
    SetTarget(0);
    g.reevaluate = true;
}

void DragMove() {
    auto& g = M();
    Hit hit = HitTest(FrMouseDrop, g.last);
    FrTipSetOwner(hit.frame);
    Frame* f = Alive(hit.frame);
    FrameId target = (f && !Disabled(f)) ? hit.frame : 0;
    SetTarget(target);
    // Starts at 0 on each move, so without a target, or with one that writes nothing, the source
    // is told 0.
    g.dragResult = 0;
    if (g.dragTarget) SendDrag(g.dragTarget, FrameMsgDraggedOver, reinterpret_cast<uintptr_t>(&g.dragResult));
    SendDrag(g.dragSource, FrameMsgDragMoved, g.dragResult);
}

// True when the button event ended the drag.
bool DragEndTest(const FrPointer& p) {
    auto& g = M();
    if (!g.dragSource) return false;
    bool held = p.held & (1u << g.dragButton);
    // Bit 0 of the flags picks what ends the drag. Clear, it lasts while the button is held and
    // ends once it is up. Set, it lasts while the button is up and ends at the next press. With
    // dragButton 0, held = 1 continues the first kind and ends the second.
    if (bool(g.dragFlags & 1) == !held) return false;
    g.dragResult = 0;
    if (g.dragTarget) {
        SendDrag(g.dragTarget, FrameMsgDraggedOver, reinterpret_cast<uintptr_t>(&g.dragResult));
        // The target gets the drop only if it has just answered with a nonzero word. Its drop
        // handler may change that word again before FinishDrag gives it to the source.
        if (g.dragResult && Alive(g.dragTarget))
            SendDrag(g.dragTarget, FrameMsgDropped, reinterpret_cast<uintptr_t>(&g.dragResult));
    }
    FinishDrag();
    return true;
}

void UpdateRoles(const Hit& hit) {
    auto& g = M();
    Frame* f = Alive(hit.frame);
    FrameId frame = (f && !Disabled(f)) ? hit.frame : 0;
    Mark(frame);
    g.pointer = frame;
    FrNonclientPointerFrame(frame, g.last.word);
    // The frame let go of may have closed the new one as it heard of it.
    if (!Alive(frame)) {
        if (g.pointer == frame) g.pointer = 0;
        frame = 0;
    }
    // Only hit code 1 gives hover. With another code the frame is still the pointer frame, so the
    // non-client module keeps working on it.
    SetHover(hit.code == 1 ? frame : 0);
}

void DropCaptures(FrameId frame, const FrPointer& p) {
    auto& g = M();
    // Asked for every frame released: almost always no button is held.
    if (g.captures.empty()) return;
    // Entries are taken out first and messages sent afterwards, because a handler may change
    // g.captures.
    std::vector<uint32_t> buttons;
    for (size_t i = 0; i < g.captures.size();) {
        if (g.captures[i].frame == frame) {
            buttons.push_back(g.captures[i].button);
            g.captures.erase(g.captures.begin() + ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    for (uint32_t b : buttons) {
        if (Frame* f = Alive(frame)) f->mouseHeld &= ~(1u << b);
        SendMouse(frame, FrameMsgButtonUp, p, b, false);
    }
}

// Takes a released or disabled frame out of its roles, popup excepted, and sends the releases it
// is still owed. The flag set at the end makes the next FrMouseFrameTime look for what now lies
// under the pointer.
void ClearRoles(FrameId frame) {
    auto& g = M();
    DropCaptures(frame, g.last);
    if (g.dragSource == frame) FinishDrag();
    if (g.dragTarget == frame) g.dragTarget = 0;
    if (g.hover == frame) {
        g.hover = 0;
        FrCursorSelect(0);
    }
    if (g.pointer == frame) {
        g.pointer = 0;
        FrNonclientPointerFrame(0, g.last.word);
    }
    g.reevaluate = true;
}

}  // namespace

uint32_t FrameSetMouseFlags(FrameId frame, uint32_t set, uint32_t mask) {
    Frame* f = FrameFromId(frame);
    // With kinds 17, set 32 and mask 16 this gives 32 | (17 & ~16) = 33. Bits in set are added
    // even when mask lacks them.
    f->mouseKinds = set | (f->mouseKinds & ~mask);
    FrHitDataChanged();
    return f->mouseKinds;
}

uint32_t FrameIsMouseOver(FrameId frame) { return (FrameFromId(frame)->state & FrameStateHover) ? 1 : 0; }

FrameId FrGetHoverFrame() { return M().hover; }

FrameId FrGetPopupFrame() { return M().popup; }

uint32_t FrIsDragging() { return M().dragSource ? 1 : 0; }

void FrameBeginDrag(FrameId frame, uint32_t button, uint32_t flags, uint32_t value, const void* data, uint32_t size) {
    FrameFromId(frame);
    auto& g = M();
    if (g.dragSource) FinishDrag();
    Mark(frame);
    g.dragSource = frame;
    g.dragButton = button;
    g.dragFlags = flags;
    g.dragValue = value;
    if (size > 0 && data) {
        auto* bytes = static_cast<const uint8_t*>(data);
        g.dragCopy.assign(bytes, bytes + size);
        g.dragData = g.dragCopy.data();
    } else {
        g.dragData = data;
    }
    // Stands until the first move resets it: a drag cancelled by a handler that SetHover runs
    // reports this value, not 0.
    g.dragResult = 0xFFFFFFFFu;
    SetHover(frame);
    FrMouseOnMove(g.last);
}

void FrCancelDrag() { FinishDrag(); }

void FrMouseOnMove(const FrPointer& p) {
    auto& g = M();
    FrCursorOnPointer(p.x, p.y);
    g.last = p;
    // Cleared before handlers run, so a request they make during this move survives until the next
    // FrMouseFrameTime.
    g.reevaluate = false;
    if (g.dragSource) {
        DragMove();
        return;
    }
    Hit hit = HitTest(FrMouseHover, p);
    FrTipSetOwner(hit.frame);
    if (Frame* f = Alive(hit.frame); f && Disabled(f)) hit = {};
    // While a button is held the pointer and hover roles stay as they are, and only capture
    // holders get the move. They are gathered first, once per frame, because a handler may change
    // g.captures.
    if (p.held) {
        std::vector<FrameId> holders;
        for (const Capture& c : g.captures)
            if ((p.held & (1u << c.button)) && std::find(holders.begin(), holders.end(), c.frame) == holders.end())
                holders.push_back(c.frame);
        for (FrameId h : holders) SendMouse(h, FrameMsgPointerMoved, p, p.button, h == hit.frame);
    } else {
        UpdateRoles(hit);
        if (g.hover) SendMouse(g.hover, FrameMsgPointerMoved, p, p.button, true);
    }
    if (g.pointer) FrNonclientMove(hit.frame == g.pointer ? hit.code : 0, p);
}

void FrMouseOnButtonDown(const FrPointer& p) {
    auto& g = M();
    if (p.button == 3 || p.button == 4) {
        FrKeyOnDown(p.button + 107, 0, p.word);
        return;
    }
    if (p.button > 4) return;
    g.last = p;
    if (DragEndTest(p)) return;
    const uint32_t kinds[3] = {FrMouseLeft, FrMouseMiddle, FrMouseRight};
    // This hit serves activation, the popup test and the non-client press. The capture below goes
    // to the hover frame instead, and the two can differ.
    Hit hit = HitTest(kinds[p.button], p);
    if (hit.frame) FrameActivate(hit.frame);
    if (!Alive(hit.frame)) hit = {};
    if (Frame* popup = Alive(g.popup)) {
        Frame* h = Alive(hit.frame);
        bool inside = false;
        for (Frame* a = h; a; a = a->parent)
            if (a == popup) inside = true;
        if (!inside && h != popup->parent) FrameDestroy(g.popup);
    }
    // True when no other button is down: button 2 alone gives held = 4 = 1 << 2. A further button
    // leaves the roles where the first one put them.
    if (p.held == (1u << p.button)) {
        // As when the pointer moves: only frames that hover become the hover frame.
        Hit hover = HitTest(FrMouseHover, p);
        if (Frame* f = Alive(hover.frame); f && Disabled(f)) hover = {};
        UpdateRoles(hover);
    }
    FrameId target = g.hover;
    if (Frame* f = Alive(target)) {
        // Recorded before the message goes out, so that if the handler gets the frame disabled,
        // DropCaptures finds the entry and undoes the press.
        g.captures.push_back({p.button, target});
        f->mouseHeld |= 1u << p.button;
        SendMouse(target, FrameMsgButtonDown, p, p.button, true);
        if (Frame* still = Alive(target)) {
            FrMouseMsg m{p.button, p.flags & 1, 0, 0, 1, still->mouseHeld, p.word};
            ClientPoint(still, p, &m.x, &m.y);
            FrameNotifyParentInternal(target, FrameNotifyMouseDown, &m, nullptr);
        }
    }
    if (g.pointer) FrNonclientPress(hit.frame == g.pointer ? hit.code : 0, p);
}

void FrMouseOnButtonUp(const FrPointer& p) {
    auto& g = M();
    if (p.button == 3 || p.button == 4) {
        FrKeyOnUp(p.button + 107, 0, p.word);
        return;
    }
    if (p.button > 4) return;
    g.last = p;
    // Unlike on a press, the result is ignored: a release that ended a drag must still clear its
    // captures and reach their holders.
    DragEndTest(p);
    const uint32_t kinds[3] = {FrMouseLeft, FrMouseMiddle, FrMouseRight};
    Hit hit = HitTest(kinds[p.button], p);
    if (g.pointer) FrNonclientRelease(hit.frame == g.pointer ? hit.code : 0, p);
    std::vector<FrameId> holders;
    for (size_t i = 0; i < g.captures.size();) {
        if (g.captures[i].button == p.button) {
            holders.push_back(g.captures[i].frame);
            g.captures.erase(g.captures.begin() + ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    for (FrameId h : holders) {
        if (Frame* f = Alive(h)) f->mouseHeld &= ~(1u << p.button);
        SendMouse(h, FrameMsgButtonUp, p, p.button, h == hit.frame);
    }
}

void FrMouseOnRelative(const FrPointer& p) {
    auto& g = M();
    ED_ASSERT(p.held != 0);
    std::vector<FrameId> holders;
    for (const Capture& c : g.captures)
        if ((p.held & (1u << c.button)) && std::find(holders.begin(), holders.end(), c.frame) == holders.end())
            holders.push_back(c.frame);
    for (FrameId h : holders) {
        Frame* f = Alive(h);
        if (!f) continue;
        FrMouseMsg m{p.button, p.flags & 1, p.x, p.y, h == g.hover ? 1u : 0u, f->mouseHeld, p.word};
        FrameHandlerSend(h, FrameMsgRelativeMotion, &m, nullptr);
    }
}

void FrMouseOnWheel(const FrPointer& p) {
    Hit hit = HitTest(FrMouseWheel, p);
    // A disabled frame under the pointer swallows the wheel; it is not offered to the frame
    // behind.
    if (Frame* f = Alive(hit.frame); f && !Disabled(f)) SendMouse(hit.frame, FrameMsgWheel, p, p.button, true);
}

// Lets go of hover only: captures and a running drag go on while the pointer is away.
void FrMouseOnLeave() { SetHover(0); }

void FrMouseFrameTime() {
    if (M().reevaluate) FrMouseOnMove(M().last);
}

uint32_t FrMouseEscape() {
    auto& g = M();
    if (g.dragSource) {
        FinishDrag();
        return 1;
    }
    if (g.popup && Alive(g.popup)) {
        FrameDestroy(g.popup);
        return 1;
    }
    return 0;
}

void FrMouseFrameInstalled(FrameId frame, uint32_t style) {
    auto& g = M();
    g.reevaluate = true;
    if (!(style & FrameStylePopup)) return;
    Frame* f = FrameFromId(frame);
    if (Frame* old = Alive(g.popup)) {
        // A popup opened inside the current one keeps it open, otherwise the current one is
        // destroyed.
        bool contains = false;
        for (Frame* a = f; a; a = a->parent)
            if (a == old) contains = true;
        if (!contains) FrameDestroy(g.popup);
    }
    // Destroying the old popup may have taken the new frame with it, so f is touched only after
    // this check.
    if (Alive(frame) == f) {
        f->hooks |= FrHookMouse;
        g.popup = frame;
    }
}

void FrMouseFrameReleased(FrameId frame) {
    auto& g = M();
    ClearRoles(frame);
    if (g.popup == frame) {
        g.popup = 0;
        // The role falls back to the nearest popup around the released one, so the frame's id and
        // parent link must still work here.
        for (Frame* a = FrameFromId(frame)->parent; a; a = a->parent)
            if (a->style & FrameStylePopup) {
                a->hooks |= FrHookMouse;
                g.popup = a->id;
                break;
            }
    }
}

void FrMouseFrameDisabled(FrameId frame) { ClearRoles(frame); }

void FrMouseInvalidate() { M().reevaluate = true; }

void FrMouseReset() {
    auto& g = M();
    // Roles are dropped in silence: no button release or drag end is sent.
    g = MouseGlobals{};
    FrNonclientReset();
    FrTipReset();
}
