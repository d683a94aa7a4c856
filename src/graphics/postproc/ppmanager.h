// Screen post-processing's parameters: four effects (bloom, a screen ripple, motion
// blur, colour grading) with critically damped smoothing, one master blend fading
// them in and out together, and the set of effects the next frame's passes need.
// Module-wide state for the process. Game thread only.
#pragma once
#include <cstdint>

#include "image/format/imgfmt.h"

// Effect bits.
constexpr uint32_t PostProcBloom = 1, PostProcDistortion = 2, PostProcMotionBlur = 4, PostProcColor = 8;

// A value moving towards its target over about `time` seconds, per component.
template <int N>
struct PostProcSmoothed {
    float current[N] = {};
    float target[N] = {};
    float velocity[N] = {};
    float time = 1.0f;
    void Step(float dt);
};

// What the passes read.
struct PostProcOutputs {
    uint32_t requested = 0;  // set by the setters, cleared when the master dies out
    uint32_t active = 0;     // recomputed by every update
    uint32_t mode = 0;       // bloom mode flag: the screen composite
    float master = 0;        // master blend, current value
    float bloom = 0;
    float distortion[3] = {};  // amplitude, frequency, speed (current values)
    float phase = 0;
    float motion[2] = {0, 1};  // amount, zoom
    float tint = 0, saturation = 1;
    float tintColour[3] = {1, 1, 1};
};

void PostProcUpdate(float dt);
void PostProcFadeIn(float time);
void PostProcFadeOut(float time);
void PostProcSetBloom(float amount);
void PostProcSetDistortion(float amplitude, float frequency, float speed);
void PostProcSetMotionBlur(float amount, float zoom);
void PostProcSetColor(const ArgbColor* colour, float tint, float saturation);
void PostProcSetBloomBase(uint32_t mode, float base);
void PostProcSetColorBase(const ArgbColor* colour, float tint, float saturation);
// Mode 0, nothing requested, bases and master back to their start values.
void PostProcReset();
const PostProcOutputs& PostProcGetOutputs();
