// The general page of the options window (DlgOptGeneral): text and audio language
// lists (enabled once every language's own name is decoded), the chat filter and the
// mouse, targeting, window and tip switches with the floater scale. Each change is
// applied and stored at once. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

enum : uint32_t {
    OptGenChildTextLanguage = 2,
    OptGenChildAudioLanguage = 4,
    OptGenChildFilter = 6,
    OptGenChildFloaterScale = 23,
    OptGenChildError = 100,
};
inline constexpr uint32_t OptGenLanguageCount = 11;
inline constexpr uint32_t OptGenSameAsText = 0xFFFF;
inline constexpr uint32_t OptNotifyChatFilter = 0x1000013C;

// One switch: child id, text, flag preference, checked when the flag is off.
struct OptGenCheck {
    uint32_t child, text, flag;
    bool inverted;
};
uint32_t OptGenCheckCount();
const OptGenCheck& OptGenGetCheck(uint32_t index);

// Create parameter: non-zero disables the chat filter list.
uint32_t DlgOptGeneralProc(const FrameMsg* msg, void* arg, void* out);
