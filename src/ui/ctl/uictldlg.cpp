/*
 * Draws and hit-tests three kinds of frame: a dialog window, a tip box and a hint box. Each is a
 * message procedure that finishes some messages itself and hands the others to FrameCallBase. A
 * hit message answers a part number, and the hot and pressed parts arrive with the next build
 * message, where they choose the cell of the close button. Drawing and hitting use the same square
 * helpers and so agree on where that button is. The close images are shared by all frames of a
 * class, made on FrameMsgFirstUse and released on FrameMsgLastFrame.
 */
#include "ui/ctl/uictldlg.h"

#include <cstdio>

#include "base/core/edassert.h"
#include "client/notify/uinotify.h"
#include "client/pref/pref.h"
#include "frame/content/frcontent.h"
#include "frame/key/frkey.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "ui/ctl/uictlart.h"

namespace {

constexpr uint32_t kCloseArt = 134733, kBorderArt = 134710, kCaptionArt = 134731, kBodyFixed = 134712,
                   kBodyColoured = 158484, kBodyBoth = 134711, kBodyHeight = 293021, kBodyWidth = 293020;
constexpr uint32_t kHintArtPlain = 151817, kHintArt2 = 151819, kHintArt4 = 344369;
constexpr uint32_t kHintClosePlain = 151818, kHintCloseVariant = 151820;
constexpr uint32_t kTipArt = 143005, kTipArtColoured = 284000;
constexpr uint32_t kTitleColour = 0xFFDCDCDC;
constexpr uint32_t kPartClose = 2, kPartCornerBoth = 6, kPartWidth = 9, kPartHeight = 10, kPartMove = 12;

UiCtlClassList g_dlgClose, g_tipClose, g_hintClose[3];

// Drops the handler bit and lets either sizing flag imply a caption. Code that tests dialog flags
// should take them from here, or a sizable dialog without the caption flag would be drawn and hit
// differently.
uint32_t Flags(const FrameMsg* msg) {
    uint32_t f = msg->flags & ~FrameHandlerAttached;
    if (f & (UiCtlDlgSizeWidth | UiCtlDlgSizeHeight)) f |= UiCtlDlgCaption;
    return f;
}

// The param slot holds the colour itself, not a pointer, so there is nothing to free. Callers
// treat a colour as set only if its upper byte is not 0: 0x80FF0000 counts, 0x00FF0000 does not.
uint32_t Colour(const FrameMsg* msg) {
    return msg->param ? uint32_t(reinterpret_cast<uintptr_t>(*msg->param)) : 0;
}

void SetColour(const FrameMsg* msg, const void* arg) {
    ED_ASSERT(arg && msg->param);
    const uint32_t colour = *static_cast<const uint32_t*>(arg);
    // The same colour again returns early and spares a redraw.
    if (colour == Colour(msg)) return;
    *msg->param = reinterpret_cast<void*>(uintptr_t{colour});
    FrameInvalidate(msg->frame);
}

bool EscapeCloseOff() { return PrefGetFlag(UiPrefFlagNoEscapeClose) != 0; }

// Runs on attach and again whenever the preference changes, so it must also take the key away, not
// only register it.
void ApplyEscapeRule(FrameId frame, uint32_t flags) {
    if ((flags & UiCtlDlgClose) && !(flags & UiCtlDlgNoEscape) && !EscapeCloseOff()) {
        FrameRegisterKey(frame, FrKeyEscape, 0);
    } else {
        FrameUnregisterKey(frame, FrKeyEscape, 0);
    }
}

// The close cell: 2 pressed while hot, 1 hot, else 0.
uint32_t CloseCell(const FrameBuildMsg& m) {
    // The hot part is tested first, so a button that is pressed while the pointer has moved off it
    // shows cell 0.
    if (m.hotPart == kPartClose) return m.pressedPart == kPartClose ? 2 : 1;
    return 0;
}

// The 16 x 16 square whose upper right corner is (x, y).
void Square(float out[4], float x, float y) {
    out[0] = x - 16;
    out[1] = y - 16;
    out[2] = x;
    out[3] = y;
}

// Left and lower edges belong to the rectangle, right and upper ones do not: in a square from 0 to
// 16, 0 is inside and 16 is outside.
bool Inside(const float r[4], float x, float y) { return x >= r[0] && x < r[2] && y >= r[1] && y < r[3]; }

// The close square of UiCtlDlg for the frame's rectangle.
void DlgCloseSquare(float out[4], uint32_t flags, const float rect[4]) {
    const bool caption = flags & UiCtlDlgCaption;
    // For a 200 x 100 frame at the origin with a caption, the corner is (192, 98) and the square
    // runs from 176 to 192 and from 82 to 98. Without a caption the corner is (190, 102), slightly
    // above the frame's upper edge.
    Square(out, rect[2] + (caption ? -8.0f : -10.0f), rect[3] + (caption ? -2.0f : 2.0f));
}

// Without a sizing flag the body art is fixed and the colour plays no part. With one, a set colour
// comes before the choice by direction.
uint32_t BodyArt(uint32_t flags, uint32_t colour) {
    const bool w = flags & UiCtlDlgSizeWidth, h = flags & UiCtlDlgSizeHeight;
    if (!w && !h) return kBodyFixed;
    if (colour >> 24) return kBodyColoured;
    if (w && h) return kBodyBoth;
    return h ? kBodyHeight : kBodyWidth;
}

void DrawTitle(FrameId frame, uint32_t flags, const float rect[4]) {
    const char16_t* title = FrameGetNonclientText(frame);
    const char16_t* key = FrameGetNonclientKeyText(frame);
    // Room for 64 characters and the closing zero.
    char16_t joined[65];
    if (key && *key) {
        // "%s  [%s]", at most 64 characters.
        uint32_t n = 0;
        auto put = [&](const char16_t* s) {
            // Accepts a null string, so a frame with a key but no title still shows the key. At 64
            // characters the rest is dropped, so a long title can cut off the key.
            for (; s && *s && n < 64; ++s) joined[n++] = *s;
        };
        put(title);
        put(u"  [");
        put(key);
        put(u"]");
        joined[n] = 0;
        title = joined;
    }
    if (!title || !*title) return;
    // The close square starts 24 left of the right edge (8 + 16), so 28 keeps the title 4 clear of
    // it. Without the button 16 is enough.
    const float area[4] = {rect[0] + 16, rect[3] - 20, rect[2] - ((flags & UiCtlDlgClose) ? 28.0f : 16.0f), rect[3]};
    if (!(area[2] > area[0])) return;
    // Middle, one line; effect 1; at most 64 characters.
    FrameSetLayerText(frame, title, 64, area, 20, -1, 1, kTitleColour, nullptr, nullptr, 3);
}

// Draws only the layers asked for in the mask: 1 the colour fill, 2 the border or body art, 4 the
// close button, 8 the title. Fill and title need a caption.
void DlgBuild(const FrameMsg* msg, const FrameBuildMsg& m) {
    const FrameId frame = msg->frame;
    const uint32_t flags = Flags(msg), colour = Colour(msg);
    const float* rect = m.frameRect;
    float r[4];
    UiCtlGrowRect(r, rect, 3, 5, 3, 12);
    const bool caption = flags & UiCtlDlgCaption;
    if (!caption) {
        if (m.mask & 2) {
            HGrModel model = nullptr;
            // Only a translucent border asks for the model, which is then tinted with 0x50FFFFFF.
            UiCtlNineGrid(frame, r, kBorderArt, 128, 128, 1, 7, 0, (flags & UiCtlDlgTranslucent) ? &model : nullptr);
            UiCtlTintAndRelease(model, 0x50FFFFFF);
        }
    } else {
        // The caption strip takes the upper 32 units and the body everything below, so the two
        // pieces meet without a gap or overlap.
        const float strip[4] = {r[0], r[3] - 32, r[2], r[3]};
        const float body[4] = {r[0], r[1], r[2], r[3] - 32};
        if (m.mask & 2) {
            UiCtlNineGrid(frame, strip, kCaptionArt, 128, 32, 1);
            UiCtlNineGrid(frame, body, BodyArt(flags, colour), 128, 128, 1);
        }
        if ((m.mask & 1) && (colour >> 24)) {
            const float inset[4] = {body[0] + 10, body[1] + 14, body[2] - 10, body[3]};
            if (inset[2] > inset[0] && inset[3] > inset[1]) FrPaintSolidRect(frame, 0, inset, colour);
        }
        if (m.mask & 8) DrawTitle(frame, flags, rect);
    }
    if ((m.mask & 4) && (flags & UiCtlDlgClose)) {
        float square[4];
        DlgCloseSquare(square, flags, rect);
        FrameSetLayerImageCell(frame, square, g_dlgClose.list, CloseCell(m), 2, nullptr);
    }
}

// The order of the tests matters: the close square lies inside the caption band, so testing the
// caption first would turn a click on the button into a move. A point that meets no test leaves
// the answer untouched.
void DlgHit(const FrameMsg* msg, const FrameHitMsg& h) {
    const uint32_t flags = Flags(msg);
    const bool w = flags & UiCtlDlgSizeWidth, ht = flags & UiCtlDlgSizeHeight;
    // The sizing grip is the lower right corner, 28 wide and 24 high. In a frame 200 wide it
    // starts at x = 172.
    if ((w || ht) && h.x >= h.width - 28 && h.x < h.width && h.y >= 0 && h.y < 24) {
        *h.answer = (w && ht) ? kPartCornerBoth : (w ? kPartWidth : kPartHeight);
        return;
    }
    if (flags & UiCtlDlgClose) {
        // Hit points count from the frame's lower left corner, so a rectangle from 0 gives the
        // square in the same coordinates.
        const float rect[4] = {0, 0, h.width, h.height};
        float square[4];
        DlgCloseSquare(square, flags, rect);
        if (Inside(square, h.x, h.y)) {
            *h.answer = kPartClose;
            return;
        }
    }
    if ((flags & UiCtlDlgCaption) && h.x >= 0 && h.x < h.width && h.y >= h.height - 20 && h.y < h.height)
        *h.answer = kPartMove;
}

void PartsChanged(FrameId frame, const void* arg) {
    // Only the layer of the close button is redrawn, so moving the pointer over it does not
    // rebuild art and title.
    if (static_cast<const FrPartsMsg*>(arg)->changed & 4) FrameInvalidateLayers(frame, 4);
}

// The close-button square of a box (tip, hint) answered as part 2.
void BoxCloseHit(const FrameHitMsg& h, float dx, float dy) {
    // The offsets must match those given to BoxCloseDraw: -4, -4 for the tip and -2, -10 for the
    // hint. Otherwise the button reacts beside its image.
    float square[4];
    Square(square, h.width + dx, h.height + dy);
    if (Inside(square, h.x, h.y)) *h.answer = kPartClose;
}

void BoxCloseDraw(FrameId frame, const FrameBuildMsg& m, HFrameImageList list, float dx, float dy, bool plainCells) {
    float square[4];
    Square(square, m.frameRect[2] + dx, m.frameRect[3] + dy);
    uint32_t cell = CloseCell(m);
    // The hint images have two cells, so the pressed state shows the hot cell instead of cell 2.
    if (plainCells && cell) cell = 1;
    FrameSetLayerImageCell(frame, square, list, cell, 2, nullptr);
}

}  // namespace

// Repeats the rule that sizing implies a caption, because callers may pass flags that did not go
// through Flags().
void UiCtlDlgMargins(uint32_t flags, float out[4]) {
    if (flags & (UiCtlDlgSizeWidth | UiCtlDlgSizeHeight)) flags |= UiCtlDlgCaption;
    const bool compact = flags & UiCtlDlgCompact;
    out[0] = compact ? 9 : 14;
    out[1] = compact ? 10 : 16;
    out[2] = compact ? 9 : 14;
    out[3] = compact ? 3 : 10;
    if (flags & UiCtlDlgCaption) {
        // The caption adds 20 to the upper margin: 30 normally, 23 when compact. Without a caption
        // a close button sets it to 16 in both cases.
        out[3] += 20;
    } else if (flags & UiCtlDlgClose) {
        out[3] = 16;
    }
}

uint32_t UiCtlDlg(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgFirstUse:
            g_dlgClose.Make(kCloseArt, 16, 16, 64, 16, 3);
            break;
        case FrameMsgLastFrame:
            g_dlgClose.Release();
            break;
        case FrameMsgBuildLayers:
            DlgBuild(msg, *static_cast<const FrameBuildMsg*>(arg));
            break;
        case FrameMsgAttach:
            if (msg->param) *msg->param = nullptr;
            ApplyEscapeRule(frame, Flags(msg));
            // Lets a change of the escape preference reach dialogs that are already open.
            FrameRegisterNotify(frame, UiNotifyPrefFlag);
            break;
        case FrameMsgMargins:
            UiCtlDlgMargins(Flags(msg), static_cast<float*>(out));
            return 0;
        case FrameMsgHitOuter:
            DlgHit(msg, *static_cast<const FrameHitMsg*>(arg));
            return 0;
        case FrameMsgKeyDown:
            if (static_cast<const FrKeyMsg*>(arg)->code == FrKeyEscape) {
                FrameClose(frame);
                // Closing may destroy the frame. The key then counts as handled and the base is
                // not called for a frame that is gone; if the frame survives, the message goes on
                // as usual.
                if (!FrameIsValid(frame)) return 1;
            }
            break;
        case FrameMsgPartsChanged:
            PartsChanged(frame, arg);
            break;
        case FrameMsgMoveEnded:
        case FrameMsgResizeEnded:
            if (!(Flags(msg) & UiCtlDlgNoMoveNotice)) {
                uint32_t record = frame;
                FrNotify(UiNotifyWindowMoved, &record, nullptr);
            }
            break;
        case UiNotifyPrefFlag:
            // The notice names the flag that changed; changes of other flags are ignored.
            if (arg && *static_cast<const uint32_t*>(arg) == UiPrefFlagNoEscapeClose) ApplyEscapeRule(frame, Flags(msg));
            break;
        case UiCtlMsgSetColour:
            SetColour(msg, arg);
            break;
        default:
            break;
    }
    // Handling the message may have ended the frame, in which case the base must not see it.
    // Messages with frame 0 still go through.
    if (!FrameIsValid(frame) && frame) return 0;
    return FrameCallBase(msg, arg, out);
}

// The tip box: flag 1 adds a close button, and a set colour adds a fill and changes the border
// art.
uint32_t UiCtlTip(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    const uint32_t flags = msg->flags & ~FrameHandlerAttached;
    switch (msg->msg) {
        case FrameMsgFirstUse:
            g_tipClose.Make(kCloseArt, 16, 16, 64, 16, 3);
            break;
        case FrameMsgLastFrame:
            g_tipClose.Release();
            break;
        case FrameMsgAttach:
            if (msg->param) *msg->param = nullptr;
            break;
        case FrameMsgBuildLayers: {
            const auto& m = *static_cast<const FrameBuildMsg*>(arg);
            const uint32_t colour = Colour(msg);
            const float* rect = m.frameRect;
            if ((m.mask & 1) && (colour >> 24)) {
                const float inset[4] = {rect[0] + 2, rect[1] + 2, rect[2] - 2, rect[3] - 2};
                if (inset[2] > inset[0] && inset[3] > inset[1]) FrPaintSolidRect(frame, 0, inset, colour);
            }
            if (m.mask & 2) UiCtlNineGrid(frame, rect, (colour >> 24) ? kTipArtColoured : kTipArt, 32, 32, 1);
            if ((m.mask & 4) && (flags & 1)) BoxCloseDraw(frame, m, g_tipClose.list, -4, -4, false);
            break;
        }
        case FrameMsgMargins: {
            auto* o = static_cast<float*>(out);
            // With the button the upper margin is 20, its offset of 4 plus its height of 16, so
            // the content starts just below it.
            o[0] = 7, o[1] = 9, o[2] = 7, o[3] = (flags & 1) ? 20.0f : 9.0f;
            return 0;
        }
        case FrameMsgHitOuter:
            if (flags & 1) BoxCloseHit(*static_cast<const FrameHitMsg*>(arg), -4, -4);
            return 0;
        case FrameMsgPartsChanged:
            PartsChanged(frame, arg);
            break;
        case UiCtlMsgSetColour:
            SetColour(msg, arg);
            break;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

// The hint box: flags 2 and 4 choose other art, and flag 1 adds the close button. Unlike the
// dialog and the tip, it takes no colour.
uint32_t UiCtlHint(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    const uint32_t flags = msg->flags & ~FrameHandlerAttached;
    switch (msg->msg) {
        case FrameMsgFirstUse:
            g_hintClose[0].Make(kHintClosePlain, 16, 16, 32, 16, 2);
            g_hintClose[1].Make(kHintCloseVariant, 16, 16, 32, 16, 2);
            g_hintClose[2].Make(kHintCloseVariant, 16, 16, 32, 16, 2);
            break;
        case FrameMsgLastFrame:
            for (auto& l : g_hintClose) l.Release();
            break;
        case FrameMsgBuildLayers: {
            const auto& m = *static_cast<const FrameBuildMsg*>(arg);
            const uint32_t art = (flags & 2) ? kHintArt2 : (flags & 4) ? kHintArt4 : kHintArtPlain;
            if (m.mask & 2) UiCtlNineGrid(frame, m.frameRect, art, 32, 32, 1);
            if ((m.mask & 4) && (flags & 1)) {
                const uint32_t which = (flags & 4) ? 1 : (flags & 2) ? 2 : 0;
                BoxCloseDraw(frame, m, g_hintClose[which].list, -2, -10, true);
            }
            break;
        }
        case FrameMsgMargins: {
            auto* o = static_cast<float*>(out);
            // The button lies 10 below the upper edge and is 16 high, which makes the upper margin
            // of 26.
            o[0] = 10, o[1] = 12, o[2] = 10, o[3] = (flags & 1) ? 26.0f : 12.0f;
            return 0;
        }
        case FrameMsgHitOuter:
            if (flags & 1) BoxCloseHit(*static_cast<const FrameHitMsg*>(arg), -2, -10);
            return 0;
        case FrameMsgPartsChanged:
            PartsChanged(frame, arg);
            break;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}
