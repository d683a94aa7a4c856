// The placeholder game view's sound: an ambient loop at the spawn point of each map,
// the listener on the controlled character, and the sound system's step each frame.
// Game thread only.
#pragma once
#include <cstdint>

#include "sound/core/sndcore.h"

// The ambient loop's archive file id (content of ours, served by the local server and
// downloaded when a map loads).
constexpr uint32_t kUiAmbientFileId = 380001;

void UiSoundMapLoaded(float x, float y);
void UiSoundFollow(float x, float y, float facingX, float facingY);
void UiSoundFrame();
void UiSoundStop();

// The ambient loop's file still downloading; the loop's handle (null before it starts).
bool UiSoundAmbientWaiting();
HSound UiSoundAmbient();
