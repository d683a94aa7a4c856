/*
 * Implements two controls by layering a frame procedure over an existing one: a tooltip box that
 * holds a small button, and a two-cell bullet over the image list control. The box makes its
 * button at attach and then works as a relay: enable state and user messages go down to the
 * button, while its higher notification codes go up to the box's parent. Bullets share one image
 * list, g_bulletList, made on the class's first use and released with its last frame.
 */
#include "ui/ctl/uictltipbtn.h"

#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctlimagelist/ctlimagelist.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictldlg.h"

namespace {

constexpr uint32_t kTipButtonStyleLow = 0x280, kTipButtonStyleMask = 0x3FF;
constexpr uint32_t kTipButtonMouseKinds = FrMouseLeft | FrMouseHover;  // 17
constexpr float kTipButtonMarginTrim = 2;
constexpr uint32_t kTipButtonOwnCodes = FrameNotifyMouseDown;  // codes up to it stay here

UiCtlClassList g_bulletList;
constexpr uint32_t kBulletCellOn = 0, kBulletCellOff = 1;

FrameId TipButtonButton(FrameId frame) { return FrameGetChild(frame, UiTipButtonChildButton); }

// Reads the state from the frame, not from the message, and gives box and button the same mouse
// kinds; a disabled pair gets none.
void TipButtonFollowEnable(FrameId frame) {
    const uint32_t on = FrameIsEnabled(frame);
    const uint32_t kinds = on ? kTipButtonMouseKinds : 0;
    FrameSetMouseFlags(frame, kinds, ~0u);
    if (const FrameId button = TipButtonButton(frame)) {
        FrameEnable(button, on);
        FrameSetMouseFlags(button, kinds, ~0u);
    }
}

}  // namespace

uint32_t UiCtlTipButtonProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
    case FrameMsgClassQuery:
        static_cast<FrameClassQuery*>(arg)->baseProc = &UiCtlTip;
        return 0;
    case FrameMsgAttach: {
        const uint32_t r = FrameCallBase(msg, arg, out);
        // The attach argument points at the create parameter, which is the text pointer itself;
        // without an argument the button is created with null.
        void* text = arg ? *static_cast<void* const*>(arg) : nullptr;
        // The low ten style bits are replaced and the rest passed on: a box style of 0x10005 makes
        // a button style of 0x10280.
        const uint32_t style = (msg->style & ~kTipButtonStyleMask) | kTipButtonStyleLow;
        const FrameId button = FrameCreate(frame, style, UiTipButtonChildButton, &UiCtlBtn, text, nullptr);
        FrameSetHandlerFlags(button, &UiCtlBtn, UiCtlBtnSmall, UiCtlBtnSmall);
        return r;
    }
    case FrameMsgEnable:
        TipButtonFollowEnable(frame);
        break;
    case FrameMsgMargins: {
        const uint32_t r = FrameCallBase(msg, arg, out);
        // The base has to fill the four margins before they are trimmed; a base margin of 6
        // becomes 4.
        auto* m = static_cast<float*>(out);
        for (int i = 0; i < 4; ++i) m[i] -= kTipButtonMarginTrim;
        return r;
    }
    case FrameMsgMeasure: {
        const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
        const FrameId button = TipButtonButton(frame);
        if (m.desired && button) FrameMeasure(m.desired, button, m.width, m.height);
        return 0;
    }
    case FrameMsgNotifyParent: {
        const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
        // Raised again in the box's own name, so the parent sees the box as the sender and needs
        // no knowledge of the inner button.
        if (n.childId == UiTipButtonChildButton && n.code > kTipButtonOwnCodes)
            return FrameNotifyParent(frame, n.code, n.arg, n.out);
        break;
    }
    default:
        // The button's answer is returned, and the tooltip base sees these messages only when
        // there is no button.
        if (msg->msg >= FrameMsgFirstUser && frame) {
            if (const FrameId button = TipButtonButton(frame)) return FrameSendMsg(button, msg->msg, arg, out);
        }
        break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlBulletProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
    case FrameMsgClassQuery:
        static_cast<FrameClassQuery*>(arg)->baseProc = &CtlImageListProc;
        return 0;
    case FrameMsgFirstUse:
        g_bulletList.Make(UiBulletFile, 13, 13, 32, 16, 2);
        break;
    case FrameMsgLastFrame:
        g_bulletList.Release();
        break;
    case FrameMsgCreated:
        if (FrameIsValid(frame)) {
            // The message comes back into this procedure and reaches the image list control
            // through the base call at the end.
            const CtlImageListCell cell{g_bulletList.list, kBulletCellOn};
            FrameSendMsg(frame, CtlMsgImageListSet, const_cast<CtlImageListCell*>(&cell), nullptr);
        }
        break;
    case FrameMsgMargins:
        UiCtlSetMargins(out, 0, 0, 2, 0);
        return 0;
    case FrameMsgMeasure: {
        const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
        if (m.desired) m.desired[0] = m.desired[1] = 10;
        return 0;
    }
    case UiBulletMsgSet: {
        const uint32_t cell = arg ? kBulletCellOn : kBulletCellOff;
        return FrameSendMsg(frame, CtlMsgImageListSetCell, reinterpret_cast<void*>(uintptr_t(cell)), nullptr);
    }
    default:
        break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlBulletCell(FrameId bullet) {
    // Remains the result if the message fills nothing in.
    uint32_t cell = CtlImageListNoCell;
    FrameSendMsg(bullet, CtlMsgImageListCell, nullptr, &cell);
    return cell;
}
