// Keyboard walking: the walking actions (forward and back, strafe, turn, autorun, turn
// around) and a held mouse button on the ground turn into the character client's
// direction moves, stops and turn rates, sent no more often than the resend rule asks.
// The game window hands it key actions, mouse presses and every time step; it holds
// the camera's walking request while the keyboard moves the character. Game thread only.
#pragma once
#include <cstdint>

#include "base/geom/math.h"
#include "frame/api/frapi.h"
#include "game/agent/agtypes.h"

// Walking actions of the key map.
inline constexpr uint32_t GmActionStrafeLeft = 145, GmActionStrafeRight = 146, GmActionTurnLeft = 162,
                          GmActionTurnRight = 163, GmActionBackward = 172, GmActionForward = 173,
                          GmActionTurnAround = 177, GmActionAutorun = 183;
// How far ahead a keyboard move aims, in units.
inline constexpr float GmWalkAhead = 768.0f;

// What walking asks of the character client and the world; the defaults are the real
// ones, tests install doubles.
struct GmWalkOps {
    // The walking character: false when there is none with a view; else its position,
    // its facing and whether it is still moving.
    bool (*character)(uint32_t player, PathPosition* at, Vec2* facing, bool* moving);
    void (*moveDirection)(float dx, float dy, float forward, float distance, float strafe, bool send);
    void (*stopMoving)();
    void (*setTurnRate)(float rate);
    void (*setPlayerFacing)(float x, float y);
    uint32_t (*now)();
    // The ground under a screen point (-1..1 each way, y up); false when the ray misses.
    bool (*groundAt)(float x, float y, Vec3* hit);
};
void GmWalkSetOps(const GmWalkOps* ops);  // null: the real ones
// The real operations (the ground ray: none until the window installs its own).
const GmWalkOps& GmWalkRealOps();

bool GmWalkOnKeyDown(uint32_t action);  // true when it was a walking action
bool GmWalkOnKeyUp(uint32_t action);
void GmWalkUpdate(float step);
void GmWalkSuspend();
void GmWalkSetDoubleTap(bool on);
// Binds the walking actions to the frame (any modifiers).
void GmWalkRegisterKeys(FrameId frame);
void GmWalkReset();
void GmWalkShutdown();
// The local player whose character walks (0: none; walking does nothing).
void GmWalkBindPlayer(uint32_t player);
void GmWalkStop();
void GmWalkSendDirection(const Vec2& position, const Vec2& direction, float distance, int32_t forward,
                         int32_t strafe, bool send);
void GmWalkSetTurnRate(float rate);
bool GmWalkShouldResend(uint32_t sinceSendMs, const Vec2& difference);
void GmWalkTurnAround();

// The primary button pressed on the world at a screen point (-1..1, y up), and released.
void GmWalkMouseDown(float x, float y);
void GmWalkMouseUp();
// Whether the mouse steers now (the button held on the ground long enough).
bool GmWalkMouseSteering();
