/*
 * Gives controls their default behaviour: Tab and Shift+Tab move the focus within the nearest
 * enclosing tab group, and a press with the main button focuses a tab stop. CtlDefProc serves the
 * single control and CtlDefGroupProc the group, which hands focus on to its first willing child
 * and shows or hides its descendants with itself. Both find the next candidate with Walk, which
 * repeats Step until a frame takes the focus. The rest are thin senders for numbered messages and
 * the cookie counter for text requests.
 */
#include "frame/ctldef/ctldef.h"

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/paint/frpaint.h"
#include "frame/relation/frrelation.h"

namespace {

// Frame 0 counts as no group, so callers may pass a missing parent.
bool IsGroup(FrameId frame) { return frame && FrameHasHandler(frame, &CtlDefGroupProc); }

FrameId GroupOf(FrameId frame) {
    // Starts at the parent, so a group frame does not count as being inside itself.
    for (FrameId p = FrameGetParent(frame); p; p = FrameGetParent(p))
        if (IsGroup(p)) return p;
    return 0;
}

// The first frame of a subtree in the walk's order: children come before their frame.
FrameId Deepest(FrameId frame, bool backward) {
    const uint32_t rel = backward ? FrRelCreatedLast : FrRelCreatedFirst;
    // Goes down one generation per round: `frame` is replaced before the next child is asked for.
    for (FrameId c = FrameGetRelative(frame, rel, 0); c; c = FrameGetRelative(frame, rel, 0)) frame = c;
    return frame;
}

// The frame after `frame` in the walk; a tab group wraps to its first (last) child
// instead of being visited itself.
FrameId Step(FrameId frame, bool backward) {
    const FrameId parent = FrameGetParent(frame);
    if (!parent) return 0;
    // In a group with children A (holding a1, a2) and B, the forward order is a1, a2, A, B and the
    // backward order B, a2, a1, A. A parent follows its children both ways, so backward is not the
    // exact reverse.
    const FrameId sibling = FrameGetRelative(parent, backward ? FrRelCreatedPrev : FrRelCreatedNext, frame);
    if (sibling) return Deepest(sibling, backward);
    if (IsGroup(parent)) {
        return Deepest(FrameGetRelative(parent, backward ? FrRelCreatedLast : FrRelCreatedFirst, 0), backward);
    }
    // All children are done, so the parent itself is next.
    return parent;
}

// Offers focus to each candidate from `first` on until one takes it; ends where it
// began or at `stop`.
FrameId Walk(FrameId first, FrameId stop, bool backward) {
    for (FrameId f = first; f && f != stop;) {
        // A frame may refuse the focus even when it is a tab stop; the walk then goes on to the
        // next one.
        if (CtlDefIsTabStop(f) && FrameSetFocus(f)) return f;
        f = Step(f, backward);
        // Needed when `stop` is 0: reaching the first candidate again means a full lap without
        // success.
        if (f == first) break;
    }
    return 0;
}

bool FocusInside(FrameId group) {
    // No focus at all counts as outside.
    const FrameId focus = FrameGetFocus();
    return focus && FrameIsDescendant(group, focus);
}

// Shows or hides the group's descendants with it; top-level frames keep their own state.
void ShowDescendants(FrameId frame, uint32_t show) {
    for (FrameId c = FrameGetRelative(frame, FrRelCreatedFirst, 0); c;) {
        // Read before FrameShow, whose handlers may destroy `c`; the validity test below is there
        // for the same reason.
        const FrameId next = FrameGetRelative(frame, FrRelCreatedNext, c);
        if (!FrameTestStyle(c, FrameStyleTopLevel)) {
            FrameShow(c, show);
            if (FrameIsValid(c)) ShowDescendants(c, show);
        }
        c = next;
    }
}

// The last cookie handed out; 0 until the first request.
uint32_t g_cookie = 0;

// The value is carried in the pointer itself, so small numbers need no storage.
void Send(FrameId frame, uint32_t msg, uintptr_t value) {
    FrameSendMsg(frame, msg, reinterpret_cast<void*>(value), nullptr);
}

uint32_t Query(FrameId frame, uint32_t msg) {
    // Stays 0 when no handler writes an answer, so callers cannot tell that from a real 0.
    uint32_t value = 0;
    FrameSendMsg(frame, msg, nullptr, &value);
    return value;
}

}  // namespace

// Having the style is not enough: the frame must run CtlDefProc and be shown and enabled along
// with its parents.
bool CtlDefIsTabStop(FrameId frame) {
    return FrameHasHandler(frame, &CtlDefProc) && FrameTestStyle(frame, CtlStyleTabStop) &&
           FrameIsShownInTree(frame) && FrameIsEnabledInTree(frame);
}

FrameId CtlDefFocusNext(FrameId from, bool backward) {
    if (!GroupOf(from)) return 0;
    // `from` is the stop frame, so it is not offered the focus again. When no other frame takes it
    // the result is 0.
    return Walk(Step(from, backward), from, backward);
}

FrameId CtlDefFocusFirst(FrameId group) {
    const FrameId first = FrameGetRelative(group, FrRelCreatedFirst, 0);
    // Starts at the innermost first child, since children come before their parent in the walk. An
    // empty group gives 0.
    return first ? Walk(Deepest(first, false), 0, false) : 0;
}

uint32_t CtlDefProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgPaint:
            // Ends the frame's own paint request here so that FrSolidPaintProc, the base, does not
            // receive it; other values of value0 go on to it.
            if (static_cast<const FramePaintMsg*>(arg)->value0 == 0) return 0;
            break;
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &FrSolidPaintProc;
            return 0;
        case FrameMsgKeyDown: {
            const auto* key = static_cast<const FrKeyMsg*>(arg);
            if (key->code != FrKeyTab || !GroupOf(msg->frame)) break;
            // Tab with other modifiers moves nothing, yet inside a group it is still reported as
            // used.
            if (key->modifiers == 0) CtlDefFocusNext(msg->frame, false);
            else if (key->modifiers == FrModShift) CtlDefFocusNext(msg->frame, true);
            return 1;
        }
        case FrameMsgButtonDown:
            if (static_cast<const FrMouseMsg*>(arg)->button == 0 && FrameTestStyle(msg->frame, CtlStyleTabStop))
                FrameSetFocus(msg->frame);
            break;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t CtlDefGroupProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId group = msg->frame;
    switch (msg->msg) {
        case FrameMsgActivate:
            // The argument is a flag held in the pointer. Focus already inside the group is left
            // where it is.
            if (reinterpret_cast<uintptr_t>(arg) && !FocusInside(group)) CtlDefFocusFirst(group);
            break;
        case FrameMsgShow:
            ShowDescendants(group, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg)));
            break;
        case FrameMsgFocus:
            // A group passes the focus on instead of keeping it. If no child takes it and the
            // group still has it, the focus is cleared.
            if (*static_cast<const uint32_t*>(arg) == 1 && !CtlDefFocusFirst(group) && FrameHasFocus(group))
                FrameSetFocus(0);
            break;
        case FrameMsgButtonDown:
            if (!FocusInside(group)) CtlDefFocusFirst(group);
            break;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

// Turns a button press into notification 7, hover into 6 and a finished drag into 8, passing `arg`
// along unchanged. Returns 1 when it sent one, so a caller can tell whether the message was one of
// these.
uint32_t CtlNotifyPointer(const FrameMsg* msg, void* arg) {
    uint32_t code = 0;
    if (msg->msg == FrameMsgButtonDown) code = 7;
    if (msg->msg == FrameMsgHover) code = 6;
    if (msg->msg == FrameMsgDragEnded) code = 8;
    if (code) FrameNotifyParent(msg->frame, code, arg, nullptr);
    return code ? 1 : 0;
}

// The const is cast away only because messages carry a plain void pointer; a receiver must treat
// the text as read-only.
void CtlSendText(FrameId frame, uint32_t msg, const char16_t* text) {
    ED_ASSERT(text);
    FrameSendMsg(frame, msg, const_cast<char16_t*>(text), nullptr);
}

uint32_t CtlNextCookie() {
    // Skips 0 when the counter wraps, so after 0xFFFFFFFF comes 1 and no request carries 0.
    if (++g_cookie == 0) ++g_cookie;
    return g_cookie;
}

// What a number means is up to the receiving class. Sent to a button, 65 with a value other than 0
// checks it, and 68 sets its image cell.
void CtlSendMsg64(FrameId frame) { Send(frame, 64, 0); }
void CtlSendMsg65(FrameId frame, uintptr_t value) { Send(frame, 65, value); }
void CtlSendMsg66(FrameId frame, uintptr_t value) { Send(frame, 66, value); }
void CtlSendMsg67(FrameId frame, uintptr_t value) { Send(frame, 67, value); }
void CtlSendMsg68(FrameId frame, uintptr_t value) { Send(frame, 68, value); }
void CtlSendMsg69(FrameId frame, uintptr_t value) { Send(frame, 69, value); }
void CtlSendMsg70(FrameId frame, uintptr_t value) { Send(frame, 70, value); }
void CtlSendMsg71(FrameId frame, uintptr_t value) { Send(frame, 71, value); }
void CtlSendMsg72(FrameId frame, uintptr_t value) { Send(frame, 72, value); }
void CtlSendMsg73(FrameId frame, uintptr_t value) { Send(frame, 73, value); }
void CtlSendMsg74(FrameId frame) { Send(frame, 74, 0); }
void CtlSendMsg75(FrameId frame, uintptr_t value) { Send(frame, 75, value); }
void CtlSendMsg76(FrameId frame, uintptr_t value) { Send(frame, 76, value); }
void CtlSendMsg78(FrameId frame, uintptr_t value) { Send(frame, 78, value); }
void CtlSendMsg80(FrameId frame) { Send(frame, 80, 0); }
void CtlSendMsg82(FrameId frame, uintptr_t value) { Send(frame, 82, value); }
// These send a real message with a null argument, so the class matters: a button answers 66 and
// 67, but 64 would click it and 65 would uncheck it.
uint32_t CtlQueryMsg64(FrameId frame) { return Query(frame, 64); }
uint32_t CtlQueryMsg65(FrameId frame) { return Query(frame, 65); }
uint32_t CtlQueryMsg66(FrameId frame) { return Query(frame, 66); }
uint32_t CtlQueryMsg67(FrameId frame) { return Query(frame, 67); }

void CtlSendPairMsg65(FrameId frame, uintptr_t a, uintptr_t b, void* out) {
    // The pair lives on this stack frame, so the receiver has to copy what it wants to keep.
    uintptr_t pair[2] = {a, b};
    FrameSendMsg(frame, 65, pair, out);
}

// The receiver decides what it writes, so `out` must point to storage of the type that class uses
// for 66; a button writes a uint32_t.
void CtlSendOutMsg66(FrameId frame, void* out) {
    ED_ASSERT(out);
    FrameSendMsg(frame, 66, nullptr, out);
}

void CtlSendOutMsg67(FrameId frame, void* out) {
    ED_ASSERT(out);
    FrameSendMsg(frame, 67, nullptr, out);
}
