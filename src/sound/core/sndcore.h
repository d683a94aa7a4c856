// The sound system's public face: start and stop it, choose the output device, step
// it once per frame, make sounds behind HSound handles and place the listener. A
// handle outlives its sound: once the sound is gone every operation on it does
// nothing. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "sound/core/sndrecord.h"

class CSndDevice;

using HSound = Handle;
constexpr uint32_t kSndHandleKey = HandleKey("asnd");

// Device types.
constexpr uint32_t kSndDeviceAuto = 0;
constexpr uint32_t kSndDeviceFmod = 1;
constexpr uint32_t kSndDeviceDirect = 2;
constexpr uint32_t kSndDeviceMute = 3;
constexpr uint32_t kSndDeviceNone = 4;

// The clock, the thread's random source and the devices each type opens. Until
// installed (or members left null): the executive's clock, the thread's generator
// and the process's devices over OpenAL Soft.
struct SndCoreOps {
    uint32_t (*now)();
    uint32_t (*random)();
    CSndDevice* (*fmod)();
    CSndDevice* (*direct)();
    CSndDevice* (*mute)();
};
void SndCoreSetOps(const SndCoreOps* ops);

void SndSetDeviceType(uint32_t type);
void SndSetWindow(void* window);
void SndInitialize(uint32_t seed);
void SndReinitialize();
void SndShutdown();
void SndUpdate();
bool SndIsNullDevice();
CSndDevice* SndGetDevice();
void SndSetAppFocus(uint32_t focused);
bool SndGetAppFocus();
// 0 live sounds not streaming, 1 streaming, 2 scripted, 3 zero, 4 decodes in flight.
uint32_t SndGetStat(uint32_t kind);
// The sound clock, milliseconds.
uint32_t SndGetNow();
// The seed the script generator was given at the last SndInitialize.
uint32_t SndGetScriptSeed();

HSound SndCreate(const char16_t* name, uint32_t flags);
HSound SndCreate3D(const char16_t* name, uint32_t flags, const float position[3], float distance);
HSound SndCreateEx(const char16_t* name, SndCreateRecord* record);
int SndIsPlaying(HSound sound);
int SndSetPosition(HSound sound, const float position[3]);
void SndSetInstanceVolume(HSound sound, float volume);
void SndStop(HSound sound, uint32_t fadeMs);
float SndGetAmplitude(HSound sound);
void SndSetScriptVar(HSound sound, uint32_t key, uint32_t value);
void SndDetach(HSound sound);
void SndStopAll(uint32_t fadeMs);

void SndSetListener(const float position[3], const float facing[3]);
void SndSetDistanceModel(float rolloff, float minFactor, float maxFactor, float defaultDistance);

// The stored listener and its flags (tests and the culler).
struct SndListenerState {
    float position[3];
    float facing[3];
    bool commitDue;
    bool moved;
};
SndListenerState SndGetListener();
// The frame step of the last update, milliseconds (at most 200).
uint32_t SndGetFrameMs();
// The instance behind a handle: its level (hundredths of a decibel, 1 without an
// instance), its state and its flags (0 without).
enum class SndState { None, Waiting, Real, Virtual };
int32_t SndGetLevel(HSound sound);
SndState SndGetState(HSound sound);
uint32_t SndGetFlags(HSound sound);
