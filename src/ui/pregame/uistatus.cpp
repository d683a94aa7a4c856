#include "ui/pregame/uistatus.h"

#include "frame/mouse/frmouse.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/tip/frtip.h"

namespace {

constexpr float kBorder = 4;
constexpr float kTitle = 18;
constexpr char16_t kTip[] = u"Connection and frame status of this run";

uint32_t PartAt(const FrameHitMsg& h) {
    const bool left = h.x < kBorder, right = h.x >= h.width - kBorder;
    const bool bottom = h.y < kBorder, top = h.y >= h.height - kBorder;
    if (top && left) return FrPartCornerTopLeft;
    if (top && right) return FrPartCornerTopRight;
    if (bottom && right) return FrPartCornerBottomRight;
    if (bottom && left) return FrPartCornerBottomLeft;
    if (top) return FrPartTop;
    if (right) return FrPartRight;
    if (bottom) return FrPartBottom;
    if (left) return FrPartLeft;
    if (h.y >= h.height - kBorder - kTitle) return FrPartTitle;
    return FrPartClient;
}

uint32_t PanelProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &FrSolidPaintProc;
        return 0;
    }
    if (msg->msg == FrameMsgHitOuter) {
        auto* h = static_cast<FrameHitMsg*>(arg);
        if (*h->answer == 1) *h->answer = PartAt(*h);
        return 0;
    }
    return FrameCallBase(msg, arg, out);
}

// The tip's size until text controls measure the text itself.
uint32_t TipProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &FrSolidPaintProc;
        return 0;
    }
    if (msg->msg == FrameMsgMeasure) {
        auto* m = static_cast<FrameMeasureMsg*>(arg);
        m->desired[0] = 7.0f * float(sizeof kTip / sizeof kTip[0] - 1);
        m->desired[1] = 20;
        return 0;
    }
    return FrameCallBase(msg, arg, out);
}

}  // namespace

FrameId UiStatusPanelCreate() {
    const FrameId panel = FrameCreate(0, FrameStyleTopLevel, 0, &PanelProc, nullptr, nullptr);
    if (!FrameIsValid(panel)) return 0;
    FrameSetRect(panel, 0, 0, 240, 96);
    FrameSetPosFromTop(panel, 16, 16);
    FrameSetMinSize(panel, 120, 48);
    FrameSetTip(panel, 0, &TipProc, kTip, 0);
    return panel;
}
