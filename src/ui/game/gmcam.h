// The game camera: it looks at the followed character from behind along its heading and
// a little above (the eye rule below), follows the agent view's smoothed position every
// frame, turns after the character's heading, zooms with the mouse wheel within limits
// and never goes under the ground. Walking holds mode requests on it. Game thread only.
#pragma once
#include <cstdint>

#include "base/geom/math.h"

inline constexpr float GmCamPitch = 0.224f;     // radians above the horizontal
inline constexpr float GmCamBack = 400.0f;      // the eye rule's distance
inline constexpr float GmCamLift = 80.0f;       // the target above the ground
// Ours: the wheel's range of distances, the step of one notch and the eye's least
// height over the ground under it.
inline constexpr float GmCamNearest = 150.0f, GmCamFarthest = 1600.0f, GmCamNotch = 0.85f;
inline constexpr float GmCamClearance = 24.0f;
inline constexpr uint32_t GmCamRequests = 10;

// The eye rule: target = the point at its map altitude, 80 above; eye = target moved
// back 400 along the heading (a unit vector) and up by the pitch. z grows downwards.
void GmCamEyeForPoint(const Vec2& point, Vec3* eye, const Vec2& heading, Vec3* target);

// The camera's ground: the altitude under a point (the current map's; a double in tests).
using GmCamGroundFn = float (*)(float x, float y);
void GmCamSetGround(GmCamGroundFn ground);  // null: the current map's, 0 without a map

// One frame: the camera follows `point` (the character's smoothed position) and turns
// toward `facing` (the character's heading, any length; zero keeps the heading).
void GmCamFollow(const Vec2& point, const Vec2& facing, float step);
// Follows the agent views' focus agent, else the controlled character; nothing to
// follow leaves the camera where it is.
void GmCamFollowCharacter(float step);
// Whether the camera has a pose (it followed once since the last reset).
bool GmCamHasPose();
void GmCamGetPose(Vec3* eye, Vec3* target);
// Loads the pose into the projection and view stacks and gives it to the agent views;
// false (nothing loaded) without a pose.
bool GmCamLoad();
// The wheel: a positive delta comes nearer, a negative one goes back, one notch per unit.
void GmCamZoom(int32_t delta);
float GmCamGetDistance();
void GmCamReset();

// Mode requests (0..9): walking holds 3 while the keyboard moves or turns the
// character and 5 while the mouse steers.
void GmCamSetRequest(uint32_t request, bool on);
bool GmCamHasRequest(uint32_t request);
// The viewing direction (target minus eye); `flags` is 0.
void GmCamGetViewDir(Vec3* out, uint32_t flags);
// Bit 0 of the camera's flag word: the look is detached from the character.
bool GmCamIsLookDetached();
void GmCamRestartTimer();
