/*
 * Puts the game's look on the engine's auto-complete edit by answering a few messages and passing
 * the others to the base procedure. The edit's reply to CtlMsgAcConfig names the popup procedure,
 * which is how the two halves meet. Nothing is stored about which way the popup opened: painting
 * and margins each compare its position with its parent's again, so the two agree as long as
 * neither frame moves in between.
 */
#include "ui/ctl/uictlautocomplete.h"

#include "frame/content/frcontent.h"
#include "frame/ctleditautocomplete/ctleditautocomplete.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uictledit.h"
#include "ui/ctl/uictllist.h"

namespace {

constexpr uint32_t kPopupGridSide = 32, kPopupTexOp = 7, kPopupLayer = 0;

float AutoCompleteCentreY(FrameId frame) {
    float r[4];
    FrameGetOuterRect(r, frame);
    return (r[1] + r[3]) * 0.5f;
}

}  // namespace

bool UiAutoCompletePopupTurned(FrameId popup) {
    const FrameId parent = FrameGetParent(popup);
    // Without a parent there is nothing to compare with, so the popup counts as upright.
    if (!parent) return false;
    // Frame y grows upward.
    return AutoCompleteCentreY(popup) > AutoCompleteCentreY(parent);
}

void UiAutoCompletePopupMargins(bool turned, float out[4]) {
    // The 2 unit margin follows the mirrored art: it is at the top when upright and at the bottom
    // when turned.
    UiCtlSetMargins(out, 4, turned ? 2 : 4, 4, turned ? 4 : 2);
}

uint32_t UiCtlEditAutoCompleteProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
    case FrameMsgClassQuery:
        static_cast<FrameClassQuery*>(arg)->baseProc = &CtlEditAutoCompleteProc;
        return 0;
    case FrameMsgCreated:
        // The look is a second handler on the same frame; the test keeps it from being added
        // twice.
        if (FrameIsValid(msg->frame) && !FrameHasHandler(msg->frame, &UiCtlEditBox))
            FrameAddHandler(msg->frame, &UiCtlEditBox, 0);
        break;
    case CtlMsgAcConfig:
        if (out) *static_cast<CtlAcConfig*>(out) = {&UiCtlTextSel, &UiCtlAutoCompletePopup, 1.0f, -1.0f, 0, 0, 100.0f};
        return 0;
    default:
        break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlAutoCompletePopup(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
    case FrameMsgClassQuery:
        static_cast<FrameClassQuery*>(arg)->baseProc = &UiCtlScrollView;
        return 0;
    case FrameMsgBuildLayers: {
        // The scroll view paints nothing of its own: the box is this look's layer 0.
        const auto& b = *static_cast<const FrameBuildMsg*>(arg);
        const float* r = b.frameRect;
        // Only a requested layer with a real area is drawn; the base gets the message either way.
        if (!(b.mask & (1u << kPopupLayer)) || !(r[2] > r[0]) || !(r[3] > r[1])) break;
        // A rectangle given top edge first draws the box mirrored top to bottom.
        const bool turned = UiAutoCompletePopupTurned(msg->frame);
        // Swapping the two y values does the mirroring, so {0, 0, 50, 80} is passed as {0, 80, 50,
        // 0}.
        const float rect[4] = {r[0], turned ? r[3] : r[1], r[2], turned ? r[1] : r[3]};
        const uint32_t size[2] = {kPopupGridSide, kPopupGridSide};
        FrameSetLayerNineGridThirds(msg->frame, rect, UiArtName(UiAutoCompletePopupFile), size, kPopupTexOp, 0,
                                    kPopupLayer, nullptr);
        break;
    }
    case FrameMsgMargins:
        // Margins may be asked with no frame; the upright ones are answered then.
        UiAutoCompletePopupMargins(msg->frame && UiAutoCompletePopupTurned(msg->frame), static_cast<float*>(out));
        return 0;
    default:
        break;
    }
    return FrameCallBase(msg, arg, out);
}
