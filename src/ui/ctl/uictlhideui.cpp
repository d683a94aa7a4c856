/*
 * Runs a small state machine on a check button: started, waiting, counting, hidden. Start
 * registers the input handlers and a one-second timer; the timer message begins the count, time
 * steps advance it, and Step hides the interface at zero. Input arriving at OnInput undoes
 * whatever stage was reached and sets the timer again, while Stop also removes the handlers. The
 * state is one heap object per attached button, also reachable through g_current because the input
 * handlers receive no frame.
 */
#include "ui/ctl/uictlhideui.h"

#include <cmath>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/cursor/frcursor.h"
#include "frame/loop/frloop.h"
#include "frame/timer/frtimer.h"
#include "text/text/text.h"
#include "text/text/textformat.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uictlbtn.h"

namespace {

constexpr uint32_t kTimer = 1;
constexpr uint32_t kInputTypes[3] = {26, 24, 20};

struct HideUi {
    FrameId frame = 0;
    // Negative while counting: it climbs from -10 towards 0, and reaching 0 ends the count.
    float countdown = 0;
    uint32_t attached = 1;
    bool counting = false;
    bool hidden = false;
    bool started = false;
};
HideUi* g_current = nullptr;

void AddDefault(uint32_t type, EvtHandlerProc proc) { EvtRegisterHandler(type, proc, 0); }
void RemoveDefault(uint32_t type, EvtHandlerProc proc) { EvtUnregisterHandler(type, proc); }
const UiCtlHideUiInputOps kDefaultOps = {&AddDefault, &RemoveDefault};
const UiCtlHideUiInputOps* g_ops = &kDefaultOps;

void HideUiLabel(HideUi& h) {
    const char16_t* text = TextEncodeString(UiHideUiLabelText);
    // The counting flag alone decides whether the clock is appended, so callers must set or clear
    // it before they refresh the label.
    if (h.counting) {
        char16_t mm[3], ss[3];
        UiCtlHideUiClock(h.countdown, mm, ss);
        // The clock's text carries the blank that parts it from the label.
        text = TextConcat(TextEncodeString(UiHideUiLabelText),
                          TextEncodeStringArgs(UiHideUiClockText, TextParamStr1, mm, TextParamStr2, ss));
    }
    CtlBtnSetText(h.frame, text);
}

void Show(HideUi& h) {
    // The hidden flag pairs the calls: each Hide that took effect is undone by exactly one Show,
    // and repeated input does not show the cursor twice.
    if (!h.hidden) return;
    h.hidden = false;
    FrShowUi(1);
    FrCursorShow(1);
}

void Hide(HideUi& h) {
    if (h.hidden) return;
    h.hidden = true;
    FrShowUi(0);
    FrCursorShow(0);
}

void StopCounting(HideUi& h, bool relabel = true) {
    if (!h.counting) return;
    h.counting = false;
    // Time steps are registered only while a count runs; the early return above keeps this from
    // being undone twice.
    FrameUnregisterNotify(h.frame, FrNotifyTimeStep);
    if (relabel) HideUiLabel(h);
}

void RestartWait(HideUi& h) {
    FrameKillTimer(h.frame, kTimer);
    FrameSetTimer(h.frame, kTimer, 1.0f);
}

void OnInput(const EvtDispatchInfo*, const void*) {
    if (!g_current || !g_current->started) return;
    HideUi& h = *g_current;
    StopCounting(h);
    Show(h);
    // The timer is killed and set afresh, so the full second is measured from the latest input.
    RestartWait(h);
}

void Start(HideUi& h) {
    if (h.started) return;
    h.started = true;
    for (uint32_t type : kInputTypes) g_ops->add(type, &OnInput);
    RestartWait(h);
}

// While detaching, the frame's drawing is gone already: the label stays as it is.
void Stop(HideUi& h, bool detaching = false) {
    FrameKillTimer(h.frame, kTimer);
    StopCounting(h, !detaching);
    if (!detaching) HideUiLabel(h);
    if (h.started) {
        for (uint32_t type : kInputTypes) g_ops->remove(type, &OnInput);
        h.started = false;
    }
    // Runs on detach as well; otherwise destroying the button while the interface is hidden would
    // leave it and the cursor hidden.
    Show(h);
}

bool Checked(FrameId frame) { return UiCtlQueryFlag(frame, CtlMsgBtnIsChecked); }

void Step(HideUi& h, float step) {
    if (!h.counting) return;
    const float before = h.countdown;
    h.countdown += step;
    if (h.countdown >= 0) {
        // Counting ends but the input handlers stay registered, since the next input has to bring
        // the interface back through OnInput.
        StopCounting(h);
        Hide(h);
        return;
    }
    // Rebuilds the label only when a whole second is crossed: -9.05 to -8.95 changes the floor
    // from -10 to -9, while -8.98 to -8.95 changes nothing.
    if (std::floor(before) != std::floor(h.countdown)) HideUiLabel(h);
}

}  // namespace

void UiCtlHideUiClock(float countdown, char16_t minutes[3], char16_t seconds[3]) {
    // The fraction is cut off, so -75.5 gives 75 and the texts 01 and 15. Minutes wrap at 100 to
    // keep two digits, which with the terminator fill the three units.
    const int32_t total = int32_t(std::fabs(countdown));
    StrPrintf(minutes, 3, u"%02i", (total / 60) % 100);
    StrPrintf(seconds, 3, u"%02i", total % 60);
}

FrameId UiCtlHideUiCurrent() { return g_current ? g_current->frame : 0; }
bool UiCtlHideUiIsHidden() { return g_current && g_current->hidden; }

// The table is kept by pointer and must outlive its use. Swap it only while no button is started:
// Stop removes its handlers through the table set at that moment.
void UiCtlHideUiSetInputOps(const UiCtlHideUiInputOps* ops) { g_ops = ops ? ops : &kDefaultOps; }

uint32_t UiCtlHideUi(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery: {
            auto* q = static_cast<FrameClassQuery*>(arg);
            *q->style |= CtlBtnStyleCheck;
            q->baseProc = &UiCtlBtn;
            return 0;
        }
        case FrameMsgAttach: {
            // The old button must go before the new object is stored: its detach asserts that it
            // is still g_current and then clears it.
            if (g_current && FrameIsValid(g_current->frame)) FrameDestroy(g_current->frame);
            auto* h = new HideUi;
            h->frame = frame;
            *msg->param = h;
            g_current = h;
            HideUiLabel(*h);
            return 0;
        }
        case FrameMsgDetach: {
            HideUi* h = CtlTakeObject<HideUi>(msg);
            if (!h) return 0;
            Stop(*h, true);
            ED_ASSERT_MSG(g_current == h, "UiCtlHideUi: not the current button");
            g_current = nullptr;
            delete h;
            return 0;
        }
        default:
            break;
    }
    HideUi* h = CtlObject<HideUi>(msg);
    if (!h) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgNotifySelf: {
            const uint32_t code = static_cast<const FrameNotifyRecord*>(arg)->code;
            if (code == CtlNotifyChecked) Start(*h);
            if (code == CtlNotifyUnchecked) Stop(*h);
            break;
        }
        case FrameMsgTimer: {
            ED_ASSERT_MSG(static_cast<const FrameTimerMsg*>(arg)->id == kTimer, "UiCtlHideUi: unknown timer");
            // A wait begun by the run message also ends here, so without the check mark no
            // countdown follows.
            if (!Checked(frame)) return 0;
            h->countdown = UiHideUiCountdown;
            // Set before the label is built, so that the clock shows 00:10 from the start.
            h->counting = true;
            HideUiLabel(*h);
            FrameRegisterNotify(frame, FrNotifyTimeStep);
            return 0;
        }
        case FrNotifyTimeStep:
            Step(*h, static_cast<const FrTimeStepMsg*>(arg)->smoothed);
            return 0;
        case UiCtlMsgHideUiRun:
            if (arg) {
                Start(*h);
            } else {
                Stop(*h);
            }
            break;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}
