// One agent copy as a state machine on its set's clock: straight moves, setting
// down, arrival, the timer that wakes it, and its rescheduling.
#include <algorithm>
#include <cmath>

#include "base/geom/math.h"
#include "game/agent/agent_internal.h"
#include "game/host/mapops.h"

namespace {

// Zero means unset and does not come due; a set time is due from its own millisecond on.
bool Due(uint32_t when, uint32_t t) { return when && AgTimeDiff(when, t) <= 0; }

}  // namespace

uint32_t AgSetTime(const AgAgent* agent) { return agent->context->sets[agent->set].timer.Now(); }

// The negated test sends NaN to 0 along with negative lengths. The cap comes before the
// conversion, so an infinite time, as a speed of 0 gives, becomes AgDurationMaxMs.
uint32_t AgDurationMs(float ms) {
    if (!(ms >= 0.0f)) return 0;
    if (ms > static_cast<float>(AgDurationMaxMs)) return AgDurationMaxMs;
    return FloatToUIntFloor(ms);
}

// Folds the motion so far into the stored place and facing. It has to run before the velocity is
// replaced, because the place reached must still be worked out from the old motion.
void AgAgentBringUpToDate(AgAgent* a) {
    const uint32_t t = AgSetTime(a);
    if (a->Moving()) {
        a->position = AgAgentPositionAt(a, t);
        ED_ASSERT_MSG(AgMapInGrid(a->context->sets[a->set].map, a->position.x, a->position.y),
                      "Agent outside the cell grid");
    }
    if (a->Turning()) {
        const float angle = AgAgentAngleAt(a, t);
        a->facingAngle = angle;
        a->facingX = std::cos(angle);
        a->facingY = std::sin(angle);
    }
    a->positionTime = t;
}

// Starts one straight leg from the place reached now. The destination field is left alone, so when
// a detour leg ends the copy still knows where it was going.
void AgAgentStartMove(AgAgent* a, const PathPosition& target, bool detour, bool face) {
    ED_ASSERT(PathPositionIsSet(target) && PathPositionIsSet(a->position));
    ED_ASSERT_MSG(AgMapInGrid(a->context->sets[a->set].map, target.x, target.y),
                  "Move target outside the cell grid");
    AgAgentBringUpToDate(a);
    const uint32_t t0 = a->positionTime;
    if (GameMap().pathIsReachable(a->position)) a->lastReachable = a->position;
    // Unless the flag allows turning on the move, a new leg ends a turn in progress without a
    // report.
    if (!(a->flags & AgFlagTurnWhileMoving)) {
        a->turnEndTime = 0;
        a->turnSpeed = 0.0f;
        a->turnTarget = 0.0f;
    }
    if (detour) {
        a->flags |= AgFlagDetouring;
    } else {
        a->flags &= ~AgFlagDetouring;
        a->detourCount = 0;
    }
    // The point is the move target either way: arrival reads the copy's place from it.
    a->moveTarget = target;
    const float dx = target.x - a->position.x, dy = target.y - a->position.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 > 1.0f) {
        const float v = a->speed * a->speedFraction;
        const float dist = std::sqrt(d2);
        // With speed 300, fraction 0.5 and a target 30 by 40 away, v is 150 and the distance 50:
        // arrival is 333 ms after t0, with a velocity of 90 by 120. AgTimeNonZero keeps a wrapped
        // sum off 0, which would mean no arrival.
        a->arrivalTime = AgTimeNonZero(t0 + AgDurationMs(dist * 1000.0f / v));
        const float ux = dx / dist, uy = dy / dist;
        a->vx = ux * v;
        a->vy = uy * v;
        if (face) AgAgentFace(a, ux, uy, a->facingStyle);
        AgTrackOnMove(a);
    } else {
        // A target within one unit is taken at once. Arrival is still set, 1 ms ahead, so the
        // usual end of a move runs from the timer.
        a->position = target;
        a->position.word = 0;
        a->arrivalTime = AgTimeNonZero(t0 + 1);
        a->vx = a->vy = 0.0f;
    }
}

void AgAgentMoveTo(AgAgent* a, const PathPosition& destination, AgentId targetAgent,
                   const uint32_t* plane) {
    ED_ASSERT_MSG(a->Placed(), "Move of an agent that is not placed");
    a->flags &= ~AgFlagSpeedPending;
    if (plane) a->position.plane = *plane;
    a->moveTarget = a->destination = destination;
    a->targetAgent = targetAgent;
    AgAgentStartMove(a, destination, false, true);
    const uint32_t t = a->positionTime;
    const PathPosition p = a->position;
    AgAgentUpdateCells(a, t, p);
    AgAgentCheckSurface(a, t, p);
    AgAgentAvoid(a, t, p, true, false);
    AgAgentAlertNeighbours(a, t, p, true);
    // Last, because it picks the next wake from the times that the steps before it leave set.
    AgAgentReschedule(a, t);
}

// Ends a move without a report and leaves the timer as it was; a caller that needs a new wake time
// calls AgAgentReschedule itself.
void AgAgentPlace(AgAgent* a, const PathPosition& p) {
    ED_ASSERT(PathPositionIsSet(p));
    AgAgentBringUpToDate(a);
    a->position = p;
    a->vx = a->vy = 0.0f;
    a->moveTarget = a->destination = PathPositionNone();
    a->targetAgent = 0;
    if (GameMap().pathIsReachable(p)) a->lastReachable = p;
    a->nextCellUpdate = a->nextSurfaceCheck = a->arrivalTime = 0;
    AgTrackOnMove(a);
}

void AgAgentStop(AgAgent* a) {
    if (!a->Placed()) return;
    AgAgentReportMove(a, AgNotifyMoveStopped);
    AgAgentBringUpToDate(a);
    AgAgentPlace(a, a->position);
    AgAgentAlertNeighbours(a, a->positionTime, a->position, true);
}

void AgAgentSetPosition(AgAgent* a, const PathPosition& p) {
    const uint32_t t = AgSetTime(a);
    // A move has to end here, or its velocity would carry the copy on from the new place.
    if (a->Moving()) {
        AgAgentPlace(a, p);
    } else {
        a->position = p;
        if (GameMap().pathIsReachable(p)) a->lastReachable = p;
        AgTrackOnMove(a);
    }
    AgAgentUpdateCells(a, t, a->position);
    a->nextSurfaceCheck = 0;
    AgAgentAvoid(a, t, a->position, true, true);
    AgAgentAlertNeighbours(a, t, a->position, true);
    AgAgentReschedule(a, t);
}

void AgAgentArrive(AgAgent* a, uint32_t t, const PathPosition& p) {
    ED_ASSERT(a->Moving() && AgTimeDiff(t, a->arrivalTime) >= 0);
    ED_ASSERT(PathPositionIsSet(p) && PathPositionIsSet(a->moveTarget) &&
              PathPositionIsSet(a->destination));
    // The end of a detour is no arrival: the copy sets out for the real destination, is not turned
    // towards it here and reports nothing.
    if (a->flags & AgFlagDetouring) {
        AgAgentStartMove(a, a->destination, false, false);
        return;
    }
    const float dx = p.x - a->destination.x, dy = p.y - a->destination.y;
    ED_ASSERT_MSG(dx * dx + dy * dy <= 1.0f, "Arrival away from the destination");
    AgAgentPlace(a, a->destination);
    AgAgentReportMove(a, AgNotifyMoveArrived);
}

void AgAgentSetSpeed(AgAgent* a, float speed) {
    ED_ASSERT(speed >= 0.0f);
    AgAgentBringUpToDate(a);
    a->speed = speed;
    // A running move restarts from the place reached now: with 100 units left at full fraction,
    // going from speed 200 to 400 cuts 500 ms to 250.
    if (a->Placed() && PathPositionIsSet(a->destination))
        AgAgentMoveTo(a, a->destination, a->targetAgent, nullptr);
}

void AgAgentSetSpeedFraction(AgAgent* a, float fraction, uint32_t style) {
    ED_ASSERT(fraction >= 0.01f && fraction <= 1.0f && style <= 15);
    ED_ASSERT_MSG(a->Placed(), "Speed fraction of an agent that is not placed");
    // The values are just stored: a move under way keeps its velocity until its next leg starts.
    // AgAgentMoveTo clears the flag.
    a->flags |= AgFlagSpeedPending;
    a->facingStyle = style;
    a->speedFraction = fraction;
}

void AgAgentReportMove(AgAgent* a, uint32_t code) {
    // Both sets hold a copy of the agent, so the view copy alone posts and the owner hears of the
    // event once. The value is cleared in either copy, so a later report does not repeat it.
    if (a->set == AgSetView) AgPost(a->context, code, a, nullptr, a->moveValue);
    a->moveValue = 0;
}

void AgAgentReportTurn(AgAgent* a, uint32_t code) {
    if (a->set == AgSetView) AgPost(a->context, code, a, nullptr, a->turnValue);
    a->turnValue = 0;
}

void AgAgent::OnTimer() { AgAgentOnTimer(this); }

void AgAgentOnTimer(AgAgent* a) {
    // A speed fraction that no move followed waits for the next move; it is the
    // server's rule, not something to stop the client over.
    const uint32_t t = a->DueTime();
    PathPosition p = AgAgentPositionAt(a, t);
    // Noted before the arrival is handled, which clears or replaces arrivalTime.
    const bool arrived = a->Moving() && AgTimeDiff(t, a->arrivalTime) >= 0;
    if (arrived) {
        AgAgentArrive(a, t, p);
        p = a->position;
    }
    if (Due(a->turnEndTime, t)) AgAgentTurnDone(a, t);
    // The result feeds the steps below: a changed cell forces a surface check, and either one
    // forces an avoidance check.
    const bool cells = (Due(a->nextCellUpdate, t) || arrived) && AgAgentUpdateCells(a, t, p);
    const bool surface =
        (Due(a->nextSurfaceCheck, t) || arrived || cells) && AgAgentCheckSurface(a, t, p);
    bool avoid;
    if (Due(a->nextAvoidCheck, t) || arrived) {
        avoid = AgAgentAvoid(a, t, p, true, false);
    } else if (cells || surface) {
        avoid = AgAgentAvoid(a, t, p, surface, false);
    } else {
        AgAgentReschedule(a, t);
        return;
    }
    if (arrived)
        AgAgentAlertNeighbours(a, t, p, true);
    else if (cells || surface || avoid)
        AgAgentAlertNeighbours(a, t, p, surface || avoid);
    AgAgentReschedule(a, t);
}

void AgAgentReschedule(AgAgent* a, uint32_t t) {
    uint32_t best = UINT32_MAX;
    auto consider = [&](uint32_t when, bool slotted, bool bounded) {
        if (!when) return;
        // Setting the low six bits moves a time to the end of its slot: 1000 and 1010 both become
        // 1023, so their copies wake together.
        if (slotted) when |= 63;
        // A time already passed is due now.
        const int32_t ahead = AgTimeDiff(when, t);
        const uint32_t delta = ahead < 0 ? 0 : static_cast<uint32_t>(ahead);
        // 2^29 ms is about six days; an arrival that far off does not count, while the other times
        // count at whatever distance.
        if (bounded && delta >= (1u << 29)) return;
        best = std::min(best, delta);
    };
    consider(a->arrivalTime, false, true);
    consider(a->turnEndTime, false, false);
    // The periodic checks of all copies gather at the end of each 64 ms slot.
    consider(a->nextCellUpdate, true, false);
    consider(a->nextSurfaceCheck, true, false);
    consider(a->nextAvoidCheck, true, false);
    if (best == UINT32_MAX) {
        a->Leave();
        return;
    }
    a->context->sets[a->set].timer.Schedule(a, t + best);
}
