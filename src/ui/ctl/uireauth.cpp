/*
 * Builds a panel with a message and a button that opens the login dialog as a third child. Attach
 * creates the children, the size message places them, and notifications from the children drive
 * the button: a click disables it and creates the dialog, and the dialog's finish or destruction
 * enables it again.
 */
#include "ui/ctl/uireauth.h"

#include "base/core/edassert.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctltext/ctltext.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "text/text/text.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/pregame/uilogindialog.h"

namespace {

constexpr uint32_t kReauthButtonStyle = 0xC9000, kReauthMessageStyle = 0x9000;
constexpr uint32_t kReauthButtonText = 485, kReauthMessageText = 484;
// Both codes are 6, so a notification can only be told apart by checking the child id as well.
constexpr uint32_t kReauthCodeClick = 6, kReauthCodeDialogDone = 6;

struct Reauth {
    FrameId frame = 0;
};

}  // namespace

uint32_t UiReauthProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
    case FrameMsgAttach: {
        *msg->param = new Reauth{frame};
        // Created without a position; the FrameMsgSized case lays out both children.
        const FrameId button = FrameCreate(frame, kReauthButtonStyle, UiReauthChildButton, &UiCtlBtn, nullptr, nullptr);
        CtlBtnSetText(button, TextEncodeString(kReauthButtonText));
        const FrameId text = FrameCreate(frame, kReauthMessageStyle, UiReauthChildMessage, &CtlTextProc, nullptr,
                                         nullptr);
        CtlTextSetText(text, TextEncodeString(kReauthMessageText));
        return 0;
    }
    case FrameMsgDetach:
        ED_ASSERT_MSG(msg->param && *msg->param, "UiReauth: freed without an object");
        delete static_cast<Reauth*>(*msg->param);
        *msg->param = nullptr;
        return 0;
    case FrameMsgNotifyParent: {
        const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
        const uint32_t child = FrameGetChildId(n.frame);
        const FrameId button = FrameGetChild(frame, UiReauthChildButton);
        if (child == UiReauthChildButton && n.code == kReauthCodeClick) {
            // A click that arrives while the dialog still exists is ignored, which keeps it to one
            // dialog.
            if (FrameGetChild(frame, UiReauthChildDialog)) return 0;
            // Disabled before the dialog is created, so a notification sent during creation can
            // still enable the button last.
            FrameEnable(button, 0);
            UiLoginDialogCreate(frame, UiReauthChildDialog);
        } else if (child == UiReauthChildDialog &&
                   (n.code == kReauthCodeDialogDone || n.code == FrameNotifyDestroyed)) {
            // A dialog closed by its own close box must not leave the button dead.
            FrameEnable(button, 1);
        }
        return 0;
    }
    case FrameMsgSized: {
        const auto& s = *static_cast<const FrameSizedMsg*>(arg);
        const FrameId text = FrameGetChild(frame, UiReauthChildMessage);
        // In a 400 by 200 panel the message is 300 by 100 at 50, 90, centred across.
        FrameSetSize(text, 0.75f * s.width, 0.5f * s.height);
        FrameSetPos(text, 0.125f * s.width, 0.45f * s.height);
        const FrameId button = FrameGetChild(frame, UiReauthChildButton);
        float size[2];
        // The button keeps its measured size and is centred: 100 wide in that panel puts it at x
        // 150, y 50.
        FrameMeasure(size, button, s.width, s.height);
        FrameSetRect(button, (s.width - size[0]) / 2, 0.25f * s.height, size[0], size[1]);
        return 0;
    }
    default:
        return 0;
    }
}
