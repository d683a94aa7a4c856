#include "frame/timer/frtimer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "base/core/edassert.h"
#include "frame/api/frame_internal.h"

namespace {

constexpr float kCursor = std::numeric_limits<float>::infinity();

struct TimerGlobals {
    std::vector<Frame*> timed;   // frames with at least one timer, in pass order
    uint32_t joins = 0;
    uint32_t pass = 0;
    bool lateFire = false;       // a timer set during the current pass is firing
};

TimerGlobals& Timers() {
    static TimerGlobals globals;
    return globals;
}

void Leave(Frame* frame) {
    if (!frame->timed) return;
    auto& timed = Timers().timed;
    timed.erase(std::find(timed.begin(), timed.end(), frame));
    frame->timed = false;
}

void MoveToTail(Frame* frame) {
    auto& g = Timers();
    if (frame->timed) {
        g.timed.erase(std::find(g.timed.begin(), g.timed.end(), frame));
    } else {
        frame->timed = true;
        frame->timedSince = ++g.joins;
    }
    g.timed.push_back(frame);
}

void Remove(Frame* frame, std::list<FrTimerNode>::iterator node) {
    frame->timers.erase(node);
    if (frame->timers.empty()) Leave(frame);
}

void AdvanceFrame(Frame* frame, float step) {
    FrameId id = frame->id;
    auto& timers = frame->timers;
    auto cursor = timers.insert(timers.begin(), {0, kCursor, 0});
    for (;;) {
        auto node = std::next(cursor);
        if (node == timers.end()) break;
        timers.splice(std::next(node), timers, cursor);
        if (node->period == kCursor) continue;   // another pass's cursor
        // A timer re-armed from a re-armed timer's message waits: a chain of them would
        // otherwise never let the pass end when the step outruns the period.
        if (node->late && node->born == Timers().pass) continue;
        node->elapsed += step;
        if (node->elapsed < node->period) continue;
        FrameTimerMsg msg{node->id, node->elapsed};
        const bool lateFire = Timers().lateFire;
        Timers().lateFire = node->born == Timers().pass;
        Remove(frame, node);
        FrameHandlerSend(id, FrameMsgTimer, &msg, nullptr);
        Timers().lateFire = lateFire;
        if (!FrameIsValid(id) || FrameFromId(id) != frame) return;   // the cursor went with it
    }
    Remove(frame, cursor);
}

}  // namespace

void FrameSetTimer(FrameId frame, uint32_t id, float seconds) {
    Frame* f = FrameFromId(frame);
    ED_ASSERT(seconds >= 0 && std::isfinite(seconds));
    f->timers.push_back({id, seconds, 0, Timers().pass, Timers().lateFire});
    MoveToTail(f);
}

void FrameKillTimer(FrameId frame, uint32_t id) {
    Frame* f = FrameFromId(frame);
    for (auto it = f->timers.begin(); it != f->timers.end();) {
        auto next = std::next(it);
        if (it->id == id && it->period != kCursor) Remove(f, it);
        it = next;
    }
}

void FrAdvanceTimers(float step) {
    auto& g = Timers();
    ++g.pass;
    std::vector<std::pair<FrameId, uint32_t>> pass;
    pass.reserve(g.timed.size());
    for (Frame* f : g.timed) pass.push_back({f->id, f->timedSince});
    for (auto [id, since] : pass) {
        if (!FrameIsValid(id)) continue;
        Frame* f = FrameFromId(id);
        // Left the list since the pass began (even if it joined again): not advanced now.
        if (!f->timed || f->timedSince != since) continue;
        MoveToTail(f);
        AdvanceFrame(f, step);
    }
}

void FrTimerRelease(Frame* frame) {
    frame->timers.clear();
    Leave(frame);
}
