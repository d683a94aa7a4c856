// Local movement: keyboard and click-to-move routes along the path map, facing kept
// in step with the movement, and the position and heading reports to the server.
#include "game/char/chmove.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/core/edassert.h"
#include "client/conn/gcgame.h"
#include "client/msg/msgpack.h"
#include "client/notify/uinotify.h"
#include "game/agent/agent.h"
#include "game/char/chcontext.h"
#include "game/char/chmove_internal.h"
#include "game/host/frameops.h"
#include "game/host/mapops.h"
#include "game/host/viewops.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kFacingDelay = 250;
constexpr uint32_t kMovementDelay = 100;
// The movement timer keeps re-arming every kMovementDelay until this much time has passed since
// lastMoveTime, so after a stop it runs about twenty more times (2000 / 100).
constexpr uint32_t kMovementKeep = 2000;
constexpr uint32_t kRecentTarget = 2500;
constexpr uint32_t kRouteQuery = 9;  // a route longer than the object's 8 waypoints is cut here
// How far ahead a keyboard move asks the path map (ours: a few seconds of running).
constexpr float kLookAhead = 1000.0f;
constexpr float kPathRange = 10000.0f;
// Bits of timerFlags. An object has a single place in the timer queue, so both timers share it and
// Reschedule queues the earlier one.
constexpr uint32_t kTimerFacing = 0x1, kTimerMovement = 0x2;

constexpr uint32_t kMsgMoveDirection = 65, kMsgMoveToPoint = 66, kMsgFacing = 68, kMsgSync = 75;

// When set, it takes the place of the game connection for everything sent from here.
MsgConn* g_conn = nullptr;

#pragma pack(push, 1)
// 65: id, position, plane, scaled direction, facing style.
struct MsgMoveDirection {
    uint32_t msg;
    float x, y;
    uint32_t plane;
    float dx, dy;
    uint32_t style;
};
// 66 and 75: id, point, plane.
struct MsgPoint {
    uint32_t msg;
    float x, y;
    uint32_t plane;
};
// 68: id, angle and turn fraction as float bits.
struct MsgFacing {
    uint32_t msg;
    float angle, fraction;
};
#pragma pack(pop)
static_assert(sizeof(MsgMoveDirection) == 28 && sizeof(MsgPoint) == 16 && sizeof(MsgFacing) == 12);

// All due times and lastMoveTime are on this view clock. lastTargetTime is on the server clock,
// and the two must not be compared.
uint32_t Now() { return AgGetViewTime(); }

bool Moving(AgentId agent) {
    float vx = 0.0f, vy = 0.0f;
    AgGetVelocity(agent, &vx, &vy);
    return vx != 0.0f || vy != 0.0f;
}

float Angle(float x, float y) { return std::atan2(y, x); }

// The cosine between two vectors; 1 when either is zero.
float Cosine(float ax, float ay, float bx, float by) {
    // Answering 1 for a zero vector means that callers, who use the cosine to slow down for turns,
    // keep full speed when there is no direction to compare.
    const float la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    if (la == 0.0f || lb == 0.0f) return 1.0f;
    return (ax * bx + ay * by) / (la * lb);
}

// A clock reset (message 32) moves the queued due time; the armed times follow it.
void FollowClock(ChCliBase* o) {
    if (!o->IsQueued() || o->DueTime() == o->scheduledDue) return;
    // The shift is unsigned and may wrap, which still adds up. If the queued time went from 5000
    // to 1200, a movementDue of 5100 becomes 1300.
    const uint32_t shift = o->DueTime() - o->scheduledDue;
    o->facingDue += shift;
    o->movementDue += shift;
    // Zero is left alone, so a time that was never set does not turn into a real one.
    if (o->lastMoveTime) o->lastMoveTime += shift;
    o->scheduledDue = o->DueTime();
}

void Reschedule(ChCliBase* o) {
    uint32_t due = 0;
    bool any = false;
    if (o->timerFlags & kTimerFacing) due = o->facingDue, any = true;
    if (o->timerFlags & kTimerMovement)
        if (!any || AgTimeDiff(o->movementDue, due) < 0) due = o->movementDue, any = true;
    if (!any) {
        o->Leave();
        return;
    }
    // Holds because arming sets a time ahead of now and OnTimer clears expired timers before it
    // comes here. A caller that leaves an expired bit set would trip it.
    ED_ASSERT_MSG(AgTimeDiff(due, Now()) >= 0, "character timer rescheduled into the past");
    AgTimedScheduleView(o, due);
    // Read back from the queue, not copied from due, because FollowClock takes any difference from
    // DueTime() as a clock reset.
    o->scheduledDue = o->DueTime();
}

void SendFacing(ChCliBase* o, float angle, float fraction) {
    const MsgFacing m{kMsgFacing, angle, fraction};
    ChCliSend(sizeof(m), &m);
    // Remembered so that ChCliSetHeading can leave out a report equal to the last one.
    o->sentAngle = angle;
    o->sentSpeed = fraction;
}

void SendPoint(uint32_t id, const PathPosition& p) {
    const MsgPoint m{id, p.x, p.y, p.plane};
    ChCliSend(sizeof(m), &m);
}

// The controlled object when it is alive, else null.
ChCliBase* ControlledAlive() {
    ChCliBase* o = ChCliGetContext()->controlled;
    return o && !o->Dead() ? o : nullptr;
}

bool MoveHeld(const ChCliBase* o) {
    return (o->flags & ChCliFlagImmobile) || (o->control & ChCliControlHold) || o->Dead();
}

// Drops the leading positions within 1 of the start on its plane; answers how many remain
// (moved to the front). The path map may answer points beyond the agents' map (a look
// ahead past the edge): they are kept inside it.
uint32_t DropNear(const PathPosition& start, PathPosition* points, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) points[i] = AgClipToMap(points[i]);
    uint32_t first = 0;
    // Stops at the first point that is farther away or on another plane, so a later point that
    // passes near the start again is kept. With distances 0.4, 0.9, 30 and 0.5, two are dropped
    // and two remain.
    while (first < count && points[first].plane == start.plane &&
           GameMap().pathDistance(start, points[first], 1.0f) <= 1.0f)
        ++first;
    // The ranges overlap, so memmove is needed. If every point was near, nothing is moved and the
    // answer is 0.
    std::memmove(points, points + first, (count - first) * sizeof(PathPosition));
    return count - first;
}

// Nine path positions with none dropped leave eight: every waypoint slot is used.
void StoreRoute(ChCliBase* o, const PathPosition* rest, uint32_t count) {
    count = std::min(count, ChCliRoutePoints);
    // Unused slots are filled with the none position, which is how ChCliMoveOnArrive recognises
    // the end of the route.
    for (uint32_t i = 0; i < ChCliRoutePoints; ++i) o->route[i] = i < count ? rest[i] : PathPositionNone();
}

// After a move was handed over (or given up): the server hears the next sync.
void Settle(ChCliBase* o) {
    ChCliContext* c = ChCliGetContext();
    // lastSent belongs to the context and describes the controlled character, so settling for
    // another object would disturb its sync.
    ED_ASSERT(c->controlled == o);
    c->lastSent = PathPositionNone();
}

uint32_t StyleOf(float forward, float strafe) {
    // Rows are forward, still and backward; columns are negative, zero and positive strafe.
    // Backward with positive strafe gives row 2, column 2, so style 6; no input at all gives style
    // 1.
    static constexpr uint32_t kStyles[3][3] = {{2, 1, 3}, {7, 1, 8}, {5, 4, 6}};
    const uint32_t side = strafe < 0.0f ? 0 : strafe == 0.0f ? 1 : 2;
    const uint32_t way = forward > 0.0f ? 0 : forward == 0.0f ? 1 : 2;
    return kStyles[way][side];
}

float FractionOf(uint32_t style) {
    // Styles 4 to 6 are the backward row of StyleOf, and 7 and 8 are pure sideways movement.
    // Changing that table means changing these ranges too.
    if (style >= 4 && style <= 6) return 0.66f;
    if (style == 7 || style == 8) return 0.75f;
    return 1.0f;
}

// Starts a keyboard move: asks the map for points along the direction, sends the agent to the
// first and stores the rest. True means the request was dealt with, even if the character is held;
// false makes the caller run Failed.
bool MoveAlong(ChCliBase* o, const PathPosition& pos, float dx, float dy, float sx, float sy,
               uint32_t style) {
    if (MoveHeld(o)) {
        AgTrackRelease(o->agent);
        Settle(o);
        return true;
    }
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) return false;
    PathPosition points[kRouteQuery];
    uint32_t count = GameMap().pathDirection(pos, dx / length, dy / length, kLookAhead, kRouteQuery, points);
    count = std::min(count, kRouteQuery);
    count = DropNear(pos, points, count);
    if (!count) return false;
    const float ex = sx - o->lastDirection[0], ey = sy - o->lastDirection[1];
    // Small changes of direction do not turn the agent again. At speed 1 a change of one degree
    // gives about 0.000305 and passes, half a degree gives about 0.000076 and does not.
    if (ex * ex + ey * ey >= 0.0003f || style != o->facingStyle) {
        o->lastDirection[0] = sx;
        o->lastDirection[1] = sy;
        o->facingStyle = style;
        AgFace(o->agent, dx, dy, style);
    }
    o->speedFraction = FractionOf(style);
    // Slows the first leg when the path bends away from the wanted direction: straight ahead gives
    // 1, 60 degrees off gives 0.51, and 90 degrees or more stays at 0.33 so that the character
    // never stands still.
    const float turn =
        std::clamp(Cosine(dx, dy, points[0].x - pos.x, points[0].y - pos.y) + 0.01f, 0.33f, 1.0f);
    // Counted up before the call, as the number handed to AgMoveTo must equal moveSequence on
    // arrival for the route to go on.
    ++o->moveSequence;
    o->pointMove = 0;
    AgMoveTo(o->agent, points[0], o->speedFraction * turn, 0, o->moveSequence);
    StoreRoute(o, points + 1, count - 1);
    Settle(o);
    return true;
}

// Starts a click move. Unlike MoveAlong it leaves Settle to the caller, and it tests neither death
// nor the map bounds because ChCliMoveToPoint has done so.
bool MoveToward(ChCliBase* o, const PathPosition& pos, const PathPosition& point) {
    if ((o->flags & ChCliFlagImmobile) || (o->control & ChCliControlHold)) {
        AgTrackRelease(o->agent);
        return true;
    }
    // Already within 1 of the target counts as success, so the caller does not treat it as a
    // failed move.
    if (GameMap().pathDistance(pos, point, 1.0f) <= 1.0f) return true;
    PathPosition points[kRouteQuery];
    uint32_t count = std::min(GameMap().pathFind(pos, point, kPathRange, kRouteQuery, points), kRouteQuery);
    count = DropNear(pos, points, count);
    if (!count) return false;
    // With no keyboard direction stored, ChCliMoveOnArrive takes later legs at full speed, and the
    // next keyboard move has nothing recent to match and turns the agent anew.
    o->lastDirection[0] = o->lastDirection[1] = 0.0f;
    o->facingStyle = 1;
    // Tells RunMovement to let the wanted facing follow the velocity while this move runs.
    o->pointMove = 1;
    o->speedFraction = 1.0f;
    ++o->moveSequence;
    AgMoveTo(o->agent, points[0], 1.0f, 1, o->moveSequence);
    StoreRoute(o, points + 1, count - 1);
    return true;
}

void Failed(ChCliBase* o, const PathPosition& pos) {
    ChCliBaseStop(o);
    // Stopping is enough when the position is valid. Off the path map no route can start from it,
    // so the agents are resynchronised.
    if (!GameMap().pathIsOnMap(pos)) AgResyncAll();
}

void RunFacing(ChCliBase* o) {
    // These cases end without arming the timer again. ChCliBaseSetFacing or ChCliSetAutoFace arms
    // it later.
    if ((o->control & ChCliControlNoTurn) || (o->facing[0] == 0.0f && o->facing[1] == 0.0f) ||
        !(o->control & ChCliControlAutoFace))
        return;
    // The character is busy, so the turn is tried again after kFacingDelay. When dead or held,
    // arming does nothing and the retry ends here.
    if (o->Dead() || (o->control & ChCliControlHold) || o->turnRate != 0.0f || Moving(o->agent)) {
        ChCliMoveArmFacing(o);
        return;
    }
    float cx = 1.0f, cy = 0.0f;
    AgGetDirection(o->agent, &cx, &cy);
    const float target = Angle(o->facing[0], o->facing[1]);
    // The difference is brought into the range above -pi up to pi so the turn takes the short way:
    // from -170 to 170 degrees is 340, which becomes -20.
    float d = target - Angle(cx, cy);
    while (d <= -kPi) d += 2.0f * kPi;
    while (d > kPi) d -= 2.0f * kPi;
    // Full turn speed from 60 degrees on, proportionally less below: 20 degrees give a third.
    // Anything under 0.1, which is 6 degrees, is not worth a turn or a message.
    const float fraction = std::min(1.0f, std::fabs(d) * 3.0f / kPi);
    if (fraction < 0.1f) return;
    AgRotateTo(o->agent, target, fraction * ChCliTurnSpeed, 0);
    SendFacing(o, target, fraction);
}

void RunMovement(ChCliBase* o) {
    if (o->Dead()) return;
    float vx = 0.0f, vy = 0.0f;
    AgGetVelocity(o->agent, &vx, &vy);
    // Only click moves refresh lastMoveTime here, so polling lasts as long as the character moves
    // and kMovementKeep beyond it.
    if (o->pointMove == 1 && (vx != 0.0f || vy != 0.0f)) {
        ChCliBaseSetFacing(o, vx, vy);
        o->lastMoveTime = Now();
    }
    if (AgTimeDiff(Now(), o->lastMoveTime) < static_cast<int32_t>(kMovementKeep)) ChCliMoveArmMovement(o);
}

}  // namespace

// ---- object ----

void ChCliBase::OnTimer() {
    // Must run first: after a clock reset the stored due times would otherwise be compared with a
    // now from another clock.
    FollowClock(this);
    const uint32_t now = Now();
    // Holds the timers that were armed, not those that are due. The flags are cleared before
    // anything runs, because RunFacing and RunMovement may arm timers again and those bits must
    // survive.
    const uint32_t due = timerFlags;
    timerFlags = 0;
    // Timers not yet due stay armed.
    if ((due & kTimerFacing) && AgTimeDiff(facingDue, now) > 0) timerFlags |= kTimerFacing;
    if ((due & kTimerMovement) && AgTimeDiff(movementDue, now) > 0) timerFlags |= kTimerMovement;
    if ((due & kTimerFacing) && !(timerFlags & kTimerFacing)) RunFacing(this);
    if ((due & kTimerMovement) && !(timerFlags & kTimerMovement)) RunMovement(this);
    // Queues the object for whatever is still armed or newly armed, or takes it out of the queue
    // when nothing is.
    Reschedule(this);
}

void ChCliMoveClearRoute(ChCliBase* o) {
    for (PathPosition& p : o->route) p = PathPositionNone();
    // Moves are numbered after counting up, so a move still under way no longer matches and its
    // arrival cannot continue a dropped route.
    o->moveSequence = 0;
}

void ChCliMoveArmFacing(ChCliBase* o) {
    if (!o->Controlled() || (o->control & ChCliControlHold) || o->Dead()) return;
    // Before the new due time is written, since a pending clock shift is added to both times and
    // would falsify a fresh one.
    FollowClock(o);
    o->timerFlags |= kTimerFacing;
    // Each call starts the delay afresh, so while the facing keeps changing the character waits
    // and then turns once to the last value.
    o->facingDue = Now() + kFacingDelay;
    Reschedule(o);
}

void ChCliMoveArmMovement(ChCliBase* o) {
    if (!o->Controlled() || o->Dead()) return;
    FollowClock(o);
    o->timerFlags |= kTimerMovement;
    o->movementDue = Now() + kMovementDelay;
    Reschedule(o);
}

void ChCliMoveOnArrive(ChCliBase* o, uint32_t sequence) {
    // A number that does not match belongs to a move since replaced or dropped; an empty first
    // slot means the last point was reached. Either way the route ends and the wanted facing gets
    // its turn.
    if (sequence != o->moveSequence || !PathPositionIsSet(o->route[0])) {
        ChCliMoveClearRoute(o);
        ChCliMoveArmFacing(o);
        return;
    }
    float speed = o->speedFraction;
    if (o->lastDirection[0] != 0.0f || o->lastDirection[1] != 0.0f) {
        const PathPosition pos = AgGetPosition(o->agent);
        // Slows down for a leg that bends away from the keyboard direction, with the same lower
        // limit as in MoveAlong.
        speed *= std::clamp(Cosine(o->lastDirection[0], o->lastDirection[1], o->route[0].x - pos.x,
                                   o->route[0].y - pos.y),
                            0.33f, 1.0f);
    }
    ++o->moveSequence;
    // The map may have changed since the route was stored.
    AgMoveTo(o->agent, AgClipToMap(o->route[0]), speed, o->facingStyle, o->moveSequence);
    // The first waypoint is now the agent's target, so the rest move up one place and the last
    // slot becomes free.
    for (uint32_t i = 0; i + 1 < ChCliRoutePoints; ++i) o->route[i] = o->route[i + 1];
    o->route[ChCliRoutePoints - 1] = PathPositionNone();
}

void ChCliSetConnection(MsgConn* conn) { g_conn = conn; }

MsgConn* ChCliConnection() { return g_conn ? g_conn : GcGetGameConn(); }

bool ChCliSend(uint32_t size, const void* record) {
    MsgConn* conn = ChCliConnection();
    if (conn) MsgSendPacked(conn, size, record);
    // Tells only whether there was a connection to send on, not whether the record arrived.
    return conn != nullptr;
}

void ChCliBaseStop(ChCliBase* o) {
    AgTrackRelease(o->agent);
    ChCliMoveClearRoute(o);
    // Opens a fresh kMovementKeep window, so RunMovement goes on watching the velocity for a while
    // after the stop.
    o->lastMoveTime = Now();
    ChCliMoveArmMovement(o);
    if (o->Controlled()) GameFrame().notify(UiNotifyControlTaken, nullptr);
}

void ChCliBaseSetFlags(ChCliBase* o, uint32_t flags) {
    // Only flags that differ cause an action, so setting the same flags again does not stop a move
    // under way.
    const uint32_t changed = o->flags ^ flags;
    if (changed & ChCliFlagDead) {
        if (flags & ChCliFlagDead) {
            AgStopMove(o->agent, 0);
            o->turnRate = 0.0f;
        } else {
            o->flags = flags;  // the timer arms only for a living character
            ChCliMoveArmFacing(o);
        }
    }
    if ((changed & ChCliFlagImmobile) && (flags & ChCliFlagImmobile)) AgStopMove(o->agent, 0);
    o->flags = flags;
}

// Does not turn the character at once: the facing is stored, and RunFacing acts on it after the
// delay, provided automatic facing is on.
void ChCliBaseSetFacing(ChCliBase* o, float x, float y) {
    o->facing[0] = x;
    o->facing[1] = y;
    ChCliMoveArmFacing(o);
}

void ChCliFaceAgent(ChCliBase* o, AgentId target) {
    if (!AgIsIdValid(target) || (o->control & ChCliControlNoTurn)) return;
    float ax = 0, ay = 0, bx = 0, by = 0;
    AgGetPoint(o->agent, &ax, &ay);
    AgGetPoint(target, &bx, &by);
    // Two agents on the same point have no direction between them.
    if (ax == bx && ay == by) return;
    AgRotateTo(o->agent, Angle(bx - ax, by - ay), ChCliTurnSpeed, 0);
}

// ---- requests ----

void ChCliMoveDirection(float dx, float dy, float forward, float speed, float strafe, bool send) {
    ChCliBase* o = ControlledAlive();
    if (!o) return;
    // Read before the move starts, so the server gets the position from which the direction
    // applies.
    const PathPosition pos = AgGetPosition(o->agent);
    const float sx = dx * speed, sy = dy * speed;
    const uint32_t style = StyleOf(forward, strafe);
    if (!MoveAlong(o, pos, dx, dy, sx, sy, style)) Failed(o, pos);
    // Sent even when no local path was found; only the send argument decides.
    if (send) {
        const MsgMoveDirection m{kMsgMoveDirection, pos.x, pos.y, pos.plane, sx, sy, style};
        ChCliSend(sizeof(m), &m);
    }
}

void ChCliMoveToPoint(const PathPosition& point) {
    ChCliBase* o = ControlledAlive();
    // A point outside the map is dropped entirely: no turn, no move and no message.
    if (!o || !MapRectContains(GameMap().bounds(), point.x, point.y)) return;
    const PathPosition pos = AgGetPosition(o->agent);
    // Guards the division below, as the distance would be 0.
    if (point.x != pos.x || point.y != pos.y) {
        const float dx = point.x - pos.x, dy = point.y - pos.y, l = std::sqrt(dx * dx + dy * dy);
        ChCliBaseSetFacing(o, dx / l, dy / l);
    }
    o->lastMoveTime = Now();
    ChCliMoveArmMovement(o);
    const bool moved = MoveToward(o, pos, point);
    // Comes before Failed, since MoveToward does not settle by itself and the next sync must be
    // sent whether or not a path was found.
    Settle(o);
    if (!moved) Failed(o, pos);
    SendPoint(kMsgMoveToPoint, point);
}

void ChCliSyncPosition() {
    ChCliBase* o = ControlledAlive();
    if (!o) return;
    ChCliContext* c = ChCliGetContext();
    const PathPosition pos = AgGetPosition(o->agent);
    const PathPosition& last = c->lastSent;
    // From a last report at x = 10.0, standing at 10.6 on the same plane sends nothing, while 11.0
    // does. Each axis is tested by itself, not the distance.
    if (!(std::fabs(pos.x - last.x) >= 1.0f || std::fabs(pos.y - last.y) >= 1.0f || pos.plane != last.plane))
        return;
    c->lastSent = pos;
    AgStopMove(o->agent, 0);
    SendPoint(kMsgSync, pos);
}

void ChCliSetPlayerFacing(float x, float y) {
    if (ChCliBase* o = ControlledAlive()) ChCliBaseSetFacing(o, x, y);
}

void ChCliSetHeading(float rate) {
    ED_ASSERT(rate >= -1.0f && rate <= 1.0f);
    ChCliBase* o = ChCliGetContext()->controlled;
    if (!o || (o->control & ChCliControlNoTurn)) return;
    if (o->Dead() || (o->control & ChCliControlHold)) {
        // The rate is dropped, not kept for later, so the character does not start turning by
        // itself once it is free again.
        o->turnRate = 0.0f;
        return;
    }
    // A rate other than 0 also holds back RunFacing, so automatic facing does not work against a
    // manual turn.
    o->turnRate = rate;
    float angle = 0.0f, fraction = 1.0f;
    if (rate == 0.0f) {
        AgStopRotate(o->agent, 0);
        float cx = 1.0f, cy = 0.0f;
        AgGetDirection(o->agent, &cx, &cy);
        angle = Angle(cx, cy);
    } else {
        // An infinite target is never reached, so the agent keeps turning until told otherwise and
        // the sign gives the direction. A rate of -0.5 turns towards negative infinity at half of
        // ChCliTurnSpeed.
        angle = rate > 0.0f ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        fraction = std::fabs(rate);
        AgRotateTo(o->agent, angle, fraction * ChCliTurnSpeed, 0);
    }
    // Infinity equals itself, so a turn held at one rate is reported once. While the character
    // moves nothing is sent from here.
    if (!Moving(o->agent) && (angle != o->sentAngle || fraction != o->sentSpeed)) SendFacing(o, angle, fraction);
}

void ChCliSetAutoFace(bool on) {
    ChCliBase* o = ChCliGetContext()->controlled;
    if (!o) return;
    if (!on) {
        // An armed facing timer may stay queued; RunFacing sees the cleared bit and does nothing.
        o->control &= ~ChCliControlAutoFace;
        return;
    }
    o->control |= ChCliControlAutoFace;
    if (!GameViews().steersFacing()) ChCliMoveArmFacing(o);
}

void ChCliGetControlledFacing(float* x, float* y) {
    const ChCliBase* o = ChCliGetContext()->controlled;
    *x = o ? o->facing[0] : 0.0f;
    *y = o ? o->facing[1] : 0.0f;
}

uint32_t ChCliHasRecentTarget() {
    const ChCliBase* o = ChCliGetContext()->controlled;
    // Zero means there has been no target. A difference of 2499 still counts as recent, 2500 no
    // longer does.
    return o && o->lastTargetTime &&
                   AgTimeDiff(AgGetServerTime(), o->lastTargetTime) < static_cast<int32_t>(kRecentTarget)
               ? 1
               : 0;
}

uint32_t ChCliGetControlledHold() {
    const ChCliBase* o = ChCliGetContext()->controlled;
    return o && (o->control & ChCliControlHold) ? 1 : 0;
}
