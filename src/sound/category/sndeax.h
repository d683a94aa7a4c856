// Reverb environments read from the EAX file, and the listener's environment mixed
// from the environments of up to four sounding sources. Game thread only.
#pragma once
#include <cstdint>

#include "sound/device/snddevice.h"

constexpr uint32_t kSndEaxValues = 23;
constexpr uint32_t kSndEaxMixedSources = 4;

// A sound whose script chose an environment, with its volume level.
struct SndEaxSource {
    uint32_t environment;
    int32_t level;
};

// Reads the environments in file order; true when at least one was read.
bool SndLoadEaxFile(const char16_t* name);
uint32_t SndEaxEnvironmentCount();
const SndEaxEnvironment* SndEaxEnvironmentAt(uint32_t index);
// Mixes the first four sources; a source naming no loaded environment is left out.
// Sends the result to the device (when given and EAX is on) when it changed.
bool SndMixEnvironments(CSndDevice* device, const SndEaxSource* sources, uint32_t count);
// The default environment without room effect, sent to the device.
void SndEaxOff(CSndDevice* device);
const SndEaxEnvironment& SndEaxCurrent();
void SndFreeEnvironments();
