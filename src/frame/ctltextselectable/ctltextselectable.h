// A one-line or wrapped text item that can be selected and activated: rows of the
// input method's candidate window, suggestions of the auto-complete edit, items of
// selectable frame lists. Draws through messages 74 (text), 75 (label) and 76
// (background) to its own stack so a handler above can restyle it. Notifies 6 (a
// selected item became hidden or unselectable), 7 (select request), 8 (activation, with
// the mouse record) and 9 (text decoded, with the cookie). Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "frame/api/frapi.h"

inline constexpr uint32_t CtlSelStyleOnRelease = 0x800;
inline constexpr uint32_t CtlSelStyleSingleLine = 0x1000;
inline constexpr uint32_t CtlSelStyleHoverSelects = 0x2000;

enum : uint32_t {
    CtlMsgSelUnselect = 64,
    CtlMsgSelSelect = 65,
    CtlMsgSelGetLabel = 66,       // out: {i32 number, float width}
    CtlMsgSelIsSelectable = 67,   // out: u32
    CtlMsgSelIsSelected = 68,     // out: u32
    CtlMsgSelGetText = 69,        // out: TArray<char16_t>, zero-terminated
    CtlMsgSelSetLabel = 70,       // arg: const CtlSelLabel*
    CtlMsgSelSetSelectable = 71,  // arg: u32
    CtlMsgSelSetText = 72,        // arg: encoded text or null
    CtlMsgSelSetLiteral = 73,     // arg: literal text or null
    CtlMsgSelDrawText = 74,
    CtlMsgSelDrawLabel = 75,
    CtlMsgSelDrawBack = 76,       // arg: const FrameBuildMsg*
};
inline constexpr uint32_t CtlNotifySelHidden = 6;
inline constexpr uint32_t CtlNotifySelRequest = 7;
inline constexpr uint32_t CtlNotifySelActivate = 8;
inline constexpr uint32_t CtlNotifySelDecoded = 9;

// Default looks of the background.
inline constexpr uint32_t CtlSelSelectedHoverColour = 0xFF969696;
inline constexpr uint32_t CtlSelSelectedColour = 0xFF808080;
inline constexpr uint32_t CtlSelHoverColour = 0xFF404040;

struct CtlSelLabel {
    int32_t number;   // -1: no label
    float width;
};

// Base CtlDefProc; the create parameter, when not null, is an encoded text.
uint32_t CtlTextSelectableProc(const FrameMsg* msg, void* arg, void* out);

uint32_t CtlTextSelectableIsSelectable(FrameId frame);
uint32_t CtlTextSelectableIsSelected(FrameId frame);
void CtlTextSelectableGetText(FrameId frame, TArray<char16_t>* out);
void CtlTextSelectableSetLabel(FrameId frame, int32_t number, float width);
// Whether a's displayed text sorts after b's by the natural comparison (a sort order for
// frame lists).
bool CtlTextSelectableGreater(FrameId a, FrameId b);
// Natural comparison: above 0 when p sorts after q. Runs of digits compare as numbers,
// which break ties between texts otherwise equal up to the next number or the end.
int CtlTextNaturalCompare(const char16_t* p, const char16_t* q);
