#include "ui/pregame/uiworldinput.h"

#include "client/notify/uinotify.h"
#include "client/pref/pref.h"
#include "frame/api/frapi.h"
#include "frame/ctldef/ctldef.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/start/frstart.h"
#include "ui/pregame/uiagentviews.h"
#include "ui/pregame/uiwalk.h"

namespace {

// A mouse message names its button by index (0 left), not by its kind flag.
constexpr uint32_t kUiWorldLeftButton = 0;

FrameId g_uiWorldInput = 0;

uint32_t UiWorldInputProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgButtonDown) {
        const auto* m = static_cast<const FrMouseMsg*>(arg);
        if (m->button != kUiWorldLeftButton) return 0;
        float rect[4];
        FrameGetClientRect(rect, msg->frame);
        const float w = rect[2] - rect[0], h = rect[3] - rect[1];
        if (w <= 0 || h <= 0) return 0;
        // Client space grows up from the bottom-left corner, as the projection's does.
        UiWalkPress(2.0f * (m->x - rect[0]) / w - 1.0f, 2.0f * (m->y - rect[1]) / h - 1.0f);
        return 1;
    }
    if (msg->msg == FrameMsgButtonUp && static_cast<const FrMouseMsg*>(arg)->button == kUiWorldLeftButton) {
        UiWalkRelease();
        return 1;
    }
    if (msg->msg == UiNotifyPrefFlag && arg) {
        const auto* n = static_cast<const PrefFlagNotice*>(arg);
        UiWalkPrefFlagChanged(n->index, n->value);
        return 0;
    }
    if (msg->msg == FrameMsgWheel) {
        UiWalkWheel(static_cast<int32_t>(static_cast<const FrMouseMsg*>(arg)->button));
        return 1;
    }
    if ((msg->msg == FrameMsgKeyDown || msg->msg == FrameMsgKeyUp) &&
        UiWalkKey(static_cast<const FrKeyMsg*>(arg)->code, msg->msg == FrameMsgKeyDown))
        return 1;
    if (msg->msg == FrameMsgKeyDown && static_cast<const FrKeyMsg*>(arg)->code == FrKeyTab) {
        UiAgentViewsCycle();
        return 1;
    }
    return 0;
}

}  // namespace

void UiWorldInputStart() {
    if (g_uiWorldInput) return;
    g_uiWorldInput = FrameCreate(0, FrameStyleFillParent, 0, &UiWorldInputProc, nullptr, nullptr);
    // Under every window of the interface: they take their own clicks first.
    FrameSetChildOrder(g_uiWorldInput, -0x10000);
    // The frame engine sends presses and the wheel to the frame under the pointer that
    // hovers: the world is that frame wherever no window is.
    FrameSetMouseFlags(g_uiWorldInput, FrMouseLeft | FrMouseHover | FrMouseWheel, ~0u);
    FrameRegisterKey(g_uiWorldInput, FrKeyTab, 0);
    FrameRegisterNotify(g_uiWorldInput, UiNotifyPrefFlag);
    UiWalkStart(g_uiWorldInput);
}

void UiWorldInputStep(float step) {
    if (g_uiWorldInput) UiWalkStep(step);
}

void UiWorldInputStop() {
    if (g_uiWorldInput) UiWalkStop();
    if (g_uiWorldInput && FrIsInitialized() && FrameIsValid(g_uiWorldInput)) FrameDestroy(g_uiWorldInput);
    g_uiWorldInput = 0;
}
