// The frame step of the client view and the scheduling of timed objects.
#include "game/agent/agent_internal.h"

void AgStep(uint32_t ms) {
    ED_ASSERT_MSG(ms <= 0x7FFFFFFFu, "Agent step too long");
    AgGetContext()->sets[AgSetView].timer.Advance(ms);
}

namespace {

void Schedule(AgTimed* timed, uint32_t due, uint32_t fallbackSet) {
    AgTimer* timer = timed->Timer();
    if (!timer) timer = &AgGetContext()->sets[fallbackSet].timer;
    timer->Schedule(timed, due);
}

}  // namespace

void AgTimedSchedule(AgTimed* timed, uint32_t due) { Schedule(timed, due, AgSetServer); }

void AgTimedScheduleView(AgTimed* timed, uint32_t due) { Schedule(timed, due, AgSetView); }
