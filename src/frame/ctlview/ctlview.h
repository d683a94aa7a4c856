// The scroll view: a handler that turns any frame into a scrolling viewport. It keeps a
// content frame inside a clipping content area, makes and removes a vertical and a
// horizontal scroll bar as the content outgrows the view, places an optional header,
// and scrolls on the wheel and on its bars' notifications. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"
#include "frame/ctldef/ctldef.h"

inline constexpr uint32_t CtlViewStyleBottom = 0x800;     // short content sits at the bottom
inline constexpr uint32_t CtlViewStyleRight = 0x1000;     // narrow content sits at the right
inline constexpr uint32_t CtlViewStyleHBottom = 0x2000;
inline constexpr uint32_t CtlViewStyleVLeft = 0x4000;
inline constexpr uint32_t CtlViewStyleVRight = 0x8000;
inline constexpr uint32_t CtlViewStyleHTop = 0x10000;
inline constexpr uint32_t CtlViewStyleAlwaysBars = 0x20000;

// Child ids under the view.
enum : uint32_t { CtlViewArea = 0, CtlViewHeader = 1, CtlViewHBar = 2, CtlViewVBar = 3 };
inline constexpr int32_t CtlViewDefaultStep = 32;
inline constexpr float CtlViewBarGap = 4;

enum : uint32_t {
    CtlMsgViewEnableHeader = 0x7FFFFFF3,   // arg: enable flag
    CtlMsgViewSetVPos = 0x7FFFFFF4,        // arg: position (intptr_t)
    CtlMsgViewSetContent = 0x7FFFFFF5,     // arg: FrameChildSpec (child id ignored)
    CtlMsgViewSetStep = 0x7FFFFFF6,        // arg: step (intptr_t)
    CtlMsgViewSetHPos = 0x7FFFFFF7,
    CtlMsgViewSetHeader = 0x7FFFFFF8,      // arg: FrameChildSpec
    CtlMsgViewShowRect = 0x7FFFFFF9,       // arg: float {left, bottom, right, top} in content space
    CtlMsgViewEnableBars = 0x7FFFFFFA,     // arg: enable flag
    CtlMsgViewGetVState = 0x7FFFFFFB,      // out: CtlViewBarState
    CtlMsgViewGetContent = 0x7FFFFFFC,     // out: FrameId
    CtlMsgViewSkin = 0x7FFFFFFD,           // to its own top handler; out: FrameProc added on bars
    CtlMsgViewGetHState = 0x7FFFFFFE,
    CtlMsgViewGetHeader = 0x7FFFFFFF,      // out: FrameId; also the layout notification's code
};
inline constexpr uint32_t CtlViewNotifyLayout = 0x7FFFFFFF;

struct CtlViewBarState {
    int32_t page, min, max, pos;   // all 0 without the bar
    bool operator==(const CtlViewBarState&) const = default;
};
// Argument of the layout notification: sizes and bar states before and after.
struct CtlViewLayoutNote {
    float oldSize[2];
    CtlViewBarState oldH, oldV;
    float newSize[2];
    CtlViewBarState newH, newV;
};

// Added on top of a frame (FrameAddHandler) or created as its procedure; the create
// parameter, when not null, is the FrameChildSpec of the content.
uint32_t CtlViewProc(const FrameMsg* msg, void* arg, void* out);

FrameId CtlViewGetHeader(FrameId view);
void CtlViewGetHScroll(FrameId view, CtlViewBarState* out);
FrameId CtlViewGetContent(FrameId view);
void CtlViewGetVScroll(FrameId view, CtlViewBarState* out);
void CtlViewEnableScroll(FrameId view, uint32_t enable);
void CtlViewShowRect(FrameId view, const float rect[4]);
void CtlViewSetHeader(FrameId view, uint32_t style, FrameProc proc, void* param);
void CtlViewSetHScrollPos(FrameId view, int32_t pos);
void CtlViewSetStep(FrameId view, int32_t step);
void CtlViewSetContent(FrameId view, uint32_t style, FrameProc proc, void* param);
void CtlViewSetVScrollPos(FrameId view, int32_t pos);
void CtlViewEnableHeader(FrameId view, uint32_t enable);
