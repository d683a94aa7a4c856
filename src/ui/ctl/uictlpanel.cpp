/*
 * Changes the look of existing controls by answering a few messages and passing the others to the
 * base. Two of the procedures name their base in the class query; the panel background and the
 * hover fade name none and work on whatever frame they are put on. Layer builds draw the art first
 * and then go on to the base, so its own content is still built.
 */
#include "ui/ctl/uictlpanel.h"

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctltext/ctltext.h"
#include "frame/dlgmsg/dlgmsg.h"
#include "frame/font/frfont.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictllist.h"

namespace {

constexpr uint32_t kLayer9Art = 144524, kFramedArt = 164469;
constexpr float kFadeLow = 0.7f, kFadeHigh = 1.0f, kFadeSeconds = 0.2f;


// Zero and ids of frames that are no longer valid count as outside, so neither reaches the
// descendant test.
bool Under(FrameId frame, FrameId other) { return other && FrameIsValid(other) && FrameIsDescendant(frame, other); }

}  // namespace

uint32_t UiCtlPanelBackFile(uint32_t flags) {
    // The order of the tests settles combined flags: 0x0A, wide with art A, gives the wide art
    // 156340, and no art flag at all gives 134698.
    if (flags & UiCtlPanelLayer9) return 0;
    if (flags & UiCtlPanelWide) return 156340;
    if (flags & UiCtlPanelArtA) return 134696;
    if (flags & UiCtlPanelArtB) return 134697;
    if (flags & UiCtlPanelArtC) return 191395;
    return 134698;
}

uint32_t UiCtlMsgBox(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &DlgMsgProc;
            return 0;
        // The message box asks for the procedures of its parts here; out must point to a
        // DlgMsgSkins to fill.
        case DlgMsgMsgSkins:
            ED_ASSERT(out);
            *static_cast<DlgMsgSkins*>(out) = {&UiCtlBtn, &UiCtlScrollView};
            return 0;
        default:
            return FrameCallBase(msg, arg, out);
    }
}

uint32_t UiCtlPanelBack(const FrameMsg* msg, void* arg, void* out) {
    const uint32_t flags = msg->flags & ~FrameHandlerAttached;
    switch (msg->msg) {
        case FrameMsgBuildLayers: {
            const auto& m = *static_cast<const FrameBuildMsg*>(arg);
            HGrModel model = nullptr;
            // A model is asked for only when it will be tinted. It stays null without the tint
            // flag, and also when this pass does not build the panel's layer.
            HGrModel* tint = (flags & UiCtlPanelTint) ? &model : nullptr;
            if (flags & UiCtlPanelLayer9) {
                if (m.mask & (1u << 9)) UiCtlNineGrid(msg->frame, m.frameRect, kLayer9Art, 32, 32, 9, 7, 0, tint);
            } else if (m.mask & 1) {
                const uint32_t op = (flags & UiCtlPanelWide) ? 4 : 7;
                UiCtlNineGrid(msg->frame, m.frameRect, UiCtlPanelBackFile(flags), 32, 32, 0, op, 0, tint);
            }
            UiCtlTintAndRelease(model, 0x80FFFFFF);
            break;
        }
        case FrameMsgMargins:
            // The layer 9 look adds no margins of its own and leaves the answer to the base.
            if (flags & UiCtlPanelLayer9) break;
            if (flags & UiCtlPanelWide) {
                UiCtlSetMargins(out, 4, 9, 4, 10);
            } else {
                UiCtlSetMargins(out, 6, 4, 6, 4);
            }
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlTextFramed(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlTextProc;
            return 0;
        case FrameMsgAttach: {
            const uint32_t white = 0xFFFFFFFF;
            // Sent to the frame itself: this procedure has no case for either message, so both go
            // on to the text control below it.
            FrameSendMsg(msg->frame, CtlMsgTextSetColour, const_cast<uint32_t*>(&white), nullptr);
            FrameSendMsg(msg->frame, CtlMsgTextSetFlags, reinterpret_cast<void*>(uintptr_t{16}), nullptr);
            FrameSetFont(msg->frame, 8);
            return 0;
        }
        case FrameMsgBuildLayers: {
            const auto& m = *static_cast<const FrameBuildMsg*>(arg);
            if (m.mask & 4) UiCtlNineGrid(msg->frame, m.frameRect, kFramedArt, 512, 32, 2);
            break;
        }
        case FrameMsgMargins:
            UiCtlSetMargins(out, 12, 8, 12, 8);
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlHoverFade(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgAttach:
            FrameSetOpacity(frame, kFadeLow);
            FrameRegisterNotify(frame, FrNotifyHover);
            return 0;
        case FrNotifyHover: {
            const auto* ids = static_cast<const FrameId*>(arg);
            // The first id is the frame now under the pointer and the second the one before.
            // Comparing the two answers starts a fade only when the pointer crosses this frame's
            // border; a move from one child to another gives true twice and changes nothing.
            const bool now = Under(frame, ids[0]), before = Under(frame, ids[1]);
            if (now != before) {
                if (now) {
                    FrameFade(frame, 0, kFadeLow, kFadeHigh, kFadeSeconds);
                } else {
                    FrameFade(frame, 0, kFadeHigh, kFadeLow, kFadeSeconds);
                }
            }
            break;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}
