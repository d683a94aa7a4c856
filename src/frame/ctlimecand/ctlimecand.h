// The input method's candidate window: a page of up to ten candidate rows (selectable
// texts with a number label), page buttons and a page label in the horizontal layout, a
// scroll bar in the vertical one. A chosen row, a page button or the scroll bar goes
// back to the input method (see ctlime). The edit box creates it as its child 1 and
// forwards each candidate update as message 64; a handler above may change the
// configuration record (message 65) before the children are made. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t CtlImeCandMaxPage = 10;
inline constexpr uint32_t CtlMsgImeCandUpdate = 64;
inline constexpr uint32_t CtlMsgImeCandConfig = 65;   // out: CtlImeCandConfig, defaults filled in
inline constexpr uint32_t CtlImeCandBackColour = 0x80000000;

enum : uint32_t {
    CtlImeCandNext = 0,
    CtlImeCandPrev = 1,
    CtlImeCandFirstRow = 2,
    CtlImeCandScroll = 13,
    CtlImeCandLabel = 14,
};

struct CtlImeCandConfig {
    FrameProc nextButton;
    FrameProc prevButton;
    FrameProc row;
    FrameProc scrollBar;    // null: no scroll bar
    FrameProc pageLabel;
    float gapPrev;          // after the previous-page button
    float gapScroll;        // after the scroll bar
    float gapLabel;         // after the page label
    float labelWidthHorizontal;
    float minWidthVertical;
    float labelWidthVertical;
};

// Message 64: the page's strings follow one another, each terminated.
struct CtlImeCandUpdate {
    uint32_t vertical;
    uint32_t total;
    uint32_t firstNumber;   // the number shown on the first row
    uint32_t selected;      // 0xFFFFFFFF: none
    uint32_t pageStart;
    uint32_t pageSize;      // at most 10
    uint32_t count;         // on this page, at most 10
    uint32_t ignored;
    const char16_t* strings;
};

uint32_t CtlImeCandProc(const FrameMsg* msg, void* arg, void* out);
// The default children: buttons showing ">" and "<", and the row (a selectable text
// whose texts are laid out with centring forced on).
uint32_t CtlImeCandNextButtonProc(const FrameMsg* msg, void* arg, void* out);
uint32_t CtlImeCandPrevButtonProc(const FrameMsg* msg, void* arg, void* out);
uint32_t CtlImeCandRowProc(const FrameMsg* msg, void* arg, void* out);
