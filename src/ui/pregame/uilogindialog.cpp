/*
 * Wraps an installable inner frame in a dialog that inherits from UiCtlDlg. The inner procedure is
 * read when a dialog attaches, so it must be set before then; with none set, no child is made.
 */
#include "ui/pregame/uilogindialog.h"

#include "frame/relation/frrelation.h"
#include "ui/ctl/uictldlg.h"

namespace {

constexpr uint32_t kLoginInnerChild = 0;
constexpr uint32_t kLoginCodeA = 6, kLoginCodeB = 7;
FrameProc g_loginInner = nullptr;

}  // namespace

FrameId UiLoginDialogCreate(FrameId parent, uint32_t childId) {
    return FrameCreate(parent, 0, childId, &UiLoginDialogProc, nullptr, nullptr);
}

uint32_t UiLoginDialogProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
    case FrameMsgClassQuery:
        static_cast<FrameClassQuery*>(arg)->baseProc = &UiCtlDlg;
        return 0;
    case FrameMsgAttach:
        if (g_loginInner) FrameCreate(msg->frame, 0, kLoginInnerChild, g_loginInner, nullptr, nullptr);
        break;
    case FrameMsgNotifyParent: {
        const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
        // Both the child id and the code must match; other notifications go to the base dialog.
        if (FrameGetChildId(n.frame) != kLoginInnerChild || (n.code != kLoginCodeA && n.code != kLoginCodeB)) break;
        // The parent is told first, while this frame still exists to be named as the sender.
        FrameNotifyParent(msg->frame, n.code == kLoginCodeA ? kLoginCodeB : kLoginCodeA, n.arg, nullptr);
        FrameDestroy(msg->frame);
        // Returns without the base call, since the frame was just destroyed.
        return 0;
    }
    default:
        break;
    }
    return FrameCallBase(msg, arg, out);
}

void UiLoginDialogSetInnerProc(FrameProc proc) { g_loginInner = proc; }
