// The sound page of the options window (DlgOptSound): five volume sliders, the quality
// slider, the focus, hardware 3D and EAX switches, a defaults button and the music
// library's status icon. Every change goes at once to the sound settings and to the
// preferences. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

enum : uint32_t {
    OptSoundChildKeepFocus = 11,
    OptSoundChildQuality = 15,
    OptSoundChildHardware3d = 16,
    OptSoundChildEax = 17,
    OptSoundChildDefaults = 18,
    OptSoundChildStatus = 19,
};
// Slider child, volume group and value preference of volume slider i (0..4).
struct OptSoundVolume {
    uint32_t slider, label, labelText, group, preference;
};
inline constexpr uint32_t OptSoundVolumeCount = 5;
const OptSoundVolume& OptSoundGetVolume(uint32_t index);

// The status icon's image cell and tooltip text for a music-library status; false
// (nothing shown) for statuses other than 1..3.
bool OptSoundStatusCell(uint32_t status, uint32_t* cell, uint32_t* tipText);

uint32_t DlgOptSoundProc(const FrameMsg* msg, void* arg, void* out);
