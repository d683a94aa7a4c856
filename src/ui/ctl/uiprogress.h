// The game's progress bar looks, each pushed above the engine's progress bar (which
// keeps the value, maximum and text messages) and drawing on its message 72:
// UiCtlProgressProc, the textured strip bar of four kinds with a flash on a kind
// change and a glow; UiCtlProgressColorProc, a tinted bar whose colours glide, with
// rate arrows; UiCtlProgressMeterProc, a thin flat meter with a white flash;
// UiCtlProgressStatProc, the stat bar of ten kinds and team colours with a secondary
// value, rate arrows beside its text and two state glows. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/time/handle.h"
#include "frame/api/frapi.h"

using HGrModel = Handle;

enum : uint32_t {
    UiProgressMsgInvalidate = 73,  // arg: flags (bits 0, 1: the bar; bit 2: the text)
    UiProgressMsg74 = 74,          // strip: glow 0; colour: frame ARGB*; meter: flash; stat: state bit 0
    UiProgressMsg75 = 75,          // strip: glow 1; colour: fill ARGB*; meter: ARGB*; stat: secondary value
    UiProgressMsg76 = 76,          // strip: kind 0..4; colour and stat: rate-arrow count
    UiProgressMsg77 = 77,          // stat: state bit 1
    UiProgressMsgStatKind = 78,    // stat: kind 0..9
    UiProgressMsgStatTeam = 79,    // stat: team colour 0..8
};
inline constexpr uint32_t UiProgressStatStyleBigFrame = 0x4000, UiProgressStatStyleWideText = 0x2000,
                          UiProgressStatStyleFaint = 0x8000;
// Art of the bars.
inline constexpr uint32_t UiProgressStripKindFile[4] = {205419, 205420, 205421, 205422};
inline constexpr uint32_t UiProgressStatKindFile[10] = {205426, 205427, 205428, 205429, 205430,
                                                        205431, 205432, 205433, 205434, 205436};
inline constexpr uint32_t UiProgressStatTeamFile = 205435, UiProgressArrowFile = 31522;

uint32_t UiCtlProgressProc(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlProgressColorProc(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlProgressMeterProc(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlProgressStatProc(const FrameMsg* msg, void* arg, void* out);

// Rate arrows into a frame's layer: |count| arrows of the height (width by the arrow
// cells' shape) running outward from the bar's centre, the gap kept free between.
struct UiRateArrows {
    float rect[4];
    int32_t count;
    float height;
    float gap;
    TArray<HGrModel>* models;   // optional: receives the models
};
void UiCtlDrawRateArrows(FrameId frame, uint32_t layer, const UiRateArrows& arrows);
void UiCtlRateArrowsAcquire();
void UiCtlRateArrowsRelease();
// The arrow cell's width over its height.
inline constexpr float UiRateArrowAspect = 10.0f / 16.0f;

// The stat bar's team tint of cells 10..17 (ours: the look is tinted from one strip).
uint32_t UiProgressTeamTint(uint32_t team);
