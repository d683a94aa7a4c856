// Non-client areas: a frame's title and shortcut-key texts (kept encoded, shown once the
// text system has decoded them), the non-client part under the pointer and the one that
// was pressed, and moving and resizing frames when their title bar, borders or corners
// are dragged. A frame's own hit handling (messages 15 and 14) answers which part a point
// is. Game thread only; a frame's texts live until the frame is destroyed.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"
#include "frame/mouse/frmouse.h"

enum FrNonclientPart : uint32_t {
    FrPartNone = 0,
    FrPartClient = 1,
    FrPartClose = 2,
    FrPartOther = 3,
    FrPartCornerTopLeft = 4,
    FrPartCornerTopRight = 5,
    FrPartCornerBottomRight = 6,
    FrPartCornerBottomLeft = 7,
    FrPartTop = 8,
    FrPartRight = 9,
    FrPartBottom = 10,
    FrPartLeft = 11,
    FrPartTitle = 12,
};

inline constexpr uint32_t FrameMsgPartsChanged = 35;
inline constexpr uint32_t FrameMsgMoveBegan = 50;
inline constexpr uint32_t FrameMsgMoveEnded = 51;
inline constexpr uint32_t FrameMsgResizeBegan = 52;
inline constexpr uint32_t FrameMsgResizeEnded = 53;
inline constexpr uint32_t FrameStateMoving = 0x8000;
inline constexpr uint32_t FrameStateResizing = 0x10000;
// Smallest width or height a resize leaves.
inline constexpr float FrNonclientMinExtent = 10.0f;

// Message 35: for each of the two values that changed, bits 1 << old and 1 << new.
struct FrPartsMsg { uint32_t word, changed, pressed, hover; };

void FrameSetNonclientText(FrameId frame, const char16_t* encoded);
void FrameSetNonclientKeyText(FrameId frame, const char16_t* encoded);
// Empty until decoded (and without a text).
const char16_t* FrameGetNonclientText(FrameId frame);
const char16_t* FrameGetNonclientKeyText(FrameId frame);
// The language changed: every text is decoded again.
void FrNonclientRefreshTexts();
void FrNonclientGetParts(FrameId frame, uint32_t* pressed, uint32_t* hover);
// The standard cursor a part shows.
uint32_t FrNonclientPartCursor(uint32_t part);

// Mouse routing's hooks; `part` is the hit code when the hit frame is the pointer frame.
void FrNonclientPointerFrame(FrameId frame, uint32_t word);
void FrNonclientPress(uint32_t part, const FrPointer& p);
void FrNonclientMove(uint32_t part, const FrPointer& p);
void FrNonclientRelease(uint32_t part, const FrPointer& p);
// Asked only for a frame with the FrHookNonclient bit (frame_internal.h).
void FrNonclientFrameReleased(FrameId frame);
void FrNonclientReset();
