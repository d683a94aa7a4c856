/*
 * Runs a one-line text button as a frame message procedure. An encoded text goes out for decoding,
 * comes back as FrameMsgTextDecoded and is then measured and drawn; a literal text skips that
 * trip. Mouse and keyboard share one pressed flag, and CtlTextBtnStyleOnPress decides whether the
 * click is reported at the press or at the release. Messages from FrameMsgFirstUser up go to
 * ControlMsg, and the free functions at the end wrap some of those. A new text colour only redraws
 * the text layer, while a new text, format or font also asks for a new position.
 */
#include "frame/ctltextbtn/ctltextbtn.h"

#include <algorithm>
#include <string>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlsource/ctlsource.h"
#include "frame/cursor/frcursor.h"
#include "frame/font/frfont.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/start/frstart.h"
#include "frame/text/frtext.h"
#include "graphics/model/grmodel.h"

namespace {

constexpr uint32_t kPressed = 1;
constexpr uint32_t kTextLayer = 6;
constexpr uint32_t kTextBtnEnter = 20, kTextBtnSpace = 21, kTextBtnPadEnter = 105;

// Per-frame state, made at attach and deleted at detach. It owns the model handles, and the list
// is filled only under CtlTextBtnStyleKeepModels, so without that style Tint finds nothing to
// colour.
struct TextButton {
    uint32_t state = 0;
    CtlSourceText text;
    uint32_t colour = 0xFF64BEEB;
    uint32_t hover = 0xFF78D2FF;
    uint32_t format = 256;
    TArray<HGrModel> models{16};   // style 0x1000
    uint32_t modelColour = 0xFFFFFFFF;

    ~TextButton() { Release(); }
    void Release() {
        for (HGrModel m : models) HandleClose(m);
        models.Truncate(0);
    }
    void Tint() {
        for (HGrModel m : models) GrModelSetColorAll(m, &modelColour);
    }
};

bool IsClickKey(uint32_t code) { return code == kTextBtnEnter || code == kTextBtnSpace || code == kTextBtnPadEnter; }

// Layer 6 is bit 1 << 6 = 0x40 of the mask. Draw tests the same bit, so a build for other layers
// leaves the text as it is.
void Redraw(FrameId frame) { FrameInvalidateLayers(frame, 1u << kTextLayer); }
void Reposition(FrameId frame) {
    Redraw(frame);
    FrameInvalidatePosition(frame);
}

void Click(FrameId frame) { FrameNotifyParent(frame, CtlNotifyTextBtnClick, nullptr, nullptr); }

void Draw(FrameId frame, TextButton& b, const FrameBuildMsg& build) {
    if (!(build.mask & (1u << kTextLayer)) || !b.text.Shown()) return;
    // The colour is picked at draw time from the mouse position, which is why the hover message
    // has only to redraw.
    const uint32_t colour = FrameIsMouseOver(frame) ? b.hover : b.colour;
    const bool keep = FrameTestStyle(frame, CtlTextBtnStyleKeepModels);
    // The handles of the last build are closed before the same list takes the new models. Tint
    // runs again afterwards, since modelColour was set on the models just released.
    if (keep) b.Release();
    FrameSetLayerText(frame, b.text.Shown(), -1, build.clientRect, FrTextMiddle, -1, b.format, colour, nullptr,
                      keep ? &b.models : nullptr, kTextLayer);
    if (keep) b.Tint();
}

uint32_t ShownLength(const TextButton& b) {
    const char16_t* s = b.text.Shown();
    return s ? uint32_t(std::char_traits<char16_t>::length(s)) : 0;
}

uint32_t ControlMsg(const FrameMsg* msg, TextButton& b, void* arg, void* out) {
    const FrameId frame = msg->frame;
    // Reads the u32 that arg points to; the format message uses it too, as its value travels the
    // same way.
    const auto colourArg = [&] {
        ED_ASSERT(arg);
        return *static_cast<const uint32_t*>(arg);
    };
    switch (msg->msg) {
        case CtlMsgTextBtnClick:
            // A click sent by message is dropped while a key or the mouse holds the button down.
            if (!(b.state & kPressed)) Click(frame);
            return 0;
        case CtlMsgTextBtnGetColour:
        case CtlMsgTextBtnGetHover:
            ED_ASSERT(out);
            *static_cast<uint32_t*>(out) = msg->msg == CtlMsgTextBtnGetColour ? b.colour : b.hover;
            return 0;
        case CtlMsgTextBtnGetText: {
            const auto* buffer = static_cast<const CtlTextBtnBuffer*>(arg);
            ED_ASSERT(buffer && buffer->text);
            // A zero length leaves the buffer untouched, as there is no room even for the
            // terminator. Otherwise at most length - 1 characters are copied: with 10 shown and
            // length 4, three go in and the zero lands at index 3.
            if (!buffer->length) return 0;
            const char16_t* s = b.text.Shown() ? b.text.Shown() : u"";
            const uint32_t n = std::min(ShownLength(b), buffer->length - 1);
            std::copy(s, s + n, buffer->text);
            buffer->text[n] = 0;
            return 0;
        }
        case CtlMsgTextBtnGetLength:
            // The length is written through arg, not out; CtlTextBtnGetLength passes its variable
            // to match.
            ED_ASSERT(arg);
            *static_cast<uint32_t*>(arg) = ShownLength(b);
            return 0;
        case CtlMsgTextBtnSetColour:
            b.colour = colourArg();
            Redraw(frame);
            return 0;
        case CtlMsgTextBtnSetHover:
            b.hover = colourArg();
            Redraw(frame);
            return 0;
        case CtlMsgTextBtnSetFormat:
            // The format is used both to measure and to draw, so a redraw alone would leave the
            // button at its old size.
            b.format = colourArg();
            Reposition(frame);
            return 0;
        case CtlMsgTextBtnSetModelColour:
            // Colours the kept models directly, without a new layout. The value is stored as well,
            // so the next Draw applies it to the models it builds.
            b.modelColour = colourArg();
            b.Tint();
            return 0;
        case CtlMsgTextBtnSetText:
            ED_ASSERT(arg);
            b.text.SetEncoded(frame, static_cast<const char16_t*>(arg), CtlNextCookie());
            Reposition(frame);
            return 0;
        case CtlMsgTextBtnSetLiteral: {
            const auto* literal = static_cast<const CtlTextBtnBuffer*>(arg);
            ED_ASSERT(literal && literal->text);
            // The text is read up to its terminator and cut afterwards, so it must be
            // zero-terminated even when length is shorter. "Hello world" with length 5 shows
            // "Hello".
            std::u16string text(literal->text);
            if (text.size() > literal->length) text.resize(literal->length);
            b.text.SetLiteral(text.c_str());
            Reposition(frame);
            return 0;
        }
        default:
            return FrameCallBase(msg, arg, out);
    }
}

}  // namespace

uint32_t CtlTextBtnProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDefProc;
            return 0;
        case FrameMsgAttach: {
            auto* b = new TextButton;
            const auto* encoded = *static_cast<const char16_t* const*>(arg);
            *msg->param = b;
            // The object is already stored in the frame here, so a decoded text reported at once
            // would still find it.
            if (encoded) b->text.SetEncoded(frame, encoded, CtlNextCookie());
            FrameRegisterNotify(frame, FrNotifyLanguage);
            FrameSetCursor(frame, 1);
            return 0;
        }
        case FrameMsgDetach:
            delete CtlTakeObject<TextButton>(msg);
            return 0;
        case FrameMsgMargins:
        case FrameMsgNotifySelf:
        case FrameMsgCreated:
        case FrameMsgMoved:
        case FrameMsgSized:
            // Frequent, and neither this control nor its bases answer them.
            return 0;
        default:
            break;
    }
    TextButton* b = CtlObject<TextButton>(msg);
    if (!b) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgBuildLayers:
            Draw(frame, *b, *static_cast<const FrameBuildMsg*>(arg));
            break;
        case FrameMsgKeyDown:
            if (!IsClickKey(static_cast<const FrKeyMsg*>(arg)->code)) break;
            // Returning 1 without calling the base marks the key as used; other keys fall through
            // to the base.
            b->state |= kPressed;
            if (msg->style & CtlTextBtnStyleOnPress) Click(frame);
            return 1;
        case FrameMsgKeyUp:
            // A release counts only after a press seen by this button. The flag is cleared before
            // the click goes out, so the object is not touched after the parent has been told.
            if (!IsClickKey(static_cast<const FrKeyMsg*>(arg)->code) || !(b->state & kPressed)) break;
            b->state &= ~kPressed;
            if (!(msg->style & CtlTextBtnStyleOnPress)) Click(frame);
            return 1;
        case FrameMsgFocus:
            Redraw(frame);
            break;
        case FrameMsgFontChanged:
            Reposition(frame);
            break;
        case FrameMsgButtonDown:
            if (static_cast<const FrMouseMsg*>(arg)->button != 0) break;
            b->state |= kPressed;
            if (msg->style & CtlTextBtnStyleOnPress) Click(frame);
            break;
        case FrameMsgHover:
            Redraw(frame);
            FrameNotifyParent(frame, CtlNotifyTextBtnHover,
                              reinterpret_cast<void*>(uintptr_t{*static_cast<const uint32_t*>(arg)}), nullptr);
            break;
        case FrameMsgPointerMoved: {
            const auto* m = static_cast<const FrMouseMsg*>(arg);
            // With the left button held, leaving the button clears the pressed flag and coming
            // back sets it again, so letting go outside gives no click.
            if (m->held & 1) b->state = m->inside ? (b->state | kPressed) : (b->state & ~kPressed);
            break;
        }
        case FrameMsgButtonUp: {
            const auto* m = static_cast<const FrMouseMsg*>(arg);
            if (m->button != 0 || !(b->state & kPressed)) break;
            b->state &= ~kPressed;
            // Under the on-press style the click has already gone out at the press, so the release
            // only clears the flag.
            if (m->inside && !(msg->style & CtlTextBtnStyleOnPress)) Click(frame);
            return 0;
        }
        case FrameMsgMeasure: {
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            // Without a shown text the wanted size is 0 by 0. A width or height of 0 or less means
            // no limit and is measured against 1e6 instead.
            m.desired[0] = m.desired[1] = 0;
            if (b->text.Shown()) {
                const float area[4] = {0, 0, m.width > 0 ? m.width : 1e6f, m.height > 0 ? m.height : 1e6f};
                FrameMeasureText(m.desired, frame, b->text.Shown(), -1, area, FrTextSingleLine, -1, b->format,
                                 nullptr);
            }
            return 0;
        }
        case FrameMsgTextDecoded: {
            const auto* d = static_cast<const FrameTextDecoded*>(arg);
            // A result that Accept refuses changes nothing and is not reported to the parent.
            if (!b->text.Accept(*d)) return 0;
            Reposition(frame);
            FrameNotifyParent(frame, CtlNotifyTextBtnDecoded, reinterpret_cast<void*>(uintptr_t{d->cookie}), nullptr);
            return 0;
        }
        case FrNotifyLanguage:
            // The source is decoded again under a new cookie, so the parent gets another
            // CtlNotifyTextBtnDecoded when the new text arrives.
            if (b->text.IsDecoded()) b->text.SetEncoded(frame, b->text.Source().c_str(), CtlNextCookie());
            break;
        default:
            if (msg->msg >= FrameMsgFirstUser) return ControlMsg(msg, *b, arg, out);
            break;
    }
    return FrameCallBase(msg, arg, out);
}

void CtlTextBtnGetText(FrameId button, char16_t* buffer, uint32_t length) {
    ED_ASSERT(buffer);
    CtlTextBtnBuffer b{buffer, length};
    FrameSendMsg(button, CtlMsgTextBtnGetText, &b, nullptr);
}

uint32_t CtlTextBtnGetLength(FrameId button) {
    // Starts at 0 so that a message nobody answers reads as an empty text.
    uint32_t length = 0;
    FrameSendMsg(button, CtlMsgTextBtnGetLength, &length, nullptr);
    return length;
}

void CtlTextBtnSetFormat(FrameId button, uint32_t value) {
    FrameSendMsg(button, CtlMsgTextBtnSetFormat, &value, nullptr);
}

void CtlTextBtnSetText(FrameId button, const char16_t* encoded) {
    CtlSendText(button, CtlMsgTextBtnSetText, encoded);
}

void CtlTextBtnSetLiteral(FrameId button, const char16_t* text, uint32_t length) {
    ED_ASSERT(text);
    // The cast only fits the shared buffer struct; the handler copies from the text and does not
    // write to it.
    CtlTextBtnBuffer b{const_cast<char16_t*>(text), length};
    FrameSendMsg(button, CtlMsgTextBtnSetLiteral, &b, nullptr);
}
