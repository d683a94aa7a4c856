/*
 * Runs a text item with an optional number label that a parent can select and the mouse can
 * activate. CtlTextSelectableProc keeps one Item per frame from attach to detach, handles layout
 * and input itself and hands the control's own messages to ControlMsg. Painting makes a round
 * trip: Draw sends draw messages to the frame, and the ones not answered earlier come back to
 * ControlMsg. Mouse input leaves the selected flag alone and just notifies the parent, which has
 * to answer with a select or unselect message. The natural comparison at the end orders two items
 * by their displayed text.
 */
#include "frame/ctltextselectable/ctltextselectable.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlsource/ctlsource.h"
#include "frame/font/frfont.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/start/frstart.h"
#include "frame/text/frtext.h"

namespace {

// Draw tests this layer's bit in the build mask and the show message invalidates the same bit, so
// both must use this constant.
constexpr uint32_t kSelTextLayer = 6;

// An item can be selected and not selectable for a while: switching selectable off leaves selected
// set until the parent sends the unselect message.
struct Item {
    uint32_t selected = 0;
    uint32_t selectable = 1;
    CtlSourceText text;
    // Text flags that Measure and Draw both pass on, so that the measured and the drawn layout
    // agree.
    uint32_t layout = 0;
    // Any negative number means no label, and labelWidth then has no effect.
    int32_t label = -1;
    float labelWidth = 0;
};

void SelRelayout(FrameId frame) { CtlTextRelayout(frame); }

void Decode(FrameId frame, Item& item, const char16_t* encoded, uint32_t cookie) {
    item.text.SetEncoded(frame, encoded, cookie);
    SelRelayout(frame);
}

// Each send can end in the frame being destroyed, and detach deletes the item, so validity is
// checked before the item is read again.
void Draw(FrameId frame, const Item& item, const FrameBuildMsg& build) {
    const float* c = build.clientRect;
    if (build.mask & (1u << kSelTextLayer)) {
        float textLeft = c[0];
        if (item.label >= 0) {
            char16_t label[21];
            char narrow[21];
            const int n = std::snprintf(narrow, sizeof narrow, "%i", item.label);
            // The loop runs to n inclusive to copy the terminating zero. A non-negative 32-bit
            // number has at most ten digits, so 21 units are enough.
            for (int i = 0; i <= n; ++i) label[i] = char16_t(narrow[i]);
            // The label is cut at the right edge. In a rectangle from 0 to 100, a width of 30
            // gives the label 0 to 30 and the text 30 to 100; a width of 150 leaves the text no
            // room.
            const float right = std::min(c[2], c[0] + item.labelWidth);
            const float rect[4] = {c[0], c[1], right, c[3]};
            FrameSendDrawTextMsg(frame, CtlMsgSelDrawLabel, label, uint32_t(-1), rect, 0, 0, 0, nullptr, nullptr);
            if (!FrameIsValid(frame)) return;
            textLeft = right;
        }
        if (item.text.Shown()) {
            const float rect[4] = {textLeft, c[1], c[2], c[3]};
            FrameSendDrawTextMsg(frame, CtlMsgSelDrawText, item.text.Shown(), uint32_t(-1), rect, item.layout, 0, 0,
                                 nullptr, nullptr);
            if (!FrameIsValid(frame)) return;
        }
    }
    // Sent whatever the mask holds, because DrawBack tests its own layer bit.
    FrameSendMsg(frame, CtlMsgSelDrawBack, const_cast<FrameBuildMsg*>(&build), nullptr);
}

// An item that is not selectable gets no background, even while its selected flag is still set.
// Colour 0 stands for nothing to paint.
void DrawBack(FrameId frame, const Item& item, const FrameBuildMsg& build) {
    if (!(build.mask & 1u) || !item.selectable) return;
    const bool over = FrameIsMouseOver(frame) != 0;
    uint32_t colour = 0;
    if (item.selected) colour = over ? CtlSelSelectedHoverColour : CtlSelSelectedColour;
    else if (over) colour = CtlSelHoverColour;
    if (colour) FrPaintSolidRect(frame, 0, build.clientRect, colour);
}

void Measure(FrameId frame, const Item& item, uint32_t style, const FrameMeasureMsg& m) {
    const float fh = FrameGetFontHeight(frame);
    float size[2] = {0, 0};
    if (item.text.Shown()) {
        // A limit of zero or less means unbounded, so a very large extent takes its place.
        const float area[4] = {0, 0, m.width > 0 ? m.width : 1e6f, m.height > 0 ? m.height : 1e6f};
        FrameMeasureText(size, frame, item.text.Shown(), -1, area, item.layout, -1, 0, nullptr);
    } else if (style & CtlSelStyleSingleLine) {
        size[1] = m.height > 0 ? std::min(m.height, fh) : fh;
    }
    if (item.label >= 0) {
        size[0] += item.labelWidth;
        if (m.width > 0) size[0] = std::min(size[0], m.width);
        // The label needs a line of its own height even when there is no text. The limit is
        // applied afterwards, so it wins over the font height.
        size[1] = std::max(size[1], fh);
        if (m.height > 0) size[1] = std::min(size[1], m.height);
    }
    m.desired[0] = size[0];
    m.desired[1] = size[1];
}

// Null on either side counts as different, which makes the callers go on and set the text.
bool SameText(const char16_t* a, const char16_t* b) { return a && b && std::u16string_view(a) == b; }

uint32_t ControlMsg(const FrameMsg* msg, Item& item, void* arg, void* out) {
    const FrameId frame = msg->frame;
    const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    switch (msg->msg) {
        case CtlMsgSelUnselect:
            ED_ASSERT(item.selected);
            item.selected = 0;
            FrameInvalidate(frame);
            return 0;
        case CtlMsgSelSelect:
            // Selecting twice, or selecting an item that is not selectable, breaks the contract:
            // the sender has to know the current state.
            ED_ASSERT(!item.selected && item.selectable);
            item.selected = 1;
            FrameInvalidate(frame);
            return 0;
        case CtlMsgSelGetLabel:
            if (out) *static_cast<CtlSelLabel*>(out) = {item.label, item.labelWidth};
            return 0;
        case CtlMsgSelIsSelectable:
            if (out) *static_cast<uint32_t*>(out) = item.selectable;
            return 0;
        case CtlMsgSelIsSelected:
            if (out) *static_cast<uint32_t*>(out) = item.selected;
            return 0;
        case CtlMsgSelGetText:
            CtlCopyText(item.text.Shown(), out);
            return 0;
        case CtlMsgSelSetLabel: {
            ED_ASSERT(arg);
            const auto* label = static_cast<const CtlSelLabel*>(arg);
            if (label->number == item.label && label->width == item.labelWidth) return 0;
            item.label = label->number;
            item.labelWidth = label->width;
            SelRelayout(frame);
            return 0;
        }
        case CtlMsgSelSetSelectable: {
            // Reduced to 0 or 1 so that any non-zero argument compares equal to the stored flag.
            const uint32_t on = value ? 1 : 0;
            if (on == item.selectable) return 0;
            item.selectable = on;
            FrameInvalidate(frame);
            // Comes last, after the item is updated, because the parent may react by destroying
            // the frame.
            if (!on && item.selected) FrameNotifyParent(frame, CtlNotifySelHidden, nullptr, nullptr);
            return 0;
        }
        case CtlMsgSelSetText: {
            const auto* encoded = static_cast<const char16_t*>(arg);
            if (!encoded) {
                if (item.text.Empty()) return 0;
                item.text.Clear();
                SelRelayout(frame);
                return 0;
            }
            // Only an encoded source may be compared here. A literal with the same characters
            // still has to be decoded, so it does not take this shortcut.
            if (!item.text.IsLiteral() && !item.text.Empty() && SameText(item.text.Source().c_str(), encoded))
                return 0;
            Decode(frame, item, encoded, 0);
            return 0;
        }
        case CtlMsgSelSetLiteral: {
            const auto* text = static_cast<const char16_t*>(arg);
            if (!text) {
                if (item.text.Empty()) return 0;
                item.text.Clear();
            } else {
                if (item.text.IsLiteral() && SameText(item.text.Shown(), text)) return 0;
                item.text.SetLiteral(text);
            }
            SelRelayout(frame);
            return 0;
        }
        // The default end of the round trip that Draw starts: the record becomes the layer's text.
        case CtlMsgSelDrawText:
        case CtlMsgSelDrawLabel:
            FrameSetLayerTextFromRecord(frame, static_cast<const FrameDrawTextMsg*>(arg));
            return 0;
        case CtlMsgSelDrawBack:
            DrawBack(frame, item, *static_cast<const FrameBuildMsg*>(arg));
            return 0;
        default:
            return FrameCallBase(msg, arg, out);
    }
}

}  // namespace

uint32_t CtlTextSelectableProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDefProc;
            return 0;
        case FrameMsgAttach: {
            auto* item = new Item;
            *msg->param = item;
            if (msg->style & CtlSelStyleSingleLine) item->layout = FrTextSingleLine;
            FrameRegisterNotify(frame, FrNotifyLanguage);
            // The argument points to the create parameter, which is itself the text pointer, hence
            // the double indirection.
            const auto* encoded = arg ? *static_cast<const char16_t* const*>(arg) : nullptr;
            if (encoded) Decode(frame, *item, encoded, 0);
            return 0;
        }
        case FrameMsgDetach:
            delete CtlTakeObject<Item>(msg);
            return 0;
        default:
            break;
    }
    Item* item = CtlObject<Item>(msg);
    // Before attach and after detach there is no item, so the base handles the message alone.
    if (!item) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgBuildLayers:
            Draw(frame, *item, *static_cast<const FrameBuildMsg*>(arg));
            if (!FrameIsValid(frame)) return 0;
            break;
        case FrameMsgShow:
            FrameInvalidateLayers(frame, 1u << kSelTextLayer);
            // A zero argument means the frame is being hidden; the parent then learns that its
            // selected item has gone from view.
            if (!reinterpret_cast<uintptr_t>(arg) && item->selected)
                FrameNotifyParent(frame, CtlNotifySelHidden, nullptr, nullptr);
            if (!FrameIsValid(frame)) return 0;
            break;
        case FrameMsgMargins: {
            auto* m = static_cast<float*>(out);
            m[0] = 1;   // left, bottom, right, top
            m[1] = 2;
            m[2] = 1;
            m[3] = 0;
            return 0;
        }
        case FrameMsgButtonDown: {
            const auto* mouse = static_cast<const FrMouseMsg*>(arg);
            if (item->selectable && mouse->button == 0) {
                // The request goes out before the activation, so the parent can select the item
                // first. The request may destroy the frame, hence the check before the second
                // notification.
                if (!item->selected) FrameNotifyParent(frame, CtlNotifySelRequest, nullptr, nullptr);
                if (FrameIsValid(frame) && !(msg->style & CtlSelStyleOnRelease))
                    FrameNotifyParent(frame, CtlNotifySelActivate, arg, nullptr);
                if (!FrameIsValid(frame)) return 0;
            }
            break;
        }
        case FrameMsgHover:
            // The background colour depends on the mouse being over the item, so a hover change
            // needs a repaint.
            if (item->selectable) FrameInvalidate(frame);
            break;
        case FrameMsgPointerMoved:
            // Once the parent has selected the item, further pointer moves send no more requests.
            if (item->selectable && (msg->style & CtlSelStyleHoverSelects) && !item->selected) {
                FrameNotifyParent(frame, CtlNotifySelRequest, nullptr, nullptr);
                if (!FrameIsValid(frame)) return 0;
            }
            break;
        case FrameMsgButtonUp: {
            const auto* mouse = static_cast<const FrMouseMsg*>(arg);
            // Releasing the button outside the item gives up the activation.
            if (item->selectable && (msg->style & CtlSelStyleOnRelease) && mouse->inside && mouse->button == 0) {
                FrameNotifyParent(frame, CtlNotifySelActivate, arg, nullptr);
                if (!FrameIsValid(frame)) return 0;
            }
            break;
        }
        case FrameMsgMeasure:
            Measure(frame, *item, msg->style, *static_cast<const FrameMeasureMsg*>(arg));
            return 0;
        case FrameMsgFontChanged:
            SelRelayout(frame);
            break;
        case FrameMsgTextDecoded:
            item->text.OnDecoded(frame, arg, CtlNotifySelDecoded);
            return 0;
        case FrNotifyLanguage:
            item->text.OnLanguage(frame, arg);
            break;
        default:
            if (msg->msg >= FrameMsgFirstUser) return ControlMsg(msg, *item, arg, out);
            break;
    }
    return FrameCallBase(msg, arg, out);
}

// 67 is the value of CtlMsgSelIsSelectable.
uint32_t CtlTextSelectableIsSelectable(FrameId frame) { return CtlQueryMsg67(frame); }

uint32_t CtlTextSelectableIsSelected(FrameId frame) {
    uint32_t value = 0;
    FrameSendMsg(frame, CtlMsgSelIsSelected, nullptr, &value);
    return value;
}

void CtlTextSelectableGetText(FrameId frame, TArray<char16_t>* out) {
    ED_ASSERT(out);
    // Emptied first, so no old text remains if the frame writes nothing.
    out->Truncate(0);
    FrameSendMsg(frame, CtlMsgSelGetText, nullptr, out);
}

void CtlTextSelectableSetLabel(FrameId frame, int32_t number, float width) {
    CtlSelLabel label{number, width};
    FrameSendMsg(frame, CtlMsgSelSetLabel, &label, nullptr);
}

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Saturates instead of wrapping: texts may come from outside.
int64_t ReadNumber(const char16_t*& p) {
    int64_t n = 0;
    // The bound leaves room for one more digit: the largest n that passes, times ten plus nine,
    // still fits. A saturated n stays saturated while the remaining digits are skipped, so two
    // huge numbers can compare equal.
    for (; IsDigit(*p); ++p) n = n > (INT64_MAX - 9) / 10 ? INT64_MAX : n * 10 + (*p - u'0');
    return n;
}

}  // namespace

// A number difference is kept pending while the following text is compared. "a2" against "a10"
// reads 2 and 10, reaches both ends together and answers -1, but "2c" sorts after "10b" because c
// against b decides first.
int CtlTextNaturalCompare(const char16_t* p, const char16_t* q) {
    ED_ASSERT(p && q);
    int64_t np = -1, nq = -1;   // -1: no number read yet
    for (;;) {
        if (IsDigit(*p) && IsDigit(*q)) {
            // The next number settles a pending difference: in "1.2" against "2.1" the 1 and 2
            // decide before 2 and 1 are read.
            if (np != nq) return np > nq ? 1 : -1;
            np = ReadNumber(p);
            nq = ReadNumber(q);
        }
        if (*p != *q) return *p > *q ? 1 : -1;
        if (!*p) return np == nq ? 0 : (np > nq ? 1 : -1);
        ++p;
        ++q;
    }
}

bool CtlTextSelectableGreater(FrameId a, FrameId b) {
    TArray<char16_t> ta, tb;
    CtlTextSelectableGetText(a, &ta);
    CtlTextSelectableGetText(b, &tb);
    // An empty array may have no data to point to, and the comparison needs zero-terminated text.
    const char16_t* pa = ta.Count() ? ta.Data() : u"";
    const char16_t* pb = tb.Count() ? tb.Data() : u"";
    return CtlTextNaturalCompare(pa, pb) > 0;
}
