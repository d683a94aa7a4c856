// The camera-occlusion fade shared by props and zone models: a model that hides the
// camera's target keeps full opacity for a grace time, then fades to a floor; once it
// stops hiding it waits a little and fades back in. Each caller runs its own test of
// "hiding" and feeds the answer here once per frame. Game thread only.
#pragma once

struct OcclusionFade {
    float alpha = 1.0f;  // 1 = opaque
    float timer = 1.5f;  // seconds left before a hiding model starts to fade
};

constexpr float kFadeGrace = 1.5f;
constexpr float kFadeFloor = 0.2f;
constexpr float kFadeReturnDelay = 0.5f;

// One frame of the fade; answers whether the alpha changed.
bool OcclusionFadeStep(float* alpha, float* timer, bool hiding, float dt);
// The opacity byte of an alpha: the nearest integer to alpha x 255, alpha clamped to [0, 1]
// (a NaN counts as 0).
unsigned char OcclusionFadeByte(float alpha);
