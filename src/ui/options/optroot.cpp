#include "ui/options/optroot.h"

#include "frame/key/frkey.h"
#include "frame/rect/frrect.h"
#include "frame/start/frstart.h"
#include "ui/options/optwindow.h"
#include "ui/pregame/uipregame.h"
#include "ui/pregame/uiwindows.h"

namespace {

FrameId g_rootRoot = 0;

uint32_t RootRootProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgKeyDown && arg) {
        const uint32_t code = static_cast<const FrKeyMsg*>(arg)->code;
        if (code == OptActionOptions || code == OptActionOptionsCustomize) {
            const UiPregameStep step = UiPregameGetStep();
            // Nothing while a map loads; before the game the pregame form.
            if (step == UiPregameStep::LoadingMap) return 0;
            OptWindowOnAction(msg->frame, code, step != UiPregameStep::InGame);
            return 0;
        }
    }
    return FrameCallBase(msg, arg, out);
}

}  // namespace

void OptRootStart() {
    if (g_rootRoot) return;
    g_rootRoot = FrameCreate(0, FrameStyleFillParent, 0x6F70, &RootRootProc, nullptr, nullptr);
    FrameRegisterKey(g_rootRoot, OptActionOptions, 0);
    FrameRegisterKey(g_rootRoot, OptActionOptionsCustomize, 0);
    UiWindowsStart(g_rootRoot);
}

void OptRootStop() {
    UiWindowsStop();
    if (g_rootRoot && FrIsInitialized() && FrameIdIsValid(g_rootRoot)) FrameDestroy(g_rootRoot);
    g_rootRoot = 0;
}

FrameId OptRootGet() { return g_rootRoot; }
