/*
 * Turns key and button state into movement commands for the controlled character. Key and mouse
 * handlers record intent in g_walk; GmWalkUpdate, run each frame, lets a held button or a waiting
 * turn-around take the frame first and otherwise derives forward, strafe and turn values. It
 * compares these with the previous ones and sends a direction, a stop or a turn rate through
 * g_walkOps when they changed, the target is near or the course drifted. Camera requests follow
 * along, and GmWalkReset must release them before the state is dropped.
 */
#include "ui/game/gmwalk.h"

#include <cmath>
#include <limits>

#include "agentview/manager/avmanager.h"
#include "base/time/exetime.h"
#include "frame/key/frkey.h"
#include "game/agent/agent.h"
#include "game/char/chmove.h"
#include "game/char/chquery.h"
#include "ui/game/gmcam.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kTurnSpeed = 2.0943952f;  // two thirds of pi per second
constexpr uint32_t kDoubleTapMs = 200;
constexpr uint32_t kSteerStartMs = 750, kSteerAgainMs = 250;
constexpr uint32_t kTurnAroundHoldMs = 500;
constexpr uint32_t kPredictMs = 50;
constexpr float kNearTarget = 65536.0f;  // 256 units, squared
constexpr uint32_t kFlagDoubleTap = 0x1, kFlagSuspended = 0x2;
constexpr uint32_t kTapForward = 1, kTapBackward = 2;
constexpr uint32_t kCamWalking = 3, kCamSteering = 5;

struct Keys {
    bool autorun = false, forward = false, backward = false, strafeLeft = false, strafeRight = false,
         turnLeft = false, turnRight = false;
};

// The point the last sent direction aims at; an infinite x means there is none.
struct Target {
    float x = kInf, y = kInf;
    int32_t plane = 0;  // -1: set by a directional move
    bool Set() const { return x != kInf; }
};

struct Walk {
    uint32_t player = 0;
    uint32_t flags = 0;
    Keys keys;
    bool pending[7] = {};
    uint32_t pendingAt[7] = {};
    uint32_t lastSend = 0;
    Target target;
    float lastRate = 0;
    int32_t prevForward = 0, prevStrafe = 0;
    float prevTurn = 0;
    float turnTime = 0;
    bool turnAround = false;
    uint32_t turnAroundAt = 0;
    bool camWalking = false;
    uint32_t mouse = 0;
    float pressX = 0, pressY = 0;
    // Time of the press or of the last steer; 0 means no press, so a clock reading of 0 is stored
    // as 1.
    uint32_t pressAt = 0;
    bool steering = false;
};
Walk g_walk;

// The player number is not used: the controlled agent answers. Without a view of that agent the
// call fails and GmWalkUpdate does nothing.
bool RealCharacter(uint32_t, PathPosition* at, Vec2* facing, bool* moving) {
    const AgentId agent = ChCliGetControlledAgentId();
    if (!agent || !AgIsIdValid(agent) || !AvIsRunning() || !AvGetView(agent)) return false;
    *at = AgGetPosition(agent);
    ChCliGetControlledFacing(&facing->x, &facing->y);
    float vx = 0, vy = 0;
    AgGetVelocity(agent, &vx, &vy);
    *moving = vx != 0 || vy != 0;
    return true;
}
bool NoGround(float, float, Vec3*) { return false; }

constexpr GmWalkOps kRealOps = {&RealCharacter, &ChCliMoveDirection, &ChCliSyncPosition, &ChCliSetHeading,
                                &ChCliSetPlayerFacing, &ExeTimeGetMs, &NoGround};
GmWalkOps g_walkOps = kRealOps;

bool Suspended() { return g_walk.flags & kFlagSuspended; }

// A double tap's first press counts for 0.2 seconds.
bool Pending(uint32_t id, uint32_t now) {
    // A first tap at 1000 pairs with a second up to 1199. The unsigned difference also holds when
    // the millisecond clock wraps.
    if (g_walk.pending[id] && now - g_walk.pendingAt[id] >= kDoubleTapMs) g_walk.pending[id] = false;
    return g_walk.pending[id];
}
void StartPending(uint32_t id, uint32_t now) {
    g_walk.pending[id] = true;
    g_walk.pendingAt[id] = now;
}

// The camera's viewing direction in the ground plane, unit length ({0, 0} when level with nothing).
Vec2 ViewDirFlat() {
    Vec3 v;
    GmCamGetViewDir(&v, 0);
    const float l = std::sqrt(v.x * v.x + v.y * v.y);
    return l > 0 ? Vec2{v.x / l, v.y / l} : Vec2{0, 0};
}

Vec2 Normalised(const Vec2& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y);
    return l > 0 ? Vec2{v.x / l, v.y / l} : Vec2{0, 0};
}

// The move vector minus the unit way to the last target; a large difference when
// there is no target, so the move is sent.
Vec2 TargetDifference(const Vec2& move, const PathPosition& at) {
    // Squared this is 4, above both limits in GmWalkShouldResend, whose 250 ms wait still applies.
    if (!g_walk.target.Set()) return {2, 0};
    const Vec2 way = Normalised({g_walk.target.x - at.x, g_walk.target.y - at.y});
    return {move.x - way.x, move.y - way.y};
}

// Passes the request on only when the state changes, so GmWalkUpdate can call this every frame. A
// turn-around counts as moving for 500 ms although no key is held.
void CameraRequest(bool moving, uint32_t now) {
    Walk& w = g_walk;
    if (w.turnAroundAt) {
        if (now - w.turnAroundAt < kTurnAroundHoldMs)
            moving = true;
        else
            w.turnAroundAt = 0;
    }
    if (moving != w.camWalking) {
        GmCamSetRequest(kCamWalking, moving);
        w.camWalking = moving;
    }
}

// A held primary button on the ground steers; true while it owns the movement.
bool MouseHold(const PathPosition& at, uint32_t now) {
    Walk& w = g_walk;
    if (!(w.mouse & 1) || (w.mouse & 6) || !w.pressAt) return false;
    const uint32_t held = now - w.pressAt;
    // Each steer restarts pressAt: a press at 1000 steers first at 1750, then about every 250 ms
    // while held.
    if (held >= kSteerStartMs || (w.steering && held >= kSteerAgainMs)) {
        Vec3 hit;
        if (!Suspended() && g_walkOps.groundAt(w.pressX, w.pressY, &hit))
            GmWalkSendDirection({at.x, at.y}, {hit.x - at.x, hit.y - at.y}, GmWalkAhead, 1, 0, true);
        if (!w.steering) GmCamSetRequest(kCamSteering, true);
        w.steering = true;
        w.pressAt = now ? now : 1;
    }
    // True even before the first steer, so movement keys have no effect while this button alone is
    // held.
    return true;
}

}  // namespace

// The table is copied, so the caller's need not outlive the call; the functions in it must.
void GmWalkSetOps(const GmWalkOps* ops) { g_walkOps = ops ? *ops : kRealOps; }

const GmWalkOps& GmWalkRealOps() { return kRealOps; }

bool GmWalkOnKeyDown(uint32_t action) {
    Walk& w = g_walk;
    Keys& k = w.keys;
    const uint32_t now = g_walkOps.now();
    const bool taps = w.flags & kFlagDoubleTap;
    switch (action) {
        // Of two opposite keys the later wins: left then right strafes right, and releasing right
        // does not bring left back, since its flag is gone.
        case GmActionStrafeLeft: k.strafeLeft = true, k.strafeRight = false; break;
        case GmActionStrafeRight: k.strafeRight = true, k.strafeLeft = false; break;
        case GmActionTurnLeft: k.turnLeft = true, k.turnRight = false; break;
        case GmActionTurnRight: k.turnRight = true, k.turnLeft = false; break;
        case GmActionBackward:
            if (taps && Pending(kTapBackward, now)) {
                GmWalkTurnAround();
                break;
            }
            if (taps) StartPending(kTapBackward, now);
            k.backward = true, k.autorun = false, k.forward = false;
            break;
        case GmActionTurnAround: GmWalkTurnAround(); break;
        case GmActionForward:
            if (taps && Pending(kTapForward, now)) {
                // Forgetting the first tap makes a third press start a new pair instead of
                // counting as another double tap.
                w.pending[kTapForward] = false;
                k.autorun = true, k.forward = false, k.backward = false;
            } else {
                if (taps) StartPending(kTapForward, now);
                k.forward = true, k.autorun = false, k.backward = false;
            }
            break;
        case GmActionAutorun:
            k.autorun = !k.autorun;
            k.forward = k.backward = false;
            break;
        default: return false;
    }
    w.flags &= ~kFlagSuspended;
    return true;
}

bool GmWalkOnKeyUp(uint32_t action) {
    Keys& k = g_walk.keys;
    switch (action) {
        case GmActionStrafeLeft: k.strafeLeft = false; break;
        case GmActionStrafeRight: k.strafeRight = false; break;
        case GmActionTurnLeft: k.turnLeft = false; break;
        case GmActionTurnRight: k.turnRight = false; break;
        case GmActionBackward: k.backward = false; break;
        case GmActionForward: k.forward = false; break;
        // These act on the press alone; the release still returns true so that the caller sees it
        // as handled.
        case GmActionTurnAround:
        case GmActionAutorun: break;
        default: return false;
    }
    g_walk.flags &= ~kFlagSuspended;
    return true;
}

void GmWalkUpdate(float step) {
    Walk& w = g_walk;
    PathPosition at{};
    Vec2 facing{0, 0};
    bool stillMoving = false;
    if (!w.player || !g_walkOps.character(w.player, &at, &facing, &stillMoving)) return;
    const uint32_t now = g_walkOps.now();
    bool moving = false;
    if (MouseHold(at, now)) {
        CameraRequest(moving, now);
        return;
    }
    if (w.turnAround) {
        w.turnAround = false;
        const Vec2 view = ViewDirFlat();
        const Vec2 back{-view.x, -view.y};
        // The turn rate is cleared first so that no running turn goes on; a two-unit step against
        // the camera's view then leaves the character facing the camera.
        GmWalkSetTurnRate(0);
        GmWalkSendDirection({at.x, at.y}, back, 2.0f, 1, 0, true);
        g_walkOps.setPlayerFacing(back.x, back.y);
        CameraRequest(moving, now);
        return;
    }
    const Keys& k = w.keys;
    const bool strafeTurning = (w.mouse & 4) && !GmCamIsLookDetached();
    // Mouse bits 1 and 4 held together count as forward; MouseHold lets that pair through to here.
    int32_t m = ((k.autorun || k.forward || (w.mouse & 5) == 5) ? 1 : 0) - (k.backward ? 1 : 0);
    int32_t v = (k.strafeRight ? 1 : 0) - (k.strafeLeft ? 1 : 0);
    float t = 0;
    if (strafeTurning)
        v += (k.turnRight ? 1 : 0) - (k.turnLeft ? 1 : 0);
    else if (!(m == 0 && v == 0 && stillMoving))
        t = float((k.turnLeft ? 1 : 0) - (k.turnRight ? 1 : 0));
    // Idle only when the previous values are zero too; after a release one more pass is needed to
    // send the stop.
    if (m == 0 && v == 0 && t == 0 && w.prevForward == 0 && w.prevStrafe == 0 && w.prevTurn == 0) {
        CameraRequest(moving, now);
        return;
    }
    if (t != 0 && w.prevTurn == 0) GmCamRestartTimer();
    moving = m || v || t != 0;
    // Walking off starts toward where the camera looks.
    if (!Suspended() && (m || v) && !w.camWalking && !GmCamIsLookDetached()) {
        const Vec2 view = ViewDirFlat();
        if (view.x != 0 || view.y != 0) {
            facing = view;
            g_walkOps.setPlayerFacing(facing.x, facing.y);
        }
    }
    if (t == 0) {
        w.turnTime = 0;
    } else if (!m && !v) {
        // Infinity survives the addition below, so walking off in the middle of a turn keeps the
        // full rate instead of easing in.
        w.turnTime = kInf;
    } else {
        // Turning while walking eases in over a second.
        if (w.turnTime < 0.5f)
            t *= 0.425f;
        else if (w.turnTime < 0.75f)
            t *= 0.565f;
        else if (w.turnTime < 1.0f)
            t *= 0.752f;
        w.turnTime += step;
    }
    Vec2 d = facing;
    if (!Suspended() && t != 0) {
        // A left turn on the spot over a 0.05 s step adds about 0.105 radians, six degrees.
        const float angle = std::atan2(facing.y, facing.x) + t * step * kTurnSpeed;
        d = {std::cos(angle), std::sin(angle)};
        g_walkOps.setPlayerFacing(d.x, d.y);
    }
    // Facing (0, 1), a right strafe gives (1, 0).
    const Vec2 fwd{float(m) * d.x, float(m) * d.y}, side{float(v) * d.y, float(v) * -d.x};
    Vec2 move = m == 0 ? side : fwd;
    if (m != 0 && v != 0) {
        // Forward counts double on a forward diagonal, about 27 degrees off the facing; a backward
        // diagonal is an even 45.
        const float lean = m > 0 ? 2.0f : 1.0f;
        move = Normalised({fwd.x * lean + side.x, fwd.y * lean + side.y});
    }
    // While suspended nothing is sent from here and the previous values stay, so the next active
    // frame compares against what was last acted on.
    if (!Suspended()) {
        const bool turnChanged = t != w.lastRate;
        bool resend = false;
        if (m != w.prevForward || v != w.prevStrafe || (w.prevTurn != 0 && t == 0)) {
            resend = true;
            if (turnChanged) GmWalkSetTurnRate(t);
        } else if (m || v) {
            if (turnChanged) {
                resend = true;
                GmWalkSetTurnRate(t);
            } else {
                // Within 256 units of the target the direction goes out again, so the character
                // does not run out of path while the key is held.
                const float dx = w.target.x - at.x, dy = w.target.y - at.y;
                resend = w.target.Set() && dx * dx + dy * dy < kNearTarget;
                if (!resend) resend = GmWalkShouldResend(now - w.lastSend, TargetDifference(move, at));
            }
        } else if (turnChanged) {
            GmWalkSetTurnRate(t);
        }
        if (resend) {
            if (m || v)
                GmWalkSendDirection({at.x, at.y}, move, GmWalkAhead, m, v, true);
            else
                GmWalkStop();
        } else if ((m || v) && now - w.lastSend >= kPredictMs) {
            // With send false the target stays as it was, so this correction can repeat each frame
            // until a real send replaces the target.
            const Vec2 diff = TargetDifference(move, at);
            if (diff.x * diff.x + diff.y * diff.y >= 0.0003f)
                GmWalkSendDirection({at.x, at.y}, move, GmWalkAhead, m, v, false);
        }
        if (resend || turnChanged) w.lastSend = now;
        w.prevForward = m, w.prevStrafe = v, w.prevTurn = t;
    }
    CameraRequest(moving, now);
}

// Autorun ends but held keys stay recorded; the update sends no key movement yet keeps the camera
// request in step. The next handled key or button event lifts the suspension.
void GmWalkSuspend() {
    g_walk.flags |= kFlagSuspended;
    g_walk.keys.autorun = false;
    GmWalkUpdate(0);
}

void GmWalkSetDoubleTap(bool on) {
    if (on) {
        g_walk.flags |= kFlagDoubleTap;
        return;
    }
    g_walk.flags &= ~kFlagDoubleTap;
    for (bool& p : g_walk.pending) p = false;
}

void GmWalkRegisterKeys(FrameId frame) {
    for (const uint32_t action : {GmActionStrafeLeft, GmActionStrafeRight, GmActionTurnLeft, GmActionTurnRight,
                                  GmActionBackward, GmActionTurnAround, GmActionForward, GmActionAutorun})
        FrameRegisterKey(frame, action, FrKeyAnyModifiers);
}

void GmWalkReset() {
    Walk& w = g_walk;
    w.keys = Keys{};
    for (bool& p : w.pending) p = false;
    w.turnAround = false;
    w.turnAroundAt = 0;
    if (w.camWalking) GmCamSetRequest(kCamWalking, false);
    w.camWalking = false;
    w.pressX = w.pressY = 0;
    w.mouse = 0;
    w.pressAt = 0;
    if (w.steering) GmCamSetRequest(kCamSteering, false);
    w.steering = false;
}

void GmWalkShutdown() {
    // Reset comes first: a blank Walk would forget which camera requests are still held.
    GmWalkReset();
    g_walk = Walk{};
}

void GmWalkBindPlayer(uint32_t player) {
    if (player == g_walk.player) return;
    GmWalkReset();
    g_walk.player = player;
}

// Clearing the target also lets the same direction be sent again, which GmWalkSendDirection would
// otherwise drop as a repeat.
void GmWalkStop() {
    g_walk.target = Target{};
    g_walkOps.stopMoving();
}

void GmWalkSendDirection(const Vec2& position, const Vec2& direction, float distance, int32_t forward,
                         int32_t strafe, bool send) {
    const Vec2 u = Normalised(direction);
    if (u.x == 0 && u.y == 0) return;
    const float tx = position.x + u.x * distance, ty = position.y + u.y * distance;
    Target& last = g_walk.target;
    if (tx == last.x && ty == last.y && last.plane == -1) return;
    // Only a real send moves the target; drift is measured against that one.
    if (send) last = {tx, ty, -1};
    g_walkOps.moveDirection(u.x, u.y, float(forward), distance, float(strafe), send);
}

void GmWalkSetTurnRate(float rate) {
    if (rate == g_walk.lastRate) return;
    g_walk.lastRate = rate;
    g_walkOps.setTurnRate(rate);
}

// Between unit vectors the squared difference is 2 - 2cos(angle): 0.268 is about 30 degrees and
// 0.0003 about 1. So a sharp change waits 250 ms and a slight one 500.
bool GmWalkShouldResend(uint32_t sinceSendMs, const Vec2& difference) {
    if (sinceSendMs < 250) return false;
    const float d2 = difference.x * difference.x + difference.y * difference.y;
    return sinceSendMs < 500 ? d2 >= 0.268f : d2 >= 0.0003f;
}

// Refused while a button is held, though the first tap is still used up. The turn itself waits for
// GmWalkUpdate.
void GmWalkTurnAround() {
    Walk& w = g_walk;
    w.pending[kTapBackward] = false;
    if (w.mouse & 7) return;
    w.turnAround = true;
    const uint32_t now = g_walkOps.now();
    w.turnAroundAt = now ? now : 1;
}

void GmWalkMouseDown(float x, float y) {
    Walk& w = g_walk;
    w.mouse |= 1;
    w.pressX = x, w.pressY = y;
    const uint32_t now = g_walkOps.now();
    w.pressAt = now ? now : 1;
    w.keys.autorun = false;
    w.flags &= ~kFlagSuspended;
}

// Ends steering and its camera request but sends no stop itself.
void GmWalkMouseUp() {
    Walk& w = g_walk;
    w.mouse &= ~1u;
    w.pressAt = 0;
    if (w.steering) GmCamSetRequest(kCamSteering, false);
    w.steering = false;
    w.flags &= ~kFlagSuspended;
}

bool GmWalkMouseSteering() { return g_walk.steering; }
