// Walking in the game window: the world's input frame hands walking keys, presses,
// releases and the wheel here; a press on an agent selects it, a press on the ground
// walks the character there along the path map's route (held, the mouse steers) unless
// the player turned walking by click off; every update step walks with the keys held
// and moves the camera after the character. The walking and floating-text switches of
// the options are taken at start and whenever one changes.
// Game thread only; lives from UiWalkStart to UiWalkStop.
#pragma once
#include <cstdint>

#include "base/geom/math.h"
#include "frame/api/frapi.h"

// Binds the walking actions on the world's input frame and starts walking and the camera afresh.
void UiWalkStart(FrameId input);
// Key down (true) or up of a code the frame received; true when it was a walking action.
bool UiWalkKey(uint32_t code, bool down);
// The primary button on the world at a screen point (-1..1 each way, y up).
void UiWalkPress(float x, float y);
void UiWalkRelease();
void UiWalkWheel(int32_t delta);
// One update step (seconds): walking, then the camera.
void UiWalkStep(float step);
// The world point under a screen point from the camera's pose: the map's ray, else the
// level of the ground under the character; false when the ray finds neither.
bool UiWalkGroundAt(float x, float y, Vec3* hit);
// The camera's eye and unit viewing direction once it follows the character; false
// (nothing written) before.
bool UiWalkView(float eye[3], float look[3]);
void UiWalkStop();
// A flag preference changed (the preferences' notice): the switches walking reads.
void UiWalkPrefFlagChanged(uint32_t index, int32_t value);

// Flag preferences read here: walking where the mouse clicks (set by default), walking
// on a double tap of a direction key, skill names in the floating text.
inline constexpr uint32_t UiWalkFlagClickWalk = 23;
inline constexpr uint32_t UiWalkFlagDoubleTap = 66;
inline constexpr uint32_t UiWalkFlagSkillText = 17;
