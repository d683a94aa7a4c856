// What the game-state table asks of the core, without the core's handle type name
// (the game state names its own ids HSound).
#pragma once
#include <cstdint>

#include "base/time/handle.h"

Handle SndHostCreate(uint32_t fileId, uint32_t flags);
Handle SndHostCreate3d(uint32_t fileId, uint32_t flags, const float position[3]);
void SndHostStop(Handle sound, uint32_t fadeMs);
void SndHostSetVolume(Handle sound, float volume);
bool SndHostAlive(Handle sound);
