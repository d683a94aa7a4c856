/*
 * Puts a leave prompt on the Escape key. A catcher frame, made at start, creates a message box
 * under itself on Escape, and the box's answer comes back to it as a parent notification that
 * forgets the prompt and may call the quit callback. All three functions and the catcher share
 * g_leave, which tracks one prompt at a time.
 */
#include "ui/pregame/uileave.h"

#include "base/time/handle.h"
#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/dlgmsg/dlgmsg.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "graphics/build/grbuild.h"

namespace {

struct Leave {
    FrameId catcher = 0;
    FrameId prompt = 0;
    void (*quit)() = nullptr;
};
Leave g_leave;

// Ours: the panel behind the prompt and its border (the message box draws no frame).
constexpr ArgbColor kLeavePanel = 0xF0202830, kLeaveBorder = 0xFFA0A8B0;

// On top of the box: a panel over the whole box and a border around it, under the
// box's own text and buttons.
uint32_t PanelProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgBuildLayers) {
        const auto* b = static_cast<const FrameBuildMsg*>(arg);
        if (b->mask & 2) {
            const HGrMaterial panel = GrBuildSolidMaterialDefault(&kLeavePanel);
            const float uvSize[2] = {1, 1}, uvOrigin[2] = {0, 0};
            FrameSetLayerImage(msg->frame, b->frameRect, panel, uvSize, uvOrigin, 1, nullptr);
            // Each build of this layer makes a new material, so our handle is released here or
            // every rebuild would leak one.
            HandleCloseSafe(panel);
        }
        if (b->mask & 4) {
            const uint32_t border = kLeaveBorder;
            FrameSetLayerOutline(msg->frame, b->frameRect, &border, 0, 2, nullptr);
        }
    }
    // Build messages go on to the base as well, so the box still builds its own text and buttons.
    return FrameCallBase(msg, arg, out);
}

void Open(FrameId catcher) {
    // Escape with the prompt open does nothing; the validity test lets a stale id be replaced.
    if (g_leave.prompt && FrameIsValid(g_leave.prompt)) return;
    const FrameId box = FrameCreate(catcher, DlgMsgStyleButtonsC | DlgMsgStyleButtonsA, 0, &DlgMsgProc, nullptr,
                                    nullptr);
    FrameAddHandler(box, &PanelProc, 0);
    FrameSendMsg(box, DlgMsgMsgSetLiteral, const_cast<char16_t*>(u"Leave the game?"), nullptr);
    CtlBtnSetTextLiteral(FrameGetChild(box, DlgMsgButton5), u"Leave");
    CtlBtnSetTextLiteral(FrameGetChild(box, DlgMsgButton2), u"Stay");
    float size[2], screen[2];
    FrameMeasure(size, box, 0, 0);
    FrGetScreenSize(&screen[0], &screen[1]);
    // Centred from the size measured after the texts were set: a 300 wide box on an 800 wide
    // screen starts at 250.
    FrameSetRect(box, (screen[0] - size[0]) / 2, (screen[1] - size[1]) / 2, size[0], size[1]);
    FrameInvalidate(box);
    g_leave.prompt = box;
}

// The frame that hears Escape and the prompt's answer.
uint32_t CatcherProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgKeyDown && static_cast<const FrKeyMsg*>(arg)->code == FrKeyEscape) {
        Open(msg->frame);
        return 1;
    }
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->frame != g_leave.prompt) return 0;
        // The box closes itself after reporting.
        g_leave.prompt = 0;
        // The prompt is already forgotten when quit runs; any other code from the box leaves the
        // game running.
        if (n->code == DlgMsgNotifyButton5 && g_leave.quit) g_leave.quit();
    }
    return 0;
}

}  // namespace

void UiLeaveStart(void (*quit)()) {
    // A second start without a stop keeps the first callback.
    if (g_leave.catcher) return;
    g_leave.quit = quit;
    g_leave.catcher = FrameCreate(0, 0, 0, &CatcherProc, nullptr, nullptr);
    FrameSetMouseFlags(g_leave.catcher, 0, ~0u);
    FrameRegisterKey(g_leave.catcher, FrKeyEscape, 0);
}

void UiLeaveStop() {
    if (g_leave.catcher && FrameIsValid(g_leave.catcher)) FrameDestroy(g_leave.catcher);
    // Clearing the catcher id is what lets a later start work again.
    g_leave = Leave{};
}

FrameId UiLeavePrompt() { return g_leave.prompt && FrameIsValid(g_leave.prompt) ? g_leave.prompt : 0; }
