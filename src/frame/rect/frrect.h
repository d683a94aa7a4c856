// Frame positions: frame units and the pixel size, the anchored position record, the
// queue of frames whose rectangle may have changed, measuring, and hit tests. Frame space
// grows right and up from the screen's bottom-left corner; rectangles are {x0, y0, x1, y1}.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

struct FramePosition {
    uint32_t flags;   // FramePos* bits
    float left, bottom, right, top;
};
static_assert(sizeof(FramePosition) == 20);

inline constexpr uint32_t FramePosFresh = 1;
inline constexpr uint32_t FramePosLeft = 2;
inline constexpr uint32_t FramePosBottom = 4;
inline constexpr uint32_t FramePosRight = 8;
inline constexpr uint32_t FramePosTop = 16;

inline constexpr uint32_t FrameMsgMargins = 13;
inline constexpr uint32_t FrameMsgHitClient = 14;
inline constexpr uint32_t FrameMsgHitOuter = 15;
inline constexpr uint32_t FrameMsgMoved = 42;
inline constexpr uint32_t FrameMsgSized = 45;
inline constexpr uint32_t FrameMsgMeasure = 46;
inline constexpr uint32_t FrNotifyScreenSize = 63;

inline constexpr uint32_t FrameStyleModal = 0x10;
inline constexpr uint32_t FrameStyleCustomDraw = 0x40;
inline constexpr uint32_t FrameStyleFillParent = 0x80;
inline constexpr uint32_t FrameStyleSizeFollowsChildren = 0x100;
inline constexpr uint32_t FrameStyleUpdateParent = 0x200;

struct FrameMovedMsg { float x, y, width, height, parentWidth, parentHeight; };
struct FrameSizedMsg { float width, height, x0, y0, x1, y1; };
struct FrameMeasureMsg { float width, height; float* desired; };
struct FrameHitMsg { float x, y, width, height; uint32_t* answer; };

void FrSetScreenSize(uint32_t width, uint32_t height);
void FrGetScreenSize(float* width, float* height);
float FrGetPixelSize();
float FrSnapToPixel(float v);
void FrSnapPoint(float out[2], const float point[2]);
// Levels -9..-1 shrink by 0.1 each; from 0 up the layout grows as the fonts of the size
// step of that level (FrFontSetSizeStep, set here) grow against level 0's.
void FrSetInterfaceScale(int32_t level);
int32_t FrGetInterfaceScale();
// The last window size applied again and every position recomputed (scale or language changed).
void FrReapplyScreenSize();
float FrGetInterfaceScaleFactor();

void FrameSetRect(FrameId frame, float x, float y, float w, float h);
void FrameSetRectAnchored(FrameId frame, float x, float y, float w, float h, uint32_t flags);
void FrameSetPos(FrameId frame, float x, float y);
// Top-left placement (anchors left and top, size kept): x right of the parent's left
// client edge, y below its top client edge. Dragged windows are placed this way.
void FrameSetPosFromTop(FrameId frame, float x, float y);
void FrameGetPosFromTop(float out[2], FrameId frame);
void FrameSetSize(FrameId frame, float w, float h);
void FrameSetWidth(FrameId frame, float w);
void FrameSetHeight(FrameId frame, float h);
void FrameSetPosition(FrameId frame, const FramePosition& pos);
void FrameGetPosition(FrameId frame, FramePosition* out);
void FrameSetMinSize(FrameId frame, uint32_t w, uint32_t h);
void FrameGetMinSize(uint32_t out[2], FrameId frame);
void FrameSetMaxSize(FrameId frame, uint32_t w, uint32_t h);
void FrameSetChildOffset(FrameId frame, float x, float y);
void FrameGetMargins(float out[4], FrameId frame);
void FrameGetClipRect(float out[4], FrameId frame);
void FrameGetOuterRect(float out[4], FrameId frame);
void FrameGetClientRect(float out[4], FrameId frame);
void FrameMeasure(float out[2], FrameId frame, float availWidth, float availHeight);
void FrameInvalidatePosition(FrameId frame);
void FrameUpdatePosition(FrameId frame);
// A burst of changes (many children made, moved or destroyed at once): while one is
// open, FrameUpdatePosition only remembers its frame; closing the outermost burst makes
// each remembered frame's update once, deepest frames first, so a parent's own update
// (which its children's ask for) is made once instead of once per child. Bursts nest.
void FrPositionBurstBegin();
void FrPositionBurstEnd();
// Keeps a burst open until the next position pass (FrProcessPositionQueue), which
// closes it before it places anything, or until the root goes: changes made one at a
// time by many messages within a frame (a list filled item by item) update each parent
// once. Holding again before the pass does nothing.
void FrPositionBurstHoldToPass();
struct FrPositionBurst {
    FrPositionBurst() { FrPositionBurstBegin(); }
    ~FrPositionBurst() { FrPositionBurstEnd(); }
    FrPositionBurst(const FrPositionBurst&) = delete;
    FrPositionBurst& operator=(const FrPositionBurst&) = delete;
};
void FrameMapPoint(float out[2], FrameId from, const float point[2], FrameId to);
// 1 when the absolute point hits the frame, asking its handlers with messages 15 and 14.
uint32_t FrameHitTest(FrameId frame, float x, float y);

void FrProcessPositionQueue();
void FrRecomputeAllPositions();

struct Frame;
void FrameQueuePosition(Frame* frame, bool size);
void FrRectChainInstalled(Frame* frame);
void FrRectRelease(Frame* frame, Frame* formerParent);
// After a move to another parent: the former parent is released and the frame queued.
void FrRectMoved(Frame* frame, Frame* formerParent);
// Whether moving `frame` from `former` to `parent` updates either parent at once, running
// handlers, rather than queueing it or leaving it to the open burst.
bool FrRectMoveUpdatesNow(const Frame* frame, const Frame* former, const Frame* parent);
// Closes a burst held to the next pass now (the root went: no pass may come).
void FrPositionBurstReleaseHold();
