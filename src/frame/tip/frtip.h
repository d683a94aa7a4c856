// Tooltips: what a frame's tip is (the procedure that draws it, its creation parameter,
// copied when a size is given) and where it appears beside the frame. When the pointer
// comes over a frame (or a drop target) its tip is shown as a top-level frame of its own
// and the previous tip closes; the engine adds no delay. Game thread only; a description
// lives as long as its frame.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

// Anchor flags: 0x2 left, 0x4 right, neither the centre; 0x1 y0, 0x8 y1, neither the middle.
inline constexpr uint32_t FrTipFrameAnchorDefault = 12;
inline constexpr uint32_t FrTipTipAnchorDefault = 3;

void FrameSetTip(FrameId frame, uint32_t style, FrameProc proc, const void* param, uint32_t paramSize);
void FrameSetTipPlacement(FrameId frame, uint32_t frameAnchor, uint32_t tipAnchor, const float offset[2]);
void FrameClearTip(FrameId frame);
uint32_t FrameHasTip(FrameId frame);

// The description as the tip's owner reads it; null when the frame has none.
struct FrTipDesc;
const FrTipDesc* FrTipGet(FrameId frame);

inline constexpr uint32_t FrTipChildId = 0xFFFFFFFFu;

// The frame the pointer is over (0 for none) owns the tip from now on.
void FrTipSetOwner(FrameId frame);
FrameId FrTipGetOwner();
// The shown tip frame, 0 when none.
FrameId FrTipGetFrame();
// Asked only for a frame with the FrHookTip bit (frame_internal.h).
void FrTipFrameReleased(FrameId frame);
void FrTipReset();
