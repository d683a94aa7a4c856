// The tabbed page control: pages (child ids from 0) each with a tab button (child id
// -1 - page id) in a row along the top that shrinks to fit or wraps; clicking a tab shows
// its page. Reports 6 with the page selected and 7 with {page, code, argument} when a
// page notifies. Skins answer message 72 with the metrics. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t CtlPageStyleHideLoneTab = 0x800;
inline constexpr uint32_t CtlPageStylePageHeight = 0x2000;
inline constexpr uint32_t CtlPageStylePageWidth = 0x4000;
inline constexpr uint32_t CtlPageStyleWrap = 0x8000;
inline constexpr uint32_t CtlPageTabStyle = 0x4100;

enum : uint32_t {
    CtlMsgPageAdd = 64,        // arg: CtlPageAddArgs*; out: FrameId
    CtlMsgPageHideTab = 65,    // arg: page id
    CtlMsgPageShowTab = 66,    // arg: page id
    CtlMsgPageCurrent = 67,    // out: int32_t
    CtlMsgPageFrame = 68,      // arg: page id; out: FrameId
    CtlMsgPageOfTab = 69,      // arg: tab id; out: int32_t
    CtlMsgPageTabShown = 70,   // arg: page id; out: u32
    CtlMsgPageSelect = 71,     // arg: page id
    CtlMsgPageMetrics = 72,    // arg: 1 when the tab row is hidden; out: CtlPageMetrics
};
inline constexpr uint32_t CtlNotifyPageSelected = 6;
inline constexpr uint32_t CtlNotifyPageNotified = 7;

struct CtlPageMetrics {
    FrameProc pageSkin;
    FrameProc tabSkin;
    float leftInset;
    float tabGap;
    float pageGap;
    float rowHeight;
    float minTabWidth;
};
struct CtlPageAddArgs {
    void* tabParam;
    uint32_t style;
    int32_t pageId;
    FrameProc proc;
    void* param;
};
// Argument of notification 7.
struct CtlPageNote {
    int32_t page;
    uint32_t code;
    void* arg;
};

uint32_t CtlPageProc(const FrameMsg* msg, void* arg, void* out);

FrameId CtlPageAdd(FrameId control, void* tabParam, uint32_t style, int32_t pageId, FrameProc proc, void* param);
FrameId CtlQueryMsg68(FrameId control, int32_t pageId);
int32_t CtlPageGetTabPage(FrameId control, int32_t tabId);
uint32_t CtlQueryMsg70(FrameId control, int32_t pageId);
