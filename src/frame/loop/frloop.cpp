/*
 * Drives the interface from time, frame and window-size events that share one LoopGlobals. A time
 * event filters the elapsed milliseconds and stores the step; the frame event after it spends that
 * step, running timers, positions, mouse, updates, drawing and present in a fixed order. A stored
 * step of zero makes the frame event return at once. While the window has no size, frame begin and
 * the timers still run, but the steps pile up instead of being drawn.
 */
#include "frame/loop/frloop.h"

#include "base/core/edassert.h"
#include "frame/api/frapi.h"
#include "frame/cache/frcache.h"
#include "frame/capture/frcapture.h"
#include "frame/content/frcontent.h"
#include "frame/cursor/frcursor.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/timer/frtimer.h"

namespace {

struct LoopGlobals {
    float raw = 0;
    float smoothed = 0;
    float average = 0.03f;
    float owed = 0;
    bool hasSize = false;
    float accumulated = 0;
    bool clearNext = false;
    int32_t showCounter = 0;
    HGrDevice device = nullptr;
};

LoopGlobals& L() {
    static LoopGlobals globals;
    return globals;
}

}  // namespace

float FrSmoothFrameTime(float raw) {
    auto& g = L();
    if (raw >= 0.25f) {
        float out = raw + g.owed;
        g.owed = 0;
        return out;
    }
    // From the start values a raw step of 0.046 moves the average to 0.032, returns 0.032 and
    // leaves 0.014 owed. A raw 0.032 next returns 0.03375 and leaves 0.01225. The debt turns
    // negative when steps are reported longer than they were.
    g.average += (raw - g.average) * 0.125f;
    float out = g.average + g.owed * 0.125f;
    g.owed += raw - out;
    return out;
}

void FrLoopReset() { L() = LoopGlobals{}; }

void FrLoopSetDevice(HGrDevice device) {
    const bool arrived = device && !L().device;
    L().device = device;
    // Views are made only while a device exists: layers built before it are bound now.
    if (arrived) FrContentBindAll();
}

HGrDevice FrLoopGetDevice() { return L().device; }

void FrOnTimeEvent(uint32_t milliseconds) {
    auto& g = L();
    g.raw = float(milliseconds) * 0.001f;
    // A run with no time passed is no step: the filter would otherwise report its average.
    g.smoothed = milliseconds ? FrSmoothFrameTime(g.raw) : 0.0f;
    if (!(g.smoothed > 0)) return;
    FrRecycleIds();
    FrTimeStepMsg msg{g.smoothed, g.raw};
    FrNotifyDispatch(FrNotifyTimeStep, &msg, nullptr);
}

void FrOnFrameEvent(uint32_t flags) {
    ED_ASSERT(flags != 0);
    auto& g = L();
    if (!(g.smoothed > 0)) return;
    FrFrameBeginMsg begin{g.smoothed, g.raw, flags};
    FrNotifyDispatch(FrNotifyFrameBegin, &begin, nullptr);
    // Timers take the raw time, not the smoothed one, and run before the size check, so they keep
    // firing without a window size.
    FrAdvanceTimers(g.raw);
    if (!g.hasSize) {
        g.accumulated += g.smoothed;
        return;
    }
    float step = g.smoothed;
    if (g.accumulated != 0) {
        step = g.accumulated;
        g.accumulated = 0;
    }
    ED_ASSERT(step >= 0);
    // After a long spell without a size the step is cut: 90 seconds saved up reach the update as
    // 60 and the rest is dropped.
    if (step >= 60) step = 60;
    FrProcessPositionQueue();
    // Hover after the timers and positions of this frame, so it never lags one behind.
    FrMouseFrameTime();
    if (g.device) GrDevValidate(g.device);
    FrCursorDeviceUpdate();
    FrUpdateMsg update{step};
    FrNotifyDispatch(FrNotifyUpdate, &update, nullptr);
    FrContentUpdate(step);
    if (g.clearNext) {
        if (g.device) {
            const uint32_t colour = 0;
            GrDevClear(g.device, 2, &colour);
        }
        g.clearNext = false;
    }
    FrCacheDraw(step);
    FrCaptureFrame();
    FrNotifyDispatch(FrNotifyBeforeRender, nullptr, nullptr);
    // The cursor goes over everything else.
    FrCursorFrameUpdate();
    if (g.device) GrDevPresent(g.device);
}

void FrOnWindowSize(uint32_t width, uint32_t height) {
    auto& g = L();
    bool sized = width != 0 && height != 0;
    // Only the change from sized to unsized restarts the sum; repeated zero sizes keep what has
    // gathered.
    if (g.hasSize && !sized) g.accumulated = 0;
    g.hasSize = sized;
    if (!sized) return;
    FrSetScreenSize(width, height);
    FrRecomputeAllPositions();
    // Viewports and views are fractions of the screen.
    FrCacheDiscardCommands();
    g.clearNext = true;
}

void FrLoopSetInitialSize(uint32_t width, uint32_t height, bool usable) {
    FrSetScreenSize(width, height);
    L().hasSize = usable;
}

void FrShowUi(uint32_t on) {
    // Calls nest: after two hides the counter is -2 and two shows are needed. Only a change of the
    // answer marks the cache stale.
    const uint32_t was = FrIsUiShown();
    L().showCounter += on ? 1 : -1;
    if (FrIsUiShown() != was) FrCacheMarkStale();
}

uint32_t FrIsUiShown() { return L().showCounter >= 0 ? 1 : 0; }
