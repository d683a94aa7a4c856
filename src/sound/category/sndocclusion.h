// Per-sound EAX records with an occlusion level found by line-of-sight tests from
// just below the listener to the sound, spread over frames, and the occlusion fader
// scripts move. Game thread only.
#pragma once
#include <cstdint>

#include "sound/device/snddevice.h"

// The map's line-of-sight test; the map installs it. Until then nothing occludes.
struct SndSightOps {
    bool (*mapLoaded)();
    // True when the segment hits something; *fraction is where along it.
    bool (*querySight)(const float from[3], const float to[3], uint32_t flags, float* fraction);
};
void SndSetSightOps(const SndSightOps* ops);

constexpr uint32_t kSndSightFlags = 0x1C;
constexpr float kSndOcclusionNearSq = 57600.0f;  // 240 units

// What one sound keeps between refreshes.
struct SndOcclusionState {
    SndEaxOcclusion record;
    uint32_t nextTestMs;  // 0 before the first test
    float target;
};
SndOcclusionState SndOcclusionStart();

// The occlusion fader (1.0 open .. 0 shut) and the per-frame test count.
void SndFadeOcclusion(float target, uint32_t durationMs);
void SndStepOcclusionFader(uint32_t nowMs);
float SndOcclusionFaderValue();
uint32_t SndOcclusionTestsThisFrame();

// Computes the record for a sound at `position` of a category with `effects` and
// sends it with SetOcclusion when a device and a sound are given.
void SndRefreshEaxRecord(SndOcclusionState* state, const float position[3], const float listener[3],
                         int32_t effects, uint32_t nowMs, uint32_t frameMs, CSndDevice* device,
                         DevSoundObject* sound);
// The target of an occluded sound at squared distance d2.
float SndOccludedTarget(float d2);
