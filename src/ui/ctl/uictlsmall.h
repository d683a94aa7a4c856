// Small skinned controls for lists, forms and menus: the labelled edit box, the stat
// line (label left, value right), the padded text line, the titled panel, the slider
// skin, the edit box that gives up the focus on Enter, Escape or Tab, and the "+"
// button. Each is a frame procedure over the engine's controls. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

// Create parameter of the labelled edit box.
struct UiCtlLabeledEditParam {
    uint32_t editStyle;
    const char16_t* label;   // encoded
};
enum : uint32_t {
    UiCtlLabeledEditChildEdit = 0,
    UiCtlLabeledEditChildLabel = 1,
    UiCtlMsgLabeledEditLabelSize = 76,   // out: float {width, height}
    UiCtlMsgLabeledEditLabelColour = 77, // arg: const uint32_t* ARGB
};
uint32_t UiCtlLabeledEditProc(const FrameMsg* msg, void* arg, void* out);
// The label's wanted size.
void CtlQueryMsg76(FrameId frame, float size[2]);
void CtlSendMsg77(FrameId frame, uint32_t argb);

enum : uint32_t {
    UiCtlStatChildLabel = 0,
    UiCtlStatChildValue = 1,
    UiCtlMsgStatLabel = 64,   // arg: encoded text
    UiCtlMsgStatValue = 65,   // arg: encoded text
    UiCtlMsgStatNumber = 66,  // arg: signed number (intptr_t)
};
inline constexpr uint32_t UiStatTextPositive = 4, UiStatTextNegative = 5;
uint32_t UiCtlStatProc(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlStatValueProc(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlStatValueMarginsProc(const FrameMsg* msg, void* arg, void* out);

uint32_t UiCtlTextPaddedProc(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlTitledPanelProc(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlSliderProc(const FrameMsg* msg, void* arg, void* out);
// Handler flags keep the focus on code 9 (0x1), 10 (0x2) or 11 (0x4).
uint32_t UiCtlEditDropFocusProc(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlPlusButtonProc(const FrameMsg* msg, void* arg, void* out);
