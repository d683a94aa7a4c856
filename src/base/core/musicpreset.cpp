#include "base/core/musicpreset.h"

#include "base/core/edassert.h"

namespace {

struct MusicPreset {
    uint32_t mode;
    uint32_t themeId;
};

// Presets 0..21 play a theme in mode 4; the last one returns to normal music (mode 0).
// The theme ids are values of the sound content, as the agent views' music cues use them.
constexpr MusicPreset kPresets[kMusicPresetCount] = {
    {4, 0x3060A72D}, {4, 0x30000644}, {4, 0xDEC204ED}, {4, 0x301455B5}, {4, 0x8F9F524F},
    {4, 0x38971ACC}, {4, 0x38AD32DA}, {4, 0x746F4345}, {4, 0x8F7126FE}, {4, 0x9CF5CEBB},
    {4, 0x30028B4E}, {4, 0xF87CE8BA}, {4, 0x36E8942E}, {4, 0x30034C44}, {4, 0x30079165},
    {4, 0x300BD686}, {4, 0x36F128D3}, {4, 0x3FC40204}, {4, 0x4896DB35}, {4, 0x5169B466},
    {4, 0x5A3C8D97}, {4, 0x5443E1CD}, {0, 0x3000074B},
};

}  // namespace

void MusicPresetGet(uint32_t index, uint32_t* mode, uint32_t* themeId) {
    ED_ASSERT(index < kMusicPresetCount);
    *mode = kPresets[index].mode;
    *themeId = kPresets[index].themeId;
}
