// The fixed table of 23 music presets {music mode, theme id} that agent views
// select by number and hand to the sound layer. Read-only, any thread.
#pragma once
#include <cstdint>

constexpr uint32_t kMusicPresetCount = 23;

// Index must be below kMusicPresetCount.
void MusicPresetGet(uint32_t index, uint32_t* mode, uint32_t* themeId);
