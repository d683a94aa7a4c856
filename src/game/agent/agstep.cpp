// The frame step of the client view with its rate control and stall messages, the
// scheduling of timed objects, and the timed objects of the layers below, which run
// on the server clock through a stand-in on its queue.
#include <algorithm>

#include "client/msg/msgpack.h"
#include "game/agent/agent_internal.h"

namespace {

constexpr uint32_t kStepMax = 0x7FFFFFFFu;
constexpr uint32_t kStallMs = 1250;
constexpr uint32_t kStillMs = 3250;
constexpr int32_t kAheadDriftMs = 250;
constexpr int32_t kBehindDriftMs = -50;
constexpr uint32_t kMsgStallBegins = 11;
constexpr uint32_t kMsgStallEnds = 12;

// The view's rate in 32nds of real time, from the time since the last tick and the drift.
uint32_t Rate(uint32_t sinceTick, int32_t drift) {
    if (sinceTick >= kStillMs) return 0;
    if (sinceTick >= kStallMs) return 32 - (32 * sinceTick - 40000) / 2000;
    if (drift > kAheadDriftMs) return 33;
    if (drift < kBehindDriftMs) return 31;
    return 32;
}

void Send(AgContext* context, uint32_t id) {
    if (context->track.connection) MsgSendPacked(context->track.connection, sizeof id, &id);
}

void Schedule(AgTimed* timed, uint32_t due, uint32_t fallbackSet) {
    AgTimer* timer = timed->Timer();
    if (!timer) timer = &AgGetContext()->sets[fallbackSet].timer;
    timer->Schedule(timed, due);
}

uint32_t LiteNow() { return AgGetServerTime(); }
AgLite::AgTimedQueue* LiteQueue() { return &AgGetContext()->liteQueue; }
constexpr AgLite::AgTimedHost kLiteHost = {&LiteNow, &LiteQueue};

}  // namespace

void AgStep(uint32_t ms) {
    ED_ASSERT_MSG(ms <= kStepMax, "Agent step too long");
    AgContext* context = AgGetContext();
    AgTrack& track = context->track;
    // Held at the top: a clock that stood still for weeks does not start again.
    context->sinceTick = std::max(context->sinceTick, context->sinceTick + ms);
    const uint32_t s = context->sinceTick;
    const uint64_t scaled = uint64_t{ms} * Rate(s, context->clockDrift) + track.rateRemainder;
    track.rateRemainder = static_cast<uint32_t>(scaled % 32);
    // Rate 33 comes only below 1250 ms since the tick, so the advance never exceeds the step.
    const auto advance = static_cast<uint32_t>(scaled / 32);
    if (s >= kStallMs && track.previousSinceTick < kStallMs)
        Send(context, kMsgStallBegins);
    else if (s < kStallMs && track.previousSinceTick >= kStallMs)
        Send(context, kMsgStallEnds);
    track.previousSinceTick = s;
    AgTrackCorrect(context);
    AgTimerAdvance(&context->sets[AgSetView].timer, advance);
}

void AgTimedSchedule(AgTimed* timed, uint32_t due) { Schedule(timed, due, AgSetServer); }

void AgTimedScheduleView(AgTimed* timed, uint32_t due) { Schedule(timed, due, AgSetView); }

// ---- timed objects of the lower layers ----

void AgLiteBridge::OnTimer() {
    AgTimer& timer = context->sets[AgSetServer].timer;
    AgLite::AgTimed* top = context->liteQueue.Top();
    // One object per firing: it leaves the queue first and may queue itself again.
    if (top && AgTimeDiff(top->dueTime, timer.Now()) <= 0) {
        context->liteQueue.Pop();
        top->OnTimer();
    }
    AgLiteSync(context);
}

void AgLiteSync(AgContext* context) {
    AgTimer& timer = context->sets[AgSetServer].timer;
    const AgLite::AgTimed* top = context->liteQueue.Top();
    if (!top) {
        context->liteBridge.Leave();
        return;
    }
    const uint32_t due = AgTimeDiff(top->dueTime, timer.Now()) < 0 ? timer.Now() : top->dueTime;
    // Under the same-time guard a firing at now must move on, so it is scheduled again.
    if (context->liteBridge.IsQueued() && context->liteBridge.DueTime() == due && !timer.SameTime()) return;
    timer.Schedule(&context->liteBridge, due);
}

void AgLiteShift(AgContext* context, uint32_t shift) {
    // A uniform shift keeps the wrap-safe order.
    for (uint32_t row = 0; row < context->liteQueue.Count(); ++row) context->liteQueue.At(row)->dueTime += shift;
    AgLiteSync(context);
}

void AgLiteInstallHost() { AgLite::AgTimedInstallHost(&kLiteHost); }
