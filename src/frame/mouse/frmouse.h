// Mouse routing: the frame under the pointer, the hover frame, the frames that hold
// buttons (each gets the release of the press it got), the wheel, drag and drop, and the
// popup frame that an outside click closes.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t FrMouseLeft = 1;
inline constexpr uint32_t FrMouseMiddle = 2;
inline constexpr uint32_t FrMouseRight = 4;
inline constexpr uint32_t FrMouseDrop = 8;
inline constexpr uint32_t FrMouseHover = 16;
inline constexpr uint32_t FrMouseWheel = 32;
inline constexpr uint32_t FrMouseDefaultKinds = FrMouseLeft | FrMouseHover;

inline constexpr uint32_t FrameMsgButtonDown = 28;
inline constexpr uint32_t FrameMsgHover = 29;
inline constexpr uint32_t FrameMsgDragEnded = 30;
inline constexpr uint32_t FrameMsgDragMoved = 31;
inline constexpr uint32_t FrameMsgDropped = 32;
inline constexpr uint32_t FrameMsgDropHover = 33;
inline constexpr uint32_t FrameMsgDraggedOver = 34;
inline constexpr uint32_t FrameMsgPointerMoved = 36;
inline constexpr uint32_t FrameMsgRelativeMotion = 37;
inline constexpr uint32_t FrameMsgButtonUp = 38;
inline constexpr uint32_t FrameMsgWheel = 39;
inline constexpr uint32_t FrNotifyHover = 59;   // argument: FrameId[2] {new, old}
inline constexpr uint32_t FrameStateHover = 0x40;
inline constexpr uint32_t FrameStateDropTarget = 0x80;
inline constexpr uint32_t FrameStylePopup = 0x8;

struct FrMouseMsg {
    uint32_t button, doubleClick;
    float x, y;   // receiver's client space (style 0x40: -1..1); raw for message 37
    uint32_t inside, held, word;
};

struct FrDragMsg {
    float x, y;
    uint32_t value;
    const void* data;
    uintptr_t result;   // 30, 31: the value; 32, 34: a pointer to the result word
    uint32_t word, doubleClick;
};

// The pointer record as the event system gives it: x and y fractions of the screen,
// +infinity for none.
struct FrPointer {
    uint32_t button, flags;
    float x, y;
    uint32_t held, word;
};

uint32_t FrameSetMouseFlags(FrameId frame, uint32_t set, uint32_t mask);
uint32_t FrameIsMouseOver(FrameId frame);
FrameId FrGetHoverFrame();
FrameId FrGetPopupFrame();
void FrameBeginDrag(FrameId frame, uint32_t button, uint32_t flags, uint32_t value, const void* data, uint32_t size);
void FrCancelDrag();
uint32_t FrIsDragging();

// Event entry points for the start-up module (events 23-28) and the per-frame driver.
void FrMouseOnMove(const FrPointer& p);
void FrMouseOnButtonDown(const FrPointer& p);
void FrMouseOnButtonUp(const FrPointer& p);
void FrMouseOnRelative(const FrPointer& p);
void FrMouseOnWheel(const FrPointer& p);
void FrMouseOnLeave();
void FrMouseFrameTime();
// Escape: finishes a drag, else destroys the popup; 1 when either happened.
uint32_t FrMouseEscape();

// For the frame record's life.
void FrMouseFrameInstalled(FrameId frame, uint32_t style);
// Asked only for a frame with the FrHookMouse bit (frame_internal.h); any other release
// only calls FrMouseInvalidate().
void FrMouseFrameReleased(FrameId frame);
void FrMouseFrameDisabled(FrameId frame);
void FrMouseInvalidate();
void FrMouseReset();
