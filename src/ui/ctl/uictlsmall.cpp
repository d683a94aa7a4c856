/*
 * Small composite and restyled controls. The labelled edit and the stat row build two children on
 * attach, find them again by child id, and turn their own messages into messages or text for those
 * children. The others mostly name a base control in the class query and change a few of its
 * answers, such as margins, art or measured width. Where a measured size is adjusted, the base is
 * called first, because the change is made to the result it has written.
 */
#include "ui/ctl/uictlsmall.h"

#include <algorithm>
#include <cstdlib>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlslider/ctlslider.h"
#include "frame/ctltext/ctltext.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/font/frfont.h"
#include "frame/key/frkey.h"
#include "frame/margins/frmargins.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "text/text/text.h"
#include "text/text/textformat.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictledit.h"
#include "ui/ctl/uictlpanel.h"

namespace {

constexpr uint32_t kSmallGold = 0xFFFFEAB8, kSmallLight = 0xFFF0F0F0, kTitle = 0xFFDCDCDC;
// Serves as the width or height limit when a child is to be measured at its natural size.
constexpr float kUnbounded = 1e6f;


void NoMouse(FrameId frame) { FrameSetMouseFlags(frame, 0, ~0u); }

void ClientRect(FrameId frame, float r[4]) {
    float c[4];
    FrameGetClientRect(c, frame);
    // Moves the client rectangle to start at 0, 0, so children are placed relative to their
    // parent's client area.
    r[0] = 0, r[1] = 0, r[2] = c[2] - c[0], r[3] = c[3] - c[1];
}

float Height(FrameId frame, float width) {
    float size[2];
    FrameMeasure(size, frame, width, kUnbounded);
    return size[1];
}

struct LabeledEdit {
    FrameId frame = 0;
};

void LabeledLayout(FrameId frame) {
    const FrameId edit = FrameGetChild(frame, UiCtlLabeledEditChildEdit);
    const FrameId label = FrameGetChild(frame, UiCtlLabeledEditChildLabel);
    // Attach creates the edit before the label, so a layout that comes before both exist has
    // nothing to place.
    if (!edit || !label) return;
    float r[4];
    ClientRect(frame, r);
    const float h = FrameGetFontHeight(frame), hl = Height(label, kUnbounded), he = Height(edit, r[2] - r[0]);
    float labelRect[4] = {r[0], r[1], r[2], r[3]};
    // Centres a label that is lower than the edit: with heights of 22 and 30, the label moves down
    // by 4.
    if (he > hl) MarginsApply(MarginsTop, labelRect, (he - hl) / 2);
    MarginsPlace(label, 0x94, labelRect, nullptr);
    // A gap of half the font height goes between the two. It is applied to the rectangle after the
    // label is placed and before the edit is, so the order of these calls matters.
    if (h > 0) MarginsApply(MarginsLeft, labelRect, h / 2);
    MarginsPlace(edit, 0x30, labelRect, nullptr);
}

uint32_t StatValueText(FrameId frame, intptr_t number) {
    // The sign is carried by the choice of text and the number is passed without it: -5 gives the
    // negative text with 5. Zero takes the positive text.
    const uint32_t id = number >= 0 ? UiStatTextPositive : UiStatTextNegative;
    const uint32_t magnitude = uint32_t(number >= 0 ? number : -number);
    CtlTextSetText(FrameGetChild(frame, UiCtlStatChildValue), TextEncodeStringArgs(id, TextParamNum1, magnitude));
    return 0;
}

// Measures or places the value first and the label second. desired may be null only when
// measureOnly is false, and it is left untouched if either child is missing.
void StatLayout(FrameId frame, bool measureOnly, float* desired) {
    const FrameId label = FrameGetChild(frame, UiCtlStatChildLabel);
    const FrameId value = FrameGetChild(frame, UiCtlStatChildValue);
    if (!label || !value) return;
    float r[4];
    ClientRect(frame, r);
    if (measureOnly) {
        float extent[2] = {0, 0};
        // The present size must not limit the answer, so both directions are opened before
        // anything is measured.
        r[2] = r[3] = kUnbounded;
        MarginsPlaceFrame(value, 0x8A, r, extent, nullptr);
        float total[2] = {0, 0};
        // Keeps 5 units between value and label and adds the width taken to the extent. Only the
        // measuring pass does this; the placing pass below applies no gap.
        MarginsShrinkRect(MarginsRight, r, 5, total);
        extent[0] += total[0];
        MarginsPlaceFrame(label, 0x86, r, extent, nullptr);
        desired[0] = extent[0];
        desired[1] = extent[1];
        return;
    }
    MarginsPlace(value, 0x8A, r, nullptr);
    MarginsPlace(label, 0x86, r, nullptr);
}

}  // namespace

uint32_t UiCtlLabeledEditProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgAttach: {
            const auto* p = *static_cast<const UiCtlLabeledEditParam* const*>(arg);
            // The parameter is required, unlike its label text, which may be null and then leaves
            // the label empty.
            ED_ASSERT_MSG(p, "UiCtlLabeledEditProc: no create parameter");
            *msg->param = new LabeledEdit{frame};
            FrameCreate(frame, p->editStyle | CtlChildStyle, UiCtlLabeledEditChildEdit, &UiCtlEditSkin, nullptr, nullptr);
            const FrameId label = FrameCreate(frame, CtlChildStyle, UiCtlLabeledEditChildLabel, &CtlTextMlProc, nullptr,
                                              nullptr);
            FrameSendMsg(label, CtlMsgTextMlTextFlags, reinterpret_cast<void*>(uintptr_t{16}), nullptr);
            if (p->label) CtlTextMlSetText(label, p->label);
            NoMouse(label);
            return 0;
        }
        case FrameMsgDetach:
            delete CtlTakeObject<LabeledEdit>(msg);
            return 0;
        case FrameMsgEnable:
            // The edit is a frame of its own, so the new enable state is handed on to it.
            if (const FrameId edit = FrameGetChild(frame, UiCtlLabeledEditChildEdit))
                FrameEnable(edit, FrameIsEnabled(frame));
            break;
        case FrameMsgNotifyParent: {
            const auto* n = static_cast<const FrameNotifyRecord*>(arg);
            // Codes 6 to 11 from the edit are raised again as this frame's own, with the same
            // argument and result pointers, so a parent can listen to it like a plain edit. Other
            // child notifications stop here.
            if (n->childId == UiCtlLabeledEditChildEdit && n->code >= 6 && n->code <= 11)
                FrameNotifyParent(frame, n->code, n->arg, n->out);
            return 0;
        }
        case FrameMsgSized:
            LabeledLayout(frame);
            return 0;
        case FrameMsgMeasure: {
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            const FrameId edit = FrameGetChild(frame, UiCtlLabeledEditChildEdit);
            const FrameId label = FrameGetChild(frame, UiCtlLabeledEditChildLabel);
            // Takes the full width offered and the height of the taller child; a missing child
            // counts as 0.
            m.desired[0] = m.width;
            m.desired[1] = std::max(edit ? Height(edit, m.width) : 0.0f, label ? Height(label, kUnbounded) : 0.0f);
            return 0;
        }
        case UiCtlMsgLabeledEditLabelSize: {
            float* size = static_cast<float*>(out);
            FrameMeasure(size, FrameGetChild(frame, UiCtlLabeledEditChildLabel), kUnbounded, kUnbounded);
            return 0;
        }
        case UiCtlMsgLabeledEditLabelColour:
            return FrameSendMsg(FrameGetChild(frame, UiCtlLabeledEditChildLabel), CtlMsgTextMlTextColour, arg, out);
        default:
            // Messages 64 to 75 go to the edit unchanged, so callers can use this frame as if it
            // were the edit. The two label messages have cases of their own above and never reach
            // this test.
            if (msg->msg >= 64 && msg->msg <= 75)
                return FrameSendMsg(FrameGetChild(frame, UiCtlLabeledEditChildEdit), msg->msg, arg, out);
            break;
    }
    return FrameCallBase(msg, arg, out);
}

void CtlQueryMsg76(FrameId frame, float size[2]) {
    // Cleared first, so a frame that does not answer the message leaves a size of 0 by 0.
    size[0] = size[1] = 0;
    FrameSendMsg(frame, UiCtlMsgLabeledEditLabelSize, nullptr, size);
}

// The colour is passed as the address of the parameter, so the receiver must read it during the
// call.
void CtlSendMsg77(FrameId frame, uint32_t argb) { FrameSendMsg(frame, UiCtlMsgLabeledEditLabelColour, &argb, nullptr); }

uint32_t UiCtlStatProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgAttach: {
            // The label and value keep fixed child ids, through which the text, number and layout
            // messages find them later.
            const FrameId label = FrameCreate(frame, 0x20300, UiCtlStatChildLabel, &CtlTextProc, nullptr, nullptr);
            const uint32_t gold = kSmallGold;
            FrameSendMsg(label, CtlMsgTextSetColour, const_cast<uint32_t*>(&gold), nullptr);
            NoMouse(label);
            const FrameId value = FrameCreate(frame, CtlChildStyle, UiCtlStatChildValue, &UiCtlStatValueProc, nullptr,
                                              nullptr);
            NoMouse(value);
            return 0;
        }
        case FrameMsgDetach:
            return 0;
        case FrameMsgMargins:
            UiCtlSetMargins(out, 0, 2, 0, 2);
            return 0;
        case UiCtlMsgStatLabel:
            ED_ASSERT_MSG(arg, "UiCtlStatProc: no label text");
            CtlTextSetText(FrameGetChild(frame, UiCtlStatChildLabel), static_cast<const char16_t*>(arg));
            return 0;
        case UiCtlMsgStatValue:
            ED_ASSERT_MSG(arg, "UiCtlStatProc: no value text");
            CtlTextSetText(FrameGetChild(frame, UiCtlStatChildValue), static_cast<const char16_t*>(arg));
            return 0;
        case UiCtlMsgStatNumber:
            // The number travels in the argument pointer itself and not behind it, so a null
            // argument is simply zero here, while the two text messages above require one.
            return StatValueText(frame, reinterpret_cast<intptr_t>(arg));
        case FrameMsgSized:
            StatLayout(frame, false, nullptr);
            return 0;
        case FrameMsgMeasure:
            StatLayout(frame, true, static_cast<const FrameMeasureMsg*>(arg)->desired);
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlStatValueProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery: {
            auto* q = static_cast<FrameClassQuery*>(arg);
            *q->style |= 0x29000;
            q->baseProc = &CtlTextProc;
            return 0;
        }
        case FrameMsgCreated:
            if (FrameIsValid(frame)) {
                const uint32_t light = kSmallLight;
                FrameSendMsg(frame, CtlMsgTextSetColour, const_cast<uint32_t*>(&light), nullptr);
                FrameSendMsg(frame, CtlMsgTextSetFlags, reinterpret_cast<void*>(uintptr_t{64}), nullptr);
                // Adds the panel background as a handler on top of the text, which gives the value
                // its box.
                FrameAddHandler(frame, &UiCtlStatValueMarginsProc, 0);
            }
            break;
        case FrameMsgMeasure: {
            const uint32_t r = FrameCallBase(msg, arg, out);
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            // Short values still get a box 23 wide, while longer ones keep the width the text
            // control measured.
            m.desired[0] = std::max(m.desired[0], 23.0f);
            return r;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

// Borrows UiCtlPanelBack for the box. The message is copied because the flags it arrives with
// belong to this handler and would otherwise choose the panel's look; 0 selects the plain art and
// its fixed margins.
uint32_t UiCtlStatValueMarginsProc(const FrameMsg* msg, void* arg, void* out) {
    FrameMsg panel = *msg;
    panel.flags = 0;
    const uint32_t r = UiCtlPanelBack(&panel, arg, out);
    // Must follow the panel's answer, which it corrects: the lower margin drops from 4 to 2.
    if (msg->msg == FrameMsgMargins) static_cast<float*>(out)[1] -= 2;
    return r;
}

uint32_t UiCtlTextPaddedProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlTextProc;
            return 0;
        case FrameMsgCreated:
            if (FrameIsValid(msg->frame)) FrameSetFont(msg->frame, 8);
            break;
        case FrameMsgMargins: {
            // Style 0x8000 pads the text by half its font height below and above, so a font height
            // of 20 adds 10 on each side; without it the margins are 0.
            const float h = (msg->style & 0x8000) ? FrameGetFontHeight(msg->frame) / 2 : 0.0f;
            UiCtlSetMargins(out, 0, h, 0, h);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

// Draws a title band on layer 0 and the frame's nonclient text over it on layer 3, each only when
// its mask bit is set. The band is drawn even without a title, and the upper margin of 20 keeps
// the content clear of it.
uint32_t UiCtlTitledPanelProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgBuildLayers: {
            const auto& m = *static_cast<const FrameBuildMsg*>(arg);
            float r[4];
            UiCtlGrowRect(r, m.clientRect, 3, 5, 3, 12);
            if (m.mask & 1) {
                const float band[4] = {r[0] + 8, r[3] - 32, r[2] - 8, r[3]};
                UiCtlNineGrid(frame, band, 134732, 128, 32, 0);
            }
            const char16_t* title = FrameGetNonclientText(frame);
            if ((m.mask & 8) && title && *title) {
                // The title is inset by 32 on each side and the band by 8: a grown rectangle 206
                // wide leaves 142 for the text and 190 for the band. At 64 or less no room is left
                // and the text is skipped.
                const float area[4] = {r[0] + 32, r[3] - 20, r[2] - 32, r[3]};
                if (area[2] > area[0]) FrameSetLayerText(frame, title, -1, area, 20, -1, 0, kTitle, nullptr, nullptr, 3);
            }
            break;
        }
        case FrameMsgMargins:
            UiCtlSetMargins(out, 0, 0, 0, 20);
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlSliderProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlSliderProc;
            return 0;
        case FrameMsgPaint: {
            const auto& p = *static_cast<const FramePaintMsg*>(arg);
            // Each of the two parts has separate art for the disabled state, which is why the
            // enable message below invalidates the frame. Other parts are painted by the base
            // slider.
            const bool on = FrameIsEnabled(frame);
            if (p.value0 == 1) {
                UiCtlNineGrid(frame, p.rect, on ? 134729 : 205451, 32, 16, p.value1);
                return 0;
            }
            if (p.value0 == 2) {
                UiCtlTextureRect(frame, p.rect, on ? 134730 : 205452, 32, 32, 0, 0, 32, 32, p.value1);
                return 0;
            }
            break;
        }
        case FrameMsgEnable:
            FrameInvalidate(frame);
            break;
        case CtlMsgSliderMetrics:
            *static_cast<CtlSliderMetrics*>(out) = {16, 32, 32};
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlEditDropFocusProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &UiCtlEditSkin;
            return 0;
        case FrameMsgNotifySelf: {
            const uint32_t code = static_cast<const FrameNotifyRecord*>(arg)->code;
            // Codes 9, 10 and 11 each have a handler flag that keeps the focus. With flags 0x2,
            // code 10 leaves it alone, while 9 and 11 clear it; other codes give 0 and never touch
            // it.
            const uint32_t keep = code == 9 ? 0x1 : code == 10 ? 0x2 : code == 11 ? 0x4 : 0;
            if (keep && !(msg->flags & keep)) FrameSetFocus(0);
            break;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlPlusButtonProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery: {
            auto* q = static_cast<FrameClassQuery*>(arg);
            *q->style |= UiCtlBtnStyleFace;
            q->baseProc = &UiCtlBtn;
            // These flags go to the base button, so its small look is fixed here and not left to
            // whoever creates the frame.
            q->baseFlags = UiCtlBtnSmall;
            q->baseCreateParam = nullptr;
            return 0;
        }
        case FrameMsgCreated:
            if (FrameIsValid(msg->frame)) CtlBtnSetTextLiteral(msg->frame, u"+");
            break;
        case FrameMsgMeasure: {
            const uint32_t r = FrameCallBase(msg, arg, out);
            // Widens the button by 16 beyond what the base measured for its text.
            static_cast<const FrameMeasureMsg*>(arg)->desired[0] += 16;
            return r;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}
