// Turning and facing of one agent copy, and its team word.
#include <cmath>

#include "base/geom/math.h"
#include "game/agent/agent_internal.h"

// Corrects by one full turn at most, which is enough for the difference of two angles that each
// lie within half a turn. From -3.0 to 3.0 the difference 6.0 becomes about -0.283, the short way
// round.
float AgWrapAngle(float a) {
    if (a > AgPi) return a - AgTwoPi;
    if (a < -AgPi) return a + AgTwoPi;
    return a;
}

float AgAgentAngleAt(AgAgent* a, uint32_t t) {
    // An infinite facingAngle means that only the direction vector is current; the angle is worked
    // out when first needed.
    if (std::isinf(a->facingAngle)) a->facingAngle = std::atan2(a->facingY, a->facingX);
    if (!a->Turning()) return a->facingAngle;
    // An infinite target stays infinite through the wrapping, so only its sign matters and the
    // agent turns that way without end.
    const float diff = AgWrapAngle(a->turnTarget - a->facingAngle);
    const float rate = diff >= 0.0f ? a->turnSpeed : -a->turnSpeed;
    const float dt = static_cast<float>(AgTimeDiff(t, a->positionTime));
    // At 2 radians per second, 250 ms add 0.5. Nothing here stops at the target, so callers must
    // not pass a time beyond the turn's end.
    float angle = a->facingAngle + dt * rate * 0.001f;
    angle = std::fmod(angle, AgTwoPi);
    return AgWrapAngle(angle);
}

void AgAgentFacingAt(AgAgent* a, uint32_t t, float* cosOut, float* sinOut) {
    if (!a->Turning()) {
        *cosOut = a->facingX;
        *sinOut = a->facingY;
        return;
    }
    const uint32_t at = AgTimeDiff(t, a->turnEndTime) < 0 ? t : a->turnEndTime;
    const float angle = AgAgentAngleAt(a, at);
    *cosOut = std::cos(angle);
    *sinOut = std::sin(angle);
}

void AgAgentRotateTo(AgAgent* a, float angle, float speed) {
    ED_ASSERT_MSG(a->Placed(), "Turn of an agent that is not placed");
    if (a->Moving() && !(a->flags & AgFlagTurnWhileMoving)) return;
    // The turn so far is taken at its old target and speed before they change.
    AgAgentBringUpToDate(a);
    a->turnTarget = angle;
    a->turnSpeed = speed;
    AgAgentTurnEnd(a);
    AgAgentReschedule(a, a->positionTime);
}

void AgAgentTurnEnd(AgAgent* a) {
    ED_ASSERT(!a->Moving() || (a->flags & AgFlagTurnWhileMoving));
    AgAgentBringUpToDate(a);
    const uint32_t t0 = a->positionTime;
    // An endless turn gets a far-off end time instead of a computed one.
    if (std::isinf(a->turnTarget)) {
        a->turnEndTime = AgTimeNonZero(t0 + AgFarMs);
        return;
    }
    if (std::isinf(a->facingAngle)) a->facingAngle = std::atan2(a->facingY, a->facingX);
    const float diff = AgWrapAngle(a->turnTarget - a->facingAngle);
    // A difference of 1.5 at speed 3 takes 500 ms. A result of 0 is avoided because 0 stands for
    // no turn.
    a->turnEndTime = AgTimeNonZero(t0 + AgDurationMs(std::fabs(diff) * 1000.0f / a->turnSpeed));
}

void AgAgentTurnDone(AgAgent* a, uint32_t t) {
    ED_ASSERT(a->Turning() && AgTimeDiff(t, a->turnEndTime) >= 0);
    // The angle is read while the turn's fields still stand, since they are cleared below. A
    // finite target is taken as it is, which leaves no rounding error from the turn.
    const float angle = std::isfinite(a->turnTarget) ? a->turnTarget : AgAgentAngleAt(a, t);
    a->turnEndTime = 0;
    AgAgentBringUpToDate(a);
    a->facingAngle = angle;
    a->facingX = std::cos(angle);
    a->facingY = std::sin(angle);
    a->turnSpeed = 0.0f;
    a->turnTarget = 0.0f;
    AgAgentReportTurn(a, AgNotifyTurnDone);
}

void AgAgentStopTurn(AgAgent* a) {
    if (!a->Placed()) return;
    AgAgentReportTurn(a, AgNotifyTurnStopped);
    // The part already turned is taken in before the fields that describe the turn are cleared.
    AgAgentBringUpToDate(a);
    a->turnEndTime = 0;
    a->turnSpeed = 0.0f;
    a->turnTarget = 0.0f;
}

// Styles 1, 4, 7 and 8 use the direction without normalizing, so it should have unit length. For
// (1, 0), style 2 gives about (0.894, -0.447) and style 5 about (-0.707, -0.707). Other styles
// leave the facing as it was.
void AgAgentFace(AgAgent* a, float x, float y, uint32_t style) {
    Vec2 f;
    switch (style) {
        case 1: f = {x, y}; break;
        case 2: Vec2Normalize(&f, {2.0f * x + y, 2.0f * y - x}); break;
        case 3: Vec2Normalize(&f, {2.0f * x - y, 2.0f * y + x}); break;
        case 4: f = {-x, -y}; break;
        case 5: Vec2Normalize(&f, {-x + y, -y - x}); break;
        case 6: Vec2Normalize(&f, {-x - y, -y + x}); break;
        case 7: f = {y, -x}; break;
        case 8: f = {-y, x}; break;
        default: return;
    }
    a->facingX = f.x;
    a->facingY = f.y;
    a->facingAngle = INFINITY;
}

void AgAgentSetTeam(AgAgent* a, uint32_t team) {
    a->team = team;
    // Only the view copy posts, so setting the team on both copies gives one notification.
    if (a->set == AgSetView) AgPost(a->context, AgNotifyTeamChanged, a, nullptr, team);
}
