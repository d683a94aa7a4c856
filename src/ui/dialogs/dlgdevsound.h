// The developers' sound-distance dialog: sliders for the roll-off, the minimum and
// maximum distance (percent of the default) and the default distance (feet), each
// change sent straight to the sound system, and one level slider per sound category.
// The values live for the process. At most one dialog exists at a time (a second is
// fatal: its opener closes the open one first). Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t DlgDevSoundCategoryCount = 23;
enum : uint32_t {
    DlgDevSoundRolloff = 0,   // slider children 1, 4, 7, 10: value texts 2, 5, 8, 11
    DlgDevSoundMin = 1,
    DlgDevSoundMax = 2,
    DlgDevSoundDefault = 3,
    DlgDevSoundChildDerivedMin = 12,
    DlgDevSoundChildDerivedMax = 13,
    DlgDevSoundChildFirstCategory = 14,   // name, slider, value per category
};
// The process's values: roll-off in hundredths, minimum and maximum in percent of the
// default distance, default distance in feet, then the category levels.
struct DlgDevSoundValues {
    uint32_t rolloff = 100, minimum = 30, maximum = 1200, defaultFeet = 90;
    int32_t levels[DlgDevSoundCategoryCount] = {};
};
DlgDevSoundValues* DlgDevSoundGetValues();
const char* DlgDevSoundCategoryName(uint32_t index);
// The slider child of a distance value (0..3) and of a category.
constexpr uint32_t DlgDevSoundSliderChild(uint32_t value) { return 1 + 3 * value; }
constexpr uint32_t DlgDevSoundCategorySliderChild(uint32_t category) { return 15 + 3 * category; }

// Base UiCtlTip, top-level.
uint32_t DlgDevSoundProc(const FrameMsg* msg, void* arg, void* out);
bool DlgDevSoundIsOpen();
// Counts a dialog open; one already open is fatal (the dialog calls it as it is built).
void DlgDevSoundClaim();

// Where the distance model goes; null restores SndSetDistanceModel (tests record calls).
using DlgDevSoundDistanceFn = void (*)(float rolloff, float minFactor, float maxFactor, float defaultDistance);
void DlgDevSoundSetDistanceFn(DlgDevSoundDistanceFn fn);
