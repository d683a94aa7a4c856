/*
 * Gives the engine's edit, input-method and selectable-text controls the game's look. A skin names
 * its base in answer to the class query, answers the messages it restyles and hands the rest down
 * with FrameCallBase; some bases are skins too, so an arrow button passes through UiCtlImePageBtn
 * to UiCtlBtn. UiCtlEditSkin pushes UiCtlEditBox at creation, and the box, asked for child
 * procedures, names the candidate and reading windows; the candidate window names its own parts in
 * turn. The edit boxes share one set of materials.
 */
#include "ui/ctl/uictledit.h"

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctledit/ctledit.h"
#include "frame/ctlimecand/ctlimecand.h"
#include "frame/ctlimereading/ctlimereading.h"
#include "frame/ctltext/ctltext.h"
#include "frame/ctltextselectable/ctltextselectable.h"
#include "frame/imagelist/frimagelist.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "graphics/build/grbuild.h"
#include "platform/event/evtinput.h"
#include "text/text/text.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictllist.h"
#include "ui/ctl/uictlpanel.h"
#include "ui/pregame/uiart.h"

namespace {

constexpr uint32_t kFocusedArt = 134717, kPlainArt = 134716, kIndicatorArt = 8959;
constexpr uint32_t kPagePressed = 134698, kPageHover = 134696, kPageChecked = 157942;
constexpr uint32_t kLight = 0xFFF0F0F0, kGrey = 0xFFA0A0A0, kGold = 0xFFFFEAB8;
constexpr uint32_t kHintText = 42;

// Valid only between FrameMsgFirstUse and FrameMsgLastFrame, so painting must fall within that
// span.
struct EditClass {
    HGrMaterial caret = nullptr, selection = nullptr;
    UiCtlClassList indicator;
};
EditClass g_edit;

HGrMaterial Solid(uint32_t argb) {
    const ArgbColor colour = argb;
    return GrBuildSolidMaterial(&colour, FrSolidMaterialFlags, 0);
}

void MaterialOver(FrameId frame, const FramePaintMsg& p, HGrMaterial material) {
    const float size[2] = {1, 1}, origin[2] = {0, 0};
    FrameSetLayerImage(frame, p.rect, material, size, origin, p.value1, nullptr);
}

bool ReadOnly(FrameId frame) { return UiCtlQueryFlag(frame, CtlMsgEditGetReadOnly); }




// Returns 1 when the kind is dealt with, even if nothing was drawn, and 0 to let the base paint
// it.
uint32_t EditPaint(const FrameMsg* msg, const FramePaintMsg& p) {
    const FrameId frame = msg->frame;
    switch (p.value0) {
        case CtlEditPaintBack:
            UiCtlNineGrid(frame, p.rect, UiCtlEditFrameArt(FrameHasFocus(frame), ReadOnly(frame)), 32, 16, p.value1);
            return 1;
        case CtlEditPaintCaret:
            MaterialOver(frame, p, g_edit.caret);
            return 1;
        case CtlEditPaintIndicator: {
            // Focus and input mode are read while painting, so a mode change shows only when this
            // layer is painted again. A cell of -1 draws nothing yet still returns 1, which keeps
            // the base from painting an indicator.
            const int32_t cell = UiCtlEditIndicatorCell(FrameHasFocus(frame), EvtGetImeMode(), EvtGetImeModeFlags());
            if (cell >= 0) FrameSetLayerImageCell(frame, p.rect, g_edit.indicator.list, uint32_t(cell), p.value1, nullptr);
            return 1;
        }
        case CtlEditPaintSelection:
            MaterialOver(frame, p, g_edit.selection);
            return 1;
        default:
            return 0;
    }
}

// Message 10 comes once the frame's chain is attached: a handler pushed then is
// attached on its own, not by the chain's walk.
void PushOnCreated(const FrameMsg* msg, FrameProc proc, uint32_t flags) {
    if (msg->msg == FrameMsgCreated && FrameIsValid(msg->frame)) FrameAddHandler(msg->frame, proc, flags);
}

}  // namespace

int32_t UiCtlEditIndicatorCell(bool focused, uint32_t kind, uint32_t conversion) {
    if (!focused || kind == 0 || kind == 5) return -1;
    // Below 0x10000 the word counts only as zero or not: kind 3 gives cell 0 for 0 and cell 3 for
    // 1. From there on its upper half is added to 4 for kind 2 or 15 for kind 3, so 0x30000 gives
    // 7 or 18. The upper half is then at least 1, so the runs begin at cells 5 and 16, and kind 2
    // stays clear of kind 3's run up to an upper half of 11.
    if (conversion < 0x10000) return conversion ? int32_t(kind) : 0;
    ED_ASSERT_MSG(kind == 2 || kind == 3, "UiCtlEditBox: conversion word without its kind");
    return int32_t(conversion >> 16) + (kind == 2 ? 4 : 15);
}

uint32_t UiCtlEditFrameArt(bool focused, bool readOnly) { return focused && !readOnly ? kFocusedArt : kPlainArt; }

uint32_t UiCtlEditSkin(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &CtlEditProc;
        return 0;
    }
    // The push comes before the base call, so UiCtlEditBox is in place when the base handles the
    // creation message.
    PushOnCreated(msg, &UiCtlEditBox, 0);
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlEditBox(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgFirstUse:
            // Making them twice would overwrite live handles and lose them. The last-frame case
            // sets them back to null, so the class can be used again.
            ED_ASSERT_MSG(!g_edit.caret && !g_edit.selection, "UiCtlEditBox: class resources made twice");
            // The top byte is alpha: 0xFF makes the caret opaque, while 0x60, 96 of 255 or about
            // 38 percent, leaves the selection translucent.
            g_edit.caret = Solid(0xFFF0F0F0);
            g_edit.selection = Solid(0x60A096DC);
            g_edit.indicator.Make(kIndicatorArt, 17, 17, 128, 128, 24);
            return 0;
        case FrameMsgLastFrame:
            HandleCloseSafe(g_edit.caret);
            HandleCloseSafe(g_edit.selection);
            g_edit.caret = g_edit.selection = nullptr;
            g_edit.indicator.Release();
            return 0;
        case FrameMsgPaint:
            if (EditPaint(msg, *static_cast<const FramePaintMsg*>(arg))) return 0;
            break;
        case FrameMsgEnable:
            // The text colour depends on the enabled state, so a change needs a repaint; the base
            // still hears the message.
            FrameInvalidate(frame);
            break;
        case FrameMsgMargins:
            UiCtlSetMargins(out, 6, 3, 6, 3);
            return 0;
        case CtlMsgEditDrawText:
            UiCtlDrawTextRecord(frame, arg, FrameIsEnabled(frame) ? kLight : kGrey, 0, 0);
            return 0;
        case CtlMsgEditWarning:
            // The record is filled first and the message then goes on, so the base gets it with
            // the answer in place. The child procedures below work the same way.
            ED_ASSERT(out);
            *static_cast<CtlEditWarning*>(out) = {TextEncodeString(kHintText), &UiCtlTip};
            break;
        case CtlMsgEditChildProcs:
            ED_ASSERT_MSG(out, "UiCtlEditBox: no record for the child procedures");
            *static_cast<CtlEditChildProcs*>(out) = {&UiCtlImeCand, &UiCtlImeReading, &UiCtlScroll};
            break;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlImeCand(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlImeCandProc;
            return 0;
        // Stops the build message before the base, so the candidate control adds no layers of its
        // own; the back is left to UiCtlPanelBack, pushed at creation.
        case FrameMsgBuildLayers:
            return 0;
        case CtlMsgImeCandConfig:
            ED_ASSERT_MSG(out, "UiCtlImeCand: no record for the parts");
            *static_cast<CtlImeCandConfig*>(out) = {&UiCtlImeNextBtn, &UiCtlImePrevBtn, &UiCtlImeCandEntry,
                                                    &UiCtlScroll, &UiCtlImeCandText, 2, 3, 6, 16, 60, 24};
            return 0;
        default:
            break;
    }
    // Creation must leave the switch by break: an early return would skip both this push and the
    // base call.
    PushOnCreated(msg, &UiCtlPanelBack, UiCtlPanelArtB);
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlImeReading(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlImeReadingProc;
            return 0;
        case FrameMsgPaint:
            // Only kind 0 is kept from the base; the other kinds are still passed to it.
            if (static_cast<const FramePaintMsg*>(arg)->value0 == 0) return 0;
            break;
        default:
            break;
    }
    PushOnCreated(msg, &UiCtlPanelBack, UiCtlPanelArtB);
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlImePageBtn(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &UiCtlBtn;
            return 0;
        case FrameMsgPaint: {
            const auto& p = *static_cast<const FramePaintMsg*>(arg);
            // Pressed is tested before hover because both can hold at once. With neither, nothing
            // is drawn, and the return keeps UiCtlBtn from painting its own art for this kind.
            if (p.value0 == 0) {
                if (UiCtlQueryFlag(frame, CtlMsgBtnIsPressed)) {
                    UiCtlNineGrid(frame, p.rect, kPagePressed, 32, 32, p.value1);
                } else if (FrameIsMouseOver(frame)) {
                    UiCtlNineGrid(frame, p.rect, kPageHover, 32, 32, p.value1);
                }
                return 0;
            }
            if (p.value0 == 1) {
                if (UiCtlQueryFlag(frame, CtlMsgBtnIsChecked))
                    UiCtlTextureRect(frame, p.rect, kPageChecked, 64, 64, 0, 0, 64, 64, 4);
                return 0;
            }
            break;
        }
        case FrameMsgMargins: {
            const bool pressed = UiCtlQueryFlag(frame, CtlMsgBtnIsPressed);
            // Opposite sides change by +2 and -2: 12, 8, 8, 12 when pressed against 10 all round.
            // Each pair still adds up to 20, so the content moves by 2 and keeps its size.
            const float d = pressed ? 2.0f : 0.0f;
            UiCtlSetMargins(out, 10 + d, 10 - d, 10 - d, 10 + d);
            return 0;
        }
        case CtlMsgBtnBoxMetrics: {
            auto* box = static_cast<float*>(out);
            box[0] = 32, box[1] = 32, box[2] = 8;
            return 0;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

namespace {

// Both arrows run through here and differ only in their text. They take painting and box metrics
// from UiCtlImePageBtn but answer the margins themselves.
uint32_t ImeArrow(const FrameMsg* msg, void* arg, void* out, const char16_t* text) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &UiCtlImePageBtn;
            return 0;
        case FrameMsgCreated:
            if (FrameIsValid(msg->frame)) CtlBtnSetTextLiteral(msg->frame, text);
            break;
        case FrameMsgMargins: {
            // The same press shift over a smaller margin: 4 all round becomes 6, 2, 2, 6.
            const float d = UiCtlQueryFlag(msg->frame, CtlMsgBtnIsPressed) ? 2.0f : 0.0f;
            UiCtlSetMargins(out, 4 + d, 4 - d, 4 - d, 4 + d);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

}  // namespace

uint32_t UiCtlImeNextBtn(const FrameMsg* msg, void* arg, void* out) { return ImeArrow(msg, arg, out, u">"); }
uint32_t UiCtlImePrevBtn(const FrameMsg* msg, void* arg, void* out) { return ImeArrow(msg, arg, out, u"<"); }

uint32_t UiCtlImeCandEntry(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &UiCtlTextSel;
            return 0;
        case CtlMsgSelDrawLabel: {
            // The sender's record stays as it was: bit 0 of value1 is set in a copy, and the copy
            // goes down to UiCtlTextSel. It lives on this stack, so it is good only until the call
            // returns.
            FrameDrawTextMsg r = *static_cast<const FrameDrawTextMsg*>(arg);
            r.value1 |= 1;
            return FrameCallBase(msg, &r, out);
        }
        default:
            return FrameCallBase(msg, arg, out);
    }
}

uint32_t UiCtlImeCandText(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlTextProc;
            return 0;
        case FrameMsgCreated:
            // The argument is the flag word itself, not a pointer to it.
            if (FrameIsValid(msg->frame))
                FrameSendMsg(msg->frame, CtlMsgTextSetFlags, reinterpret_cast<void*>(uintptr_t{17}), nullptr);
            break;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlTextSel(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlTextSelectableProc;
            return 0;
        case FrameMsgMargins:
            UiCtlSetMargins(out, 1, 0, 1, 2);
            return 0;
        case CtlMsgSelDrawText:
        case CtlMsgSelDrawLabel: {
            const bool selected = UiCtlQueryFlag(frame, CtlMsgSelIsSelected);
            // Disabled wins over selected: a selected row that is disabled is grey, not gold.
            const uint32_t colour = !FrameIsEnabled(frame) ? kGrey : selected ? kGold : kLight;
            UiCtlDrawTextRecord(frame, arg, colour, 4, msg->msg == CtlMsgSelDrawText ? 16 : 17);
            return 0;
        }
        case CtlMsgSelDrawBack: {
            const auto& m = *static_cast<const FrameBuildMsg*>(arg);
            // Bit 5 asks for layer 5, the number handed to UiArtDraw below. Whether or not it is
            // set, the message ends here and the base draws no back.
            if (m.mask & (1u << 5)) {
                const bool selected = UiCtlQueryFlag(frame, CtlMsgSelIsSelected);
                UiArtDraw(frame, m.clientRect, 5, selected, FrameIsMouseOver(frame), nullptr);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}
