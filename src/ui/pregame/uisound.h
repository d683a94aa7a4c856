// The placeholder game view's sound: an ambient loop at the spawn point of each map,
// the map's music (the music options set for the map, and its music script started),
// the listener on the controlled character, and the sound system's step each frame.
// Game thread only.
#pragma once
#include <cstdint>

#include "sound/core/sndcore.h"

// The ambient loop's archive file id (content of ours, served by the local server and
// downloaded when a map loads).
constexpr uint32_t kUiAmbientFileId = 380001;
// The music script every map starts (content of ours, like the loop).
constexpr uint32_t kUiMusicScriptFileId = 380002;

void UiSoundMapLoaded(uint32_t mapId, float x, float y);
void UiSoundFollow(float x, float y, float facingX, float facingY);
void UiSoundFrame();
void UiSoundStop();

// The ambient loop's file still downloading; the loop's handle (null before it starts).
bool UiSoundAmbientWaiting();
HSound UiSoundAmbient();
HSound UiSoundMusicScript();
