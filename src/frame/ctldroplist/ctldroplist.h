// The drop list: shows its selected item's text and, when open, a popup list of all
// items under it (above it when there is no room below). Items are encoded texts with a
// value each, decoded asynchronously and again when the language changes; they may be
// kept sorted by a caller's comparison (the selected item stays selected). Selection by
// keys, clicks, a press released over a popup row, and with style 0x400 by typing the
// first letters while open. Notifies 6 selection changed, 7 closed, 8 opened. Game
// thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t CtlDropListStyleTypeAhead = 0x400;
inline constexpr uint32_t CtlDropListStyleAltRows = 0x800;

enum : uint32_t {
    CtlMsgDropAdd = 64,          // arg: CtlDropItem
    CtlMsgDropAddDisabled = 65,  // arg: CtlDropItem
    CtlMsgDropClear = 66,
    CtlMsgDropClose = 67,
    CtlMsgDropCount = 68,        // out: u32
    CtlMsgDropPopup = 69,        // out: CtlDropPopup (asked of the drop list's own top handler)
    CtlMsgDropSelected = 70,     // out: int32_t
    CtlMsgDropGetText = 71,      // arg: CtlDropText
    CtlMsgDropGetValue = 72,     // arg: CtlDropValue
    CtlMsgDropOpen = 73,
    CtlMsgDropMaxHeight = 74,    // arg: const float*
    CtlMsgDropSelect = 75,       // arg: index, -1 the last item; no notification
    CtlMsgDropSort = 76,         // arg: CtlDropSortProc or null
    CtlMsgDropSetValue = 77,     // arg: CtlDropValue (index -1: the last item)
    CtlMsgDropDrawText = 78,     // arg: FrameDrawTextMsg
};
inline constexpr uint32_t CtlNotifyDropSelection = 6;
inline constexpr uint32_t CtlNotifyDropClosed = 7;
inline constexpr uint32_t CtlNotifyDropOpened = 8;

// Non-zero when item A must stand after item B.
using CtlDropSortProc = uint32_t (*)(const char16_t* textA, uint32_t valueA, const char16_t* textB, uint32_t valueB);

struct CtlDropItem { const char16_t* text; uint32_t value; };
struct CtlDropText { int32_t index; uint32_t length; char16_t* buffer; };
struct CtlDropValue { int32_t index; uint32_t value; };
// What a skin answers to message 69; zeros when nobody does.
struct CtlDropPopup {
    FrameProc proc;   // null: the default popup procedure
    float xOffset, widthAdd, yBelow, yAbove;
};

// Default looks.
inline constexpr uint32_t CtlDropOpenColour = 0xFF8080FF;
inline constexpr uint32_t CtlDropButtonColour = 0xFF404040;
inline constexpr uint32_t CtlDropFaceColour = 0xFF202020;
inline constexpr uint32_t CtlDropPopupColour = 0xFF000000;

// Base CtlDefProc; the create parameter is null or a run of encoded texts, each with its
// terminator, ended by an empty text.
uint32_t CtlDropListProc(const FrameMsg* msg, void* arg, void* out);
// The popup's default procedure (base CtlListProc).
uint32_t CtlDropPopupProc(const FrameMsg* msg, void* arg, void* out);

void CtlDropListAddItem(FrameId drop, const char16_t* encoded, uint32_t value);
void CtlDropListAddDisabledItem(FrameId drop, const char16_t* encoded, uint32_t value);
uint32_t CtlQueryArgMsg68(FrameId drop);
int32_t CtlQueryArgMsg70(FrameId drop);
bool CtlDropListIsOpen(FrameId drop);
void CtlDropListGetItemText(FrameId drop, int32_t index, uint32_t length, char16_t* buffer);
void CtlDropListOpen(FrameId drop);
void CtlDropListClose(FrameId drop);
void CtlSendRefMsg74(FrameId drop, float height);
uint32_t CtlQueryPairMsg72(FrameId drop, int32_t index);
void CtlDropListSetItemValue(FrameId drop, int32_t index, uint32_t value);
