/*
 * One Button record per frame holds all the state here: attach creates it, each later message
 * looks it up, detach frees it. Input messages reach Click, which changes the checked bit and then
 * tells the parent, while state changes only mark the frame or some layers invalid. Drawing
 * happens later, when the engine asks for a paint or a layer build and BuildLayers fills layers 4
 * and 6. An encoded text arrives in two steps, a request and a later decoded message, and its
 * mnemonic key is bound only at the second; a literal text does both at once.
 */
#include "frame/ctlbtn/ctlbtn.h"

#include <algorithm>
#include <string>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlsource/ctlsource.h"
#include "frame/font/frfont.h"
#include "frame/imagelist/frimagelist.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/start/frstart.h"
#include "frame/text/frtext.h"
#include "frame/timer/frtimer.h"

namespace {

// Bits of Button::state. kChecked has to stay 1, because the masked value is handed out directly
// as a 0 or 1 answer and as the box's paint value.
constexpr uint32_t kChecked = 1, kFlashPhase = 2, kPressed = 4;
constexpr uint32_t kBoxLayer = 4, kTextLayer = 6, kButtonAllLayers = 0x3FF;
constexpr uint32_t kEnter = 20, kSpace = 21, kPadEnter = 105;

// Owned by the frame from attach to detach. `list` is the button's own duplicate of the caller's
// handle, so it is closed when replaced and at detach.
struct Button {
    uint32_t state = 0;
    CtlSourceText text;
    HFrameImageList list = 0;
    uint32_t cell = 0;
    float flash = 0;            // seconds; 0 not flashing
    uint32_t mnemonic = 0;      // the key bound for it, 0 none
};


// The no-box style wins over both the check and the radio style: such a button still toggles but
// is laid out like a plain one.
bool HasBox(uint32_t style) {
    return (style & (CtlBtnStyleCheck | CtlBtnStyleRadio)) && !(style & CtlBtnStyleNoBox);
}

// Tells whether a sibling runs CtlBtnProc; the first one that does not ends a radio group, even
// without a group-start style.
bool IsButton(FrameId frame) { return FrameHasHandler(frame, &CtlBtnProc) != 0; }

// Removes the same two registrations that Bind makes, so their flags must stay in step. Clearing
// the field makes a second call do nothing.
void Unbind(FrameId frame, Button& b) {
    if (!b.mnemonic) return;
    FrameUnregisterKey(frame, b.mnemonic, 0);
    FrameUnregisterKey(frame, b.mnemonic, FrKeyPreferred | FrKeyAlt);
    b.mnemonic = 0;
}

// Reads the text now shown, so it belongs after the new text is in place. It overwrites
// `mnemonic`, so the old key must have been unbound before.
void Bind(FrameId frame, Button& b) {
    b.mnemonic = CtlBtnMnemonicKey(b.text.Shown());
    if (!b.mnemonic) return;
    FrameRegisterKey(frame, b.mnemonic, 0);
    FrameRegisterKey(frame, b.mnemonic, FrKeyPreferred | FrKeyAlt);
}

// The old key goes away at once, but the new one waits for FrameMsgTextDecoded, since the mnemonic
// is found in the decoded text. Each request carries a fresh cookie.
void DecodeButtonText(FrameId frame, Button& b, const char16_t* encoded) {
    Unbind(frame, b);
    b.text.SetEncoded(frame, encoded, CtlNextCookie());
}

// Changes the bit and redraws, but tells no parent; Click does that. Siblings unchecked by
// UncheckGroup therefore send no notification.
void SetChecked(FrameId frame, Button& b, bool on) {
    const uint32_t state = on ? (b.state | kChecked) : (b.state & ~kChecked);
    if (state == b.state) return;
    b.state = state;
    FrameInvalidate(frame);
}

// Unchecks radio buttons among the siblings that belong to the same group.
void UncheckGroup(FrameId frame) {
    // Example with radio buttons A (group start), B, C, D (group start): from C the backward walk
    // unchecks B and A and stops, and the forward walk stops at D without touching it.
    const FrameId parent = FrameGetParent(frame);
    if (!parent) return;
    // A frame that starts a group has no members before it, so only the forward walk applies.
    if (!FrameTestStyle(frame, CtlBtnStyleGroupStart)) {
        for (FrameId s = FrameGetRelative(parent, FrRelCreatedPrev, frame); s && IsButton(s);
             s = FrameGetRelative(parent, FrRelCreatedPrev, s)) {
            // The null argument means unchecked. The group-start test comes after this line
            // because the starting button is itself a member.
            if (FrameTestStyle(s, CtlBtnStyleRadio)) FrameSendMsg(s, CtlMsgBtnSetChecked, nullptr, nullptr);
            if (FrameTestStyle(s, CtlBtnStyleGroupStart)) break;
        }
    }
    // Going forward, a group start belongs to the next group, so it is tested before the message
    // is sent.
    for (FrameId s = FrameGetRelative(parent, FrRelCreatedNext, frame);
         s && IsButton(s) && !FrameTestStyle(s, CtlBtnStyleGroupStart);
         s = FrameGetRelative(parent, FrRelCreatedNext, s)) {
        if (FrameTestStyle(s, CtlBtnStyleRadio)) FrameSendMsg(s, CtlMsgBtnSetChecked, nullptr, nullptr);
    }
}

// Shared by mouse, keys and CtlMsgBtnClick. A button hidden itself or through a parent ignores the
// click. The checked state is settled before the parent hears of it, so a parent that queries the
// button sees the new value.
void Click(FrameId frame, Button& b) {
    if (!FrameIsShownInTree(frame)) return;
    // A mask of all ones yields the whole style word.
    const uint32_t style = FrameTestStyle(frame, ~0u);
    if (style & CtlBtnStyleRadio) {
        // Read before SetChecked: clicking a radio button that is already checked sends the click
        // notification but no second checked one.
        const bool was = b.state & kChecked;
        SetChecked(frame, b, true);
        UncheckGroup(frame);
        if (!was) FrameNotifyParent(frame, CtlNotifyChecked, nullptr, nullptr);
    } else if (style & CtlBtnStyleCheck) {
        const bool now = !(b.state & kChecked);
        SetChecked(frame, b, now);
        FrameNotifyParent(frame, now ? CtlNotifyChecked : CtlNotifyUnchecked, nullptr, nullptr);
    }
    // The parent's handler for the previous notification may have destroyed the frame, and its
    // Button with it, so validity is tested and `b` is not used from here on.
    if (FrameIsValid(frame)) FrameNotifyParent(frame, CtlNotifyClick, nullptr, nullptr);
}

// Pointer moves call this again and again during a press; only a real change causes a redraw.
void SetPressed(FrameId frame, Button& b, bool on) {
    const uint32_t state = on ? (b.state | kPressed) : (b.state & ~kPressed);
    if (state == b.state) return;
    b.state = state;
    FrameInvalidate(frame);
}

// {box height, box width, gap} from a handler above; zeros when none answers.
void BoxMetrics(FrameId frame, float box[3]) {
    box[0] = box[1] = box[2] = 0;
    FrameSendMsg(frame, CtlMsgBtnBoxMetrics, nullptr, box);
}

// Works in three steps: the content size, then the minimum width from the style, then room for the
// box. The order matters, because the box comes on top of the minimum width.
void Measure(FrameId frame, const Button& b, const FrameMeasureMsg& m) {
    const uint32_t style = FrameTestStyle(frame, ~0u);
    float box[3];
    BoxMetrics(frame, box);
    const bool hasBox = HasBox(style);
    float size[2];
    if (!b.text.Shown()) {
        if (b.list) {
            FrImageListGetCellSize(size, b.list);
        } else {
            // With neither text nor image the button asks for a square one font height wide.
            size[0] = size[1] = FrameGetFontHeight(frame);
        }
    } else {
        // A width or height that is not positive means no limit, expressed as a very large area.
        // Text beside a box may wrap; other text is kept on a single line.
        const float area[4] = {0, 0, m.width > 0 ? m.width : 1e6f, m.height > 0 ? m.height : 1e6f};
        FrameMeasureText(size, frame, b.text.Shown(), -1, area, hasBox ? 0u : uint32_t{FrTextSingleLine}, -1, 2, nullptr);
    }
    static constexpr float kWidthTimes[4] = {1, 3, 4.5f, 6};
    // The two style bits 18 and 19 pick a minimum width as a multiple of the height. Style 0x80000
    // gives index 2, so a text 20 high makes the button at least 90 wide.
    size[0] = std::max(size[0], size[1] * kWidthTimes[(style & CtlBtnStyleWidthMask) >> 18]);
    if (hasBox) {
        size[0] += box[1] + box[2];
        size[1] = std::max(size[1], box[0]);
    }
    m.desired[0] = size[0];
    m.desired[1] = size[1];
}

// Fills only the layers named in the mask, as fillers are accepted only for a layer being rebuilt.
// Positions are worked out first and regardless of the mask, so the text lands in the same place
// when its layer is rebuilt alone.
void BuildLayers(FrameId frame, const Button& b, const FrameBuildMsg& m) {
    const uint32_t style = FrameTestStyle(frame, ~0u);
    const bool hasBox = HasBox(style);
    const float* c = m.clientRect;
    const float mid = (c[1] + c[3]) / 2;
    float textLeft = c[0];
    float box[3];
    BoxMetrics(frame, box);
    float cell[2] = {0, 0};
    if (b.list) FrImageListGetCellSize(cell, b.list);
    // An image list takes the place of the box, here and in the drawing below.
    if (b.list) {
        textLeft += cell[0];
    } else if (hasBox) {
        textLeft += box[1] + box[2];
    }
    if (m.mask & (1u << kBoxLayer)) {
        if (b.list) {
            // Centred vertically at the left edge. A client rectangle {4, 4, 104, 24} with a 16 by
            // 16 cell has its middle at 14, giving {4, 6, 20, 22}, and the text starts at 20.
            const float rect[4] = {c[0], mid - cell[1] / 2, c[0] + cell[0], mid + cell[1] / 2};
            FrameSetLayerImageCell(frame, rect, b.list, b.cell, kBoxLayer, nullptr);
        } else if (hasBox) {
            const float rect[4] = {c[0], mid - box[0] / 2, c[0] + box[1], mid + box[0] / 2};
            // The box is drawn by whichever handler answers a paint message with value0 of 1;
            // value1 carries the layer and value2 the checked bit. The button's own paint case
            // passes such a message on to its base.
            FrameSendPaint(frame, 1, 0, rect, kBoxLayer, b.state & kChecked);
        }
    }
    if ((m.mask & (1u << kTextLayer)) && b.text.Shown() && FrameIsValid(frame)) {
        const float rect[4] = {textLeft, c[1], c[2], c[3]};
        // Sent as a message so that a handler above can draw the text its own way; the default is
        // the CtlMsgBtnDrawText case of ControlMsg. The last number is 1 in the hidden half of a
        // flash.
        FrameSendDrawTextMsg(frame, CtlMsgBtnDrawText, b.text.Shown(), uint32_t(-1), rect,
                             hasBox ? uint32_t{FrTextMiddle} : uint32_t{FrTextMiddle | 1}, 2, (b.state & kFlashPhase) ? 1 : 0, nullptr,
                             nullptr);
    }
}

void SetFlash(FrameId frame, Button& b, const float* seconds) {
    // Null, zero and negative periods all mean no flashing.
    const float period = seconds && *seconds > 0 ? *seconds : 0;
    if ((period > 0) != (b.flash > 0)) b.state ^= kFlashPhase;
    b.flash = period;
    // Timer 0 is dropped before it is set again, so a changed period takes effect from now on.
    FrameKillTimer(frame, 0);
    if (period > 0) FrameSetTimer(frame, 0, period);
    FrameInvalidateLayers(frame, 1u << kTextLayer);
}

// Must accept the keys that Bind and BindStyleKeys register. The test for a code other than 0
// keeps an unbound mnemonic, also 0, from matching.
bool IsBoundKey(const Button& b, uint32_t style, uint32_t code) {
    if (code && code == b.mnemonic) return true;
    if ((style & CtlBtnStyleEscape) && code == FrKeyEscape) return true;
    return (style & (CtlBtnStyleEnter | CtlBtnStyleEnterPlain)) && (code == kEnter || code == kPadEnter || code == kSpace);
}

// Runs once, at attach, with the style of that moment. The two Enter styles bind the same three
// keys and differ only in the preferred flag.
void BindStyleKeys(FrameId frame, uint32_t style) {
    if (style & CtlBtnStyleEscape) FrameRegisterKey(frame, FrKeyEscape, FrKeyPreferred);
    if (style & CtlBtnStyleEnter) {
        FrameRegisterKey(frame, kEnter, FrKeyPreferred);
        FrameRegisterKey(frame, kPadEnter, FrKeyPreferred);
        FrameRegisterKey(frame, kSpace, 0);
    }
    if (style & CtlBtnStyleEnterPlain) {
        FrameRegisterKey(frame, kEnter, 0);
        FrameRegisterKey(frame, kPadEnter, 0);
        FrameRegisterKey(frame, kSpace, 0);
    }
}

// Handles the messages from FrameMsgFirstUser on; numbers it does not know go to the base class.
uint32_t ControlMsg(const FrameMsg* msg, Button& b, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case CtlMsgBtnClick:
            // A click sent by message is ignored while the mouse holds the button down.
            if (!(b.state & kPressed)) Click(frame, b);
            return 0;
        case CtlMsgBtnSetChecked:
            SetChecked(frame, b, arg != nullptr);
            return 0;
        case CtlMsgBtnIsChecked:
            if (out) *static_cast<uint32_t*>(out) = b.state & kChecked;
            return 0;
        case CtlMsgBtnIsPressed:
            if (out) *static_cast<uint32_t*>(out) = (b.state & kPressed) ? 1 : 0;
            return 0;
        case CtlMsgBtnSetCell:
            // The cell index travels in the pointer value itself, not in memory it points to.
            b.cell = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
            FrameInvalidateLayers(frame, 1u << kBoxLayer);
            return 0;
        case CtlMsgBtnSetImageList: {
            const auto list = static_cast<HFrameImageList>(arg);
            // Duplicated before the old handle is closed, so setting the list the button already
            // has cannot drop its last reference. Null removes the list.
            const HFrameImageList kept = list ? HandleDuplicate(list) : nullptr;
            HandleCloseSafe(b.list);
            b.list = kept;
            FrameInvalidateLayers(frame, 1u << kBoxLayer);
            // The cell size counts in Measure, so the wanted size may change too.
            FrameInvalidatePosition(frame);
            return 0;
        }
        case CtlMsgBtnSetText:
            ED_ASSERT(arg);
            DecodeButtonText(frame, b, static_cast<const char16_t*>(arg));
            return 0;
        case CtlMsgBtnSetFlash:
            SetFlash(frame, b, static_cast<const float*>(arg));
            return 0;
        case CtlMsgBtnSetTextLiteral:
            ED_ASSERT(arg);
            // A literal text is on hand at once, so the key is swapped right here: unbind, set the
            // text, bind. Bind before SetLiteral would take the key of the old text.
            Unbind(frame, b);
            b.text.SetLiteral(static_cast<const char16_t*>(arg));
            FrameInvalidateLayers(frame, 1u << kTextLayer);
            FrameInvalidatePosition(frame);
            Bind(frame, b);
            FrameUpdatePosition(frame);
            return 0;
        case CtlMsgBtnDrawText: {
            const auto* r = static_cast<const FrameDrawTextMsg*>(arg);
            // In the hidden phase nothing is added to the layer being rebuilt, which makes the
            // text disappear until the next phase.
            if (r->value3 & 1) return 0;
            const uint32_t colour = FrameIsMouseOver(frame) ? CtlBtnHoverTextColour : CtlBtnTextColour;
            FrameSetLayerText(frame, r->text, int32_t(r->value0), r->rect, r->value1, -1, r->value2, colour,
                              static_cast<const FrTextOutput*>(r->data), r->models, kTextLayer);
            return 0;
        }
        default:
            return FrameCallBase(msg, arg, out);
    }
}

}  // namespace

uint32_t CtlBtnMnemonicKey(const char16_t* text) {
    if (!text) return 0;
    // The first underscore alone decides: "Save _as" gives 'A', while "a_-_b" gives 0 because '-'
    // is no key. For an underscore at the end, p[1] is the terminator, so the result is 0 too.
    for (const char16_t* p = text; *p; ++p) {
        if (*p != u'_') continue;
        char16_t c = p[1];
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
        return ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) ? c : 0;
    }
    return 0;
}

// The first switch serves messages that must work without a Button; the second needs one. Leaving
// the second switch by `break` passes the message on to the base class, returning ends it here.
uint32_t CtlBtnProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDefProc;
            return 0;
        case FrameMsgAttach: {
            auto* b = new Button;
            // The argument points to the create parameter, hence the extra dereference; a null
            // parameter leaves the button without text.
            const auto* encoded = *static_cast<const char16_t* const*>(arg);
            *msg->param = b;
            FrameRegisterNotify(frame, FrNotifyLanguage);
            BindStyleKeys(frame, msg->style);
            if (encoded) DecodeButtonText(frame, *b, encoded);
            return 0;
        }
        case FrameMsgDetach: {
            Button* b = CtlTakeObject<Button>(msg);
            if (b) HandleCloseSafe(b->list);
            delete b;
            return 0;
        }
        default:
            break;
    }
    Button* b = CtlObject<Button>(msg);
    // Messages outside the span from attach to detach find no record and go straight to the base.
    if (!b) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgPaint: {
            const auto* p = static_cast<const FramePaintMsg*>(arg);
            // Only the frame's own face is drawn here; other paint requests, the box among them,
            // go down to the base.
            if (p->value0 != 0 || p->value1 != 0) break;
            const uint32_t colour = (b->state & (kChecked | kPressed)) ? CtlBtnCheckedColour
                                    : FrameIsMouseOver(frame)          ? CtlBtnHoverColour
                                                                       : CtlBtnFaceColour;
            // One unit is left free on each side. A rectangle 2 wide or less has no inside left,
            // so the test below skips it.
            const float face[4] = {p->rect[0] + 1, p->rect[1] + 1, p->rect[2] - 1, p->rect[3] - 1};
            if (face[2] > face[0] && face[3] > face[1]) FrPaintSolidRect(frame, 0, face, colour);
            return 0;
        }
        case FrameMsgBuildLayers:
            BuildLayers(frame, *b, *static_cast<const FrameBuildMsg*>(arg));
            return 0;
        case FrameMsgEnable:
        case FrameMsgFocus:
        case FrameMsgShow:
        case FrameMsgHover:
            FrameInvalidate(frame);
            break;
        case FrameMsgMargins: {
            auto* m = static_cast<float*>(out);
            m[0] = m[1] = m[2] = m[3] = 4;
            return 0;
        }
        case FrameMsgKeyDown:
            // Returning 1 reports the key as used. Other keys go on to CtlDefProc, which handles
            // Tab.
            if (IsBoundKey(*b, msg->style, static_cast<const FrKeyMsg*>(arg)->code)) {
                Click(frame, *b);
                return 1;
            }
            break;
        case FrameMsgButtonDown:
            if (static_cast<const FrMouseMsg*>(arg)->button != 0) break;
            SetPressed(frame, *b, true);
            // With the on-press style the click comes now and the release below sends none. The
            // `break` lets CtlDefProc take the focus.
            if (msg->style & CtlBtnStyleOnPress) Click(frame, *b);
            break;
        case FrameMsgPointerMoved: {
            const auto* m = static_cast<const FrMouseMsg*>(arg);
            // Dragging out with the main button held lifts the button, and dragging back in
            // presses it again.
            if (m->held & 1) SetPressed(frame, *b, m->inside != 0);
            break;
        }
        case FrameMsgButtonUp: {
            const auto* m = static_cast<const FrMouseMsg*>(arg);
            // A press that was dragged out has lost kPressed already, so its release is no click.
            if (m->button != 0 || !(b->state & kPressed)) break;
            // The pressed bit is cleared before Click, so a parent that queries the button or
            // sends it CtlMsgBtnClick from its handler finds it released.
            SetPressed(frame, *b, false);
            if (m->inside && !(msg->style & CtlBtnStyleOnPress)) Click(frame, *b);
            return 0;
        }
        case FrameMsgMeasure:
            Measure(frame, *b, *static_cast<const FrameMeasureMsg*>(arg));
            return 0;
        case FrameMsgFontChanged:
            FrameInvalidateLayers(frame, 1);
            FrameInvalidatePosition(frame);
            break;
        case FrameMsgTextDecoded: {
            const auto* d = static_cast<const FrameTextDecoded*>(arg);
            // A result that the text object does not accept leaves text, key and layout as they
            // were.
            if (!b->text.Accept(*d)) return 0;
            FrameInvalidateLayers(frame, 1u << kTextLayer);
            FrameInvalidatePosition(frame);
            Bind(frame, *b);
            // A parent that sized the button from its text (a tab row) measured it without
            // this text: tell it the size it wants has changed.
            FrameUpdatePosition(frame);
            return 0;
        }
        case FrameMsgTimer:
            if (static_cast<const FrameTimerMsg*>(arg)->id != 0) break;
            b->state ^= kFlashPhase;
            // Re-armed by hand on each tick. With a period of 0.5 the text is hidden for half a
            // second and shown for half a second; a period of 0 sets no new timer.
            FrameKillTimer(frame, 0);
            if (b->flash > 0) FrameSetTimer(frame, 0, b->flash);
            FrameInvalidateLayers(frame, 1u << kTextLayer);
            return 0;
        case FrNotifyLanguage:
            // Requests the text again from its kept source, going through the same unbind and
            // later bind as a new text.
            if (b->text.IsDecoded()) DecodeButtonText(frame, *b, b->text.Source().c_str());
            break;
        default:
            if (msg->msg >= FrameMsgFirstUser) return ControlMsg(msg, *b, arg, out);
            break;
    }
    return FrameCallBase(msg, arg, out);
}

// The text must not be null; CtlSendText asserts it, and so does the receiving case.
void CtlBtnSetText(FrameId button, const char16_t* encoded) { CtlSendText(button, CtlMsgBtnSetText, encoded); }

void CtlBtnSetTextLiteral(FrameId button, const char16_t* text) {
    CtlSendText(button, CtlMsgBtnSetTextLiteral, text);
}
