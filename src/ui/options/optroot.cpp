#include "ui/options/optroot.h"

#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/start/frstart.h"
#include "ui/options/optwindow.h"
#include "ui/pregame/uipregame.h"
#include "ui/pregame/uiwindows.h"

namespace {

FrameId g_optRootFrame = 0;

// The frame engine routes physical keys: the root binds the keys the key map gives the
// options actions, again whenever the map changes.
void OptRootBindKeys(FrameId root) {
    FrameUnregisterAllKeys(root);
    uint32_t map[FrKeyCount];
    FrKeyGetMap(FrKeyCount, map);
    for (uint32_t k = 0; k < FrKeyCount; ++k)
        if (map[k] == OptActionOptions || map[k] == OptActionOptionsCustomize) FrameRegisterKey(root, k, 0);
}

uint32_t OptRootAction(uint32_t key) {
    if (key >= FrKeyCount) return 0;
    uint32_t map[FrKeyCount];
    FrKeyGetMap(FrKeyCount, map);
    return map[key];
}

uint32_t OptRootProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrNotifyKeyMap) {
        OptRootBindKeys(msg->frame);
        return 0;
    }
    if (msg->msg == FrameMsgKeyDown && arg) {
        const uint32_t action = OptRootAction(static_cast<const FrKeyMsg*>(arg)->code);
        if (action == OptActionOptions || action == OptActionOptionsCustomize) {
            const UiPregameStep step = UiPregameGetStep();
            // Nothing while a map loads; before the game the pregame form.
            if (step == UiPregameStep::LoadingMap) return 0;
            OptWindowOnAction(msg->frame, action, step != UiPregameStep::InGame);
            return 0;
        }
    }
    return FrameCallBase(msg, arg, out);
}

}  // namespace

void OptRootStart() {
    if (g_optRootFrame) return;
    g_optRootFrame = FrameCreate(0, 0, 0x6F70, &OptRootProc, nullptr, nullptr);
    // Anchored to every edge of the screen: the whole game window.
    FrameSetPosition(g_optRootFrame, FramePosition{FramePosLeft | FramePosBottom | FramePosRight | FramePosTop, 0, 0, 0, 0});
    // It holds windows and hears keys; the mouse goes through it to the world below.
    FrameSetMouseFlags(g_optRootFrame, 0, ~0u);
    FrameRegisterNotify(g_optRootFrame, FrNotifyKeyMap);
    OptRootBindKeys(g_optRootFrame);
    UiWindowsStart(g_optRootFrame);
}

void OptRootStop() {
    UiWindowsStop();
    if (g_optRootFrame && FrIsInitialized() && FrameIsValid(g_optRootFrame)) FrameDestroy(g_optRootFrame);
    g_optRootFrame = 0;
}

FrameId OptRootGet() { return g_optRootFrame; }
