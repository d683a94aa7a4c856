// The auto-complete edit: an edit box with a list of suggestions below it (above it near
// the screen's bottom). While the player types, the suggestions that start with the typed
// text stay enabled and the first is completed inline; Up and Down walk the list; a click
// takes a suggestion. Suggestions come from outside and are shown as literal texts. The
// list is a selectable frame list (messages of the frame list) made with the container
// procedure of the configuration record (message 77): by default a scroll view holding
// a selectable frame list. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t CtlAcStyleOpenOnFocus = 0x1000000;
inline constexpr uint32_t CtlMsgAcSetSuggestions = 76;   // arg: const CtlAcSuggestions*
inline constexpr uint32_t CtlMsgAcConfig = 77;           // out: CtlAcConfig, defaults filled in
inline constexpr uint32_t CtlAcListStyle = 0x8128;
inline constexpr uint32_t CtlAcItemStyle = 0x3801;

struct CtlAcConfig {
    FrameProc item;
    FrameProc container;   // made with a selectable frame list's FrameChildSpec; null: no list
    float xOffset;
    float extraWidth;
    float gapAbove;        // between the edit's top and the list when the list is above
    float shiftBelow;      // upward shift of the list when it is below the edit
    float height;          // available to the list
};

// The strings follow one another, each terminated; count is the characters in all.
struct CtlAcSuggestions {
    const char16_t* strings;
    uint32_t count;
};

// Base: the edit box procedure.
uint32_t CtlEditAutoCompleteProc(const FrameMsg* msg, void* arg, void* out);
void CtlEditAutoCompleteSet(FrameId edit, const char16_t* strings, uint32_t count);
