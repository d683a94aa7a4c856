// What a caller fills to make a sound: the creation record the instance copies, its
// flag bits and the envelopes that move volume, pitch and pan over time. Plain data.
#pragma once
#include <cstdint>
#include <vector>

// Flag bits of a creation record (the devices' own bits are in snddevice.h).
constexpr uint32_t kSndFlagGroupMask = 0xF;
constexpr uint32_t kSndFlagFireAndForget = 0x40;
constexpr uint32_t kSndFlagScriptVolume = 0x80;
constexpr uint32_t kSndFlagMoving = 0x800;
constexpr uint32_t kSndFlagInterface = 0x2000;
constexpr uint32_t kSndFlagTimed = 0x4000;
constexpr uint32_t kSndFlagCategory = 0x40000;
constexpr uint32_t kSndFlagVolumeEnvelope = 0x80000;
constexpr uint32_t kSndFlagPitchEnvelope = 0x100000;
constexpr uint32_t kSndFlagPanEnvelope = 0x200000;
constexpr uint32_t kSndFlagCounted = 0x20000000;
constexpr uint32_t kSndFlagForgotten = 0x80000000;
constexpr uint32_t kSndFlagsForbidden2d = 0xF0001F80;
constexpr uint32_t kSndFlagsForbidden3d = 0xF0000380;
constexpr uint32_t kSndFlagsEnvelope = 0x10000 | kSndFlagVolumeEnvelope | kSndFlagPitchEnvelope | kSndFlagPanEnvelope;

struct SndEnvelopePoint {
    union {
        int32_t level;  // volume envelope: hundredths of a decibel
        float value;    // pitch and pan envelopes
    };
    uint32_t timeMs;
};

struct SndEnvelope {
    std::vector<SndEnvelopePoint> points;
    uint32_t segment = 0;
    uint32_t elapsedMs = 0;
};

struct SndCreateRecord {
    uint32_t flags = 0;
    int32_t scriptVolume = 0;
    int32_t volume = 0;
    int32_t level = 0;
    float pan = 0.0f;
    float pitch = 0.0f;
    float distance = 0.0f;
    uint32_t durationMs = 0;
    float position[3] = {0.0f, 0.0f, 0.0f};
    uint32_t category = 0;
    SndEnvelope volumeEnvelope;
    SndEnvelope pitchEnvelope;
    SndEnvelope panEnvelope;
};

// Advances the envelope to its elapsed time; false once it stands at its last point.
// `asLevel` truncates toward zero (the volume envelope).
bool SndEnvelopeEval(SndEnvelope* envelope, bool asLevel, float* value);
