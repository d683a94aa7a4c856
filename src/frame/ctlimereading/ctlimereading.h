// The input method's reading window: up to 20 reading strings side by side or stacked,
// the selected one highlighted in the stacked form, which always has room for four
// rows. The edit box creates it as its child 2 and forwards each reading update as
// message 64. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t CtlImeReadingMaxStrings = 20;
inline constexpr uint32_t CtlMsgImeReadingUpdate = 64;
inline constexpr uint32_t CtlMsgImeReadingDrawText = 65;
inline constexpr uint32_t CtlImeReadingBackColour = 0x80000000;
inline constexpr uint32_t CtlImeReadingSelectColour = 0xC8C83232;

// Message 64: the strings follow one another, each terminated.
struct CtlImeReadingUpdate {
    uint32_t horizontal;
    uint32_t count;
    uint32_t selected;
    uint32_t ignored;
    const char16_t* strings;
};

// Base CtlDefProc.
uint32_t CtlImeReadingProc(const FrameMsg* msg, void* arg, void* out);
